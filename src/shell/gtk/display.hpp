// Which display this run has: the GDK backend and the WebKit renderer in use, for the log, and a clear end
// where the backend the user asked for has no display.
#pragma once

#include <string>

#include <gtk/gtk.h>

namespace shell::gtk {

// "Wayland", "X11", … from the display's GDK type.
std::string gdk_backend_name(GdkDisplay* display);
// The renderer WebKit picks for this process's web views.
std::string webkit_renderer();
// Whether the web processes paint on the CPU because GL here is a software rasterizer (set before main).
bool webkit_paints_on_cpu_for_software_gl();
// GDK_BACKEND=x11 in a Wayland session without an X server would end the program with GTK's bare "cannot
// open display": this ends it saying why and what to do instead.
void require_requested_display();

}  // namespace shell::gtk
