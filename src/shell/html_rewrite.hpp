// Re-serialises the simple HTML pages of the front-end build for serving under a strict policy:
// every attribute gets a value, and each inline style and script element gets a nonce placeholder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell::html {

struct Rewritten {
    std::string html;
    std::vector<std::string> inline_scripts;  // text of each inline script, in document order
};

Rewritten rewrite_page(std::string_view html);

}  // namespace shell::html
