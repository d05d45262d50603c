#include "shell/gtk/display.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "shell/gtk/shell_app.hpp"
#include "shell/log.hpp"

namespace shell::gtk {

namespace {

// GL is Mesa's software rasterizer where no GPU offers a render node, or where the user asks for it.
bool software_gl() {
    const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (forced && *forced && std::strcmp(forced, "0") != 0 && g_ascii_strcasecmp(forced, "false") != 0) return true;
    GDir* dri = g_dir_open("/dev/dri", 0, nullptr);
    if (!dri) return true;
    bool render_node = false;
    while (const char* name = g_dir_read_name(dri))
        if (g_str_has_prefix(name, "renderD")) render_node = true;
    g_dir_close(dri);
    return !render_node;
}

// On a software rasterizer the engine's GPU painting runs its shaders on the CPU, in GL contexts of its painting
// threads: at the app page's start that cost its web process some 120 MiB and the preview's some 30 MiB, and up
// to twice the CPU time of the engine's own CPU painting, which paints the same pixels. The web processes inherit
// the variable; compositing, WebGL and the views stay as they are. Made before any thread runs, as the app page's
// engine option is (window.cpp); a value the user set stays.
constexpr const char* cpu_painting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
const bool cpu_painting_ours = !g_getenv(cpu_painting) && software_gl() && g_setenv(cpu_painting, "1", FALSE);

}  // namespace

bool webkit_paints_on_cpu_for_software_gl() { return cpu_painting_ours; }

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
