#include "shell/gtk/display.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "shell/gtk/shell_app.hpp"
#include "shell/log.hpp"

namespace shell::gtk {

std::string gdk_backend_name(GdkDisplay* display) {
    if (!display) return "none";
    std::string_view type = G_OBJECT_TYPE_NAME(display);  // GdkWaylandDisplay, GdkX11Display
    if (type.starts_with("Gdk")) type.remove_prefix(3);
    if (type.ends_with("Display") && type.size() > 7) type.remove_suffix(7);
    return std::string(type);
}

std::string webkit_renderer() {
    // WebKit reads the variable so: any value but "0" turns its DMA-BUF renderer off.
    const char* off = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    if (off && std::strcmp(off, "0") != 0) return "fallback (WEBKIT_DISABLE_DMABUF_RENDERER is set)";
    return "DMA-BUF";
}

void require_requested_display() {
    const char* backend = std::getenv("GDK_BACKEND");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!backend || g_ascii_strcasecmp(backend, "x11") != 0 || !wayland || !*wayland) return;
    if (gtk_init_check(nullptr, nullptr)) return;
    const char* x_display = std::getenv("DISPLAY");
    std::string text = std::string("Cannot open an X11 display (DISPLAY=") + (x_display ? x_display : "unset") +
                       "): GDK_BACKEND=x11 asks for X11, and this Wayland session (WAYLAND_DISPLAY=" + wayland +
                       ") has no X server such as Xwayland. Start without GDK_BACKEND=x11 to run on Wayland.";
    log::target(log_target)->error("{}", text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::exit(1);
}

}  // namespace shell::gtk
