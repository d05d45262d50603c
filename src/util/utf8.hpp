// UTF-8 checks and the lossy rendering of operating-system bytes as text.
#pragma once

#include <string>
#include <string_view>

namespace util {

bool is_valid_utf8(std::string_view bytes);

// Every ill-formed sequence (each maximal subpart, as the Unicode standard recommends) becomes U+FFFD;
// all other bytes pass unchanged.
std::string lossy_utf8(std::string_view bytes);

}  // namespace util
