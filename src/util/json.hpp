// JSON text from outside the program (the network, a page) is read with its nesting bounded: the JSON
// library's copies, comparisons and conversions recurse once per level, so a deep enough value would
// overflow the stack of whatever thread touched it.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace util {

// Far beyond any message or manifest of ours, which nest a few levels.
inline constexpr int kJsonDepthLimit = 64;

// The value, or a discarded one (is_discarded()) when the text is not JSON or nests deeper than the limit.
nlohmann::json parse_json(std::string_view text);

}  // namespace util
