/*
 * Sorts links by prefix and hands an address to the desktop's default application through GIO.
 */
#include "shell/gtk/external_links.hpp"

#include <algorithm>
#include <iterator>

#include <gio/gio.h>

#include "shell/gtk/shell_app.hpp"
#include "shell/log.hpp"

namespace shell::gtk {

bool is_external_link(std::string_view uri) {
    static constexpr std::string_view external[] = {"mailto:", "tel:", "http://", "https://"};
    return std::any_of(std::begin(external), std::end(external), [&](auto prefix) { return uri.starts_with(prefix); });
}

void open_external(const std::string& uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        log::target(log_target)->warn("cannot open {}: {}", uri, error ? error->message : "unknown error");
        g_clear_error(&error);
    }
}

}  // namespace shell::gtk
