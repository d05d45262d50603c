/*
 * Picks base folders from the environment, then from HOME, and asks GLib last.
 */
#include "shell/xdg.hpp"

#include <cstdlib>

#include <glib.h>

namespace shell::xdg {

namespace {

std::string folder(const char* variable, const char* under_home, const char* (*fallback)()) {
    // A relative or empty value is passed over as if unset. With HOME=/home/u and no
    // XDG_CACHE_HOME, the cache folder is /home/u/.cache.
    if (const char* set = std::getenv(variable); set && *set == '/') return set;
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + under_home;
    return fallback();
}

}  // namespace

std::string data_home() { return folder("XDG_DATA_HOME", "/.local/share", &g_get_user_data_dir); }

std::string cache_home() { return folder("XDG_CACHE_HOME", "/.cache", &g_get_user_cache_dir); }

std::string runtime_dir_or_cache() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') return runtime;
    return cache_home();
}

}  // namespace shell::xdg
