/*
 * Answers the open_url command by checking the URL against the allowed patterns and passing it to
 * the launcher. Each failure on the way rejects the reply with its message.
 */
#include "shell/opener_service.hpp"

#include <gio/gio.h>

#include "shell/args.hpp"

namespace shell {

Status launch_default_for_uri(const std::string& uri) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return fail("Failed to open " + uri + ": " + message);
}

// One matching pattern is enough; with no patterns, every URL is refused.
bool OpenerService::url_allowed(std::string_view url) const {
    for (const auto& pattern : allowed_)
        if (pattern.matches(url)) return true;
    return false;
}

bool OpenerService::handle(App&, const std::string& command, CommandCall& call) {
    if (command != "open_url") return false;
    auto url = required_string(call.args, "url", command);
    // The comma operator replies and then returns true: a rejected command still counts as
    // handled.
    if (!url) return call.reply->reject(url.error()), true;
    if (!url_allowed(*url)) return call.reply->reject("Not allowed to open url " + *url), true;
    if (auto launched = launch_(*url); !launched) return call.reply->reject(launched.error()), true;
    call.reply->resolve(nullptr);
    return true;
}

}  // namespace shell
