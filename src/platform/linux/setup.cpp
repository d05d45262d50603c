/*
 * Reads the session type and desktop from the environment, logs them, then centres the main window
 * if there is one. Without that window it still succeeds, but the Wayland hint is skipped too.
 */
#include "platform/linux/setup.hpp"

#include <cstdlib>
#include <string>

#include <glib.h>

#include "shell/log.hpp"

namespace platform::linux {

namespace {

// "unknown" when unset or not valid Unicode; an empty value stays empty.
std::string env_or_unknown(const char* name) {
    const char* value = std::getenv(name);
    // The -1 makes GLib check up to the terminating NUL.
    if (!value || !g_utf8_validate(value, -1, nullptr)) return "unknown";
    return value;
}

// Folds ASCII letters only, whatever the locale, so "Wayland" matches as well.
bool is_wayland(const std::string& session) { return g_ascii_strcasecmp(session.c_str(), "wayland") == 0; }

}  // namespace

shell::Status setup(shell::App& app) {
    auto session = env_or_unknown("XDG_SESSION_TYPE");
    auto desktop = env_or_unknown("XDG_CURRENT_DESKTOP");
    auto log = shell::log::target(log_target);
    log->info("Linux platform init \u2014 session={}, desktop={}", session, desktop);
    shell::Window* main = app.get_window("main");
    if (!main) return {};
    main->center();
    if (session.size() == 7 && is_wayland(session))
        log->info("Wayland session: if WebKit shows a blank window, launch with GDK_BACKEND=x11 WEBKIT_DISABLE_DMABUF_RENDERER=1");
    return {};
}

}  // namespace platform::linux
