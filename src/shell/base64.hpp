// Standard Base64 (RFC 4648, with padding): how bytes travel over the JSON command channel.
#pragma once

#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace shell {

std::string base64_encode(std::string_view bytes);

// Refuses any character outside the alphabet, a length that is not a multiple of four and misplaced padding.
Result<std::string> base64_decode(std::string_view text);

}  // namespace shell
