// WebDriver automation of the shell. Only the test program provides one (hooks::TestHooks::automation), so
// the program users run holds no automation code and its views are never controlled by automation.
#pragma once

#include <functional>

#include <webkit2/webkit2.h>

#include "context.hpp"

namespace shell {

class Automation {
public:
    virtual ~Automation() = default;
    // Once, on the new web context before any view exists. A session that asks for a browsing context gets
    // `main_view()`.
    virtual void enable(WebKitWebContext* context, const config::Context& app,
                        std::function<WebKitWebView*()> main_view) = 0;
};

}  // namespace shell
