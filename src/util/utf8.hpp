// UTF-8 checks and the lossy rendering of operating-system bytes as text.
#pragma once

#include <string>
#include <string_view>

namespace util {

bool is_valid_utf8(std::string_view bytes);

// Every ill-formed sequence (each maximal subpart, as the Unicode standard recommends) becomes U+FFFD;
// all other bytes pass unchanged.
std::string lossy_utf8(std::string_view bytes);

// The longest start of `text` of at most `max_bytes` that does not end inside a multi-byte character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace util
