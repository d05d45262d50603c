// File paths as the page holds them. A path is bytes; the page and the command channel hold text. A path that
// is valid UTF-8 is its own text. One that is not (an absolute path) becomes "file://" and the path with every
// byte of an ill-formed sequence, and every "%", percent-encoded: text that names those bytes exactly, where a
// lossy conversion would name no file.
#pragma once

#include <string>
#include <string_view>

namespace util {

std::string path_as_text(std::string_view path);

// The bytes that text from path_as_text names; any other text is the path itself.
std::string path_from_text(std::string_view text);

}  // namespace util
