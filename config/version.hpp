// The release's version text. It lives in an object of its own that the build compiles from the front
// end's package manifest, so the program, its page and its package carry one text, and a program of another
// version differs from this one in that object alone.
#pragma once

#include <string_view>

namespace config {

std::string_view release_version();

}  // namespace config
