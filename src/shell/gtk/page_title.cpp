#include "shell/gtk/page_title.hpp"

#include <gtk/gtk.h>

namespace shell::gtk {

void follow_page_title(WebKitWebView* view, std::string fallback) {
    auto on_title = +[](WebKitWebView* view, GParamSpec*, gpointer data) {
        // Looked up at each change: a view taken out of its window while it goes names no window.
        GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
        if (!GTK_IS_WINDOW(window)) return;
        const char* title = webkit_web_view_get_title(view);
        gtk_window_set_title(GTK_WINDOW(window), title && *title ? title : static_cast<std::string*>(data)->c_str());
    };
    g_signal_connect_data(view, "notify::title", G_CALLBACK(on_title), new std::string(std::move(fallback)),
                          [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags{});
}

}  // namespace shell::gtk
