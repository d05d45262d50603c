// A window of the shell: the app's web view with the preview's view laid over it, its menu bar, its navigation
// policy, and the window events of its close and end.
#include <algorithm>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/glib_ptr.hpp"
#include "shell/gtk/external_links.hpp"
#include "shell/gtk/menu_bar.hpp"
#include "shell/gtk/page_title.hpp"
#include "shell/gtk/shell_app.hpp"
#include "shell/log.hpp"

namespace shell::gtk {

namespace {

// Runs `launch`, which starts the app page's web process, with the engine options that process gets: it runs
// JavaScriptCore without its top tier, whose compilations of the front end's largest scripts at start cost the
// page some 30-40 MiB at its peak and gain it nothing the next tier does not. The process inherits the
// environment at its launch; the preview's, launched after, keeps the engine's defaults for the user's pages.
// A value the user set stays.
constexpr const char* top_tier = "JSC_useFTLJIT";

// The variable is made before any thread runs, with the engine's own default: adding a name to the environment
// later would move the list while other threads read it (fontconfig's does, at start), and a reader would meet
// freed memory. Around the launch only its value changes, in place.
const bool top_tier_ours = !g_getenv(top_tier) && g_setenv(top_tier, "true", FALSE);

template <class Launch>
void launch_app_process(Launch launch) {
    if (top_tier_ours) g_setenv(top_tier, "false", TRUE);
    launch();
    if (top_tier_ours) g_setenv(top_tier, "true", TRUE);
}

}  // namespace

ShellWindow::~ShellWindow() {
    // The view may outlive its window a little; its page then reaches no window.
    if (content) g_signal_handlers_disconnect_by_data(content.get(), this);
}

void ShellWindow::center() {
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    gtk_window_move(GTK_WINDOW(window), area.x + std::max(0, (area.width - width) / 2),
                    area.y + std::max(0, (area.height - height) / 2));
}

void ShellWindow::show_message(std::string_view text, std::string_view detail) {
    std::string label = label_;
    ShellApp& app = app_;
    app_.post([&app, label, text = std::string(text), detail = std::string(detail)] {
        auto* w = static_cast<ShellWindow*>(app.get_window(label));
        if (!w) return;
        GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(w->window), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                                   GTK_BUTTONS_OK, "%s", text.c_str());
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), "Cannot Open");
        g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
        gtk_widget_show(dialog);
    });
}

Status ShellWindow::close() {
    if (!app_.accepting()) return fail("failed to send message to the webview");
    std::string label = label_;
    ShellApp& app = app_;
    app_.post([&app, label] {
        if (auto* w = static_cast<ShellWindow*>(app.get_window(label))) gtk_window_close(GTK_WINDOW(w->window));
    });
    return {};
}

Status ShellApp::set_menu(const Menu& menu) {
    menu_ = menu;
    for (auto& [label, window] : windows_)
        if (auto attached = attach_menu(*window); !attached) return attached;
    return {};
}

Status ShellApp::attach_menu(ShellWindow& window) {
    if (window.menu_bar) {
        gtk_widget_destroy(window.menu_bar);
        window.menu_bar = nullptr;
    }
    if (!menu_) return {};
    auto bar = install_menu_bar(GTK_WINDOW(window.window), GTK_BOX(window.box), window.accel_group, *menu_,
                                [this](const std::string& id) {
                                    if (menu_listener_) menu_listener_(*this, id);
                                });
    if (!bar) return fail(bar.error());
    window.menu_bar = *bar;
    return {};
}

ShellWindow* ShellApp::window_of(WebKitWebView* view) const {
    auto it = windows_by_view_.find(view);
    return it == windows_by_view_.end() ? nullptr : it->second;
}

std::unique_ptr<PreviewView> ShellApp::create_preview(ShellWindow& window) {
    const std::string& folder = context_.folders.data;
    g_mkdir_with_parents(folder.c_str(), 0700);
    PreviewView::Wiring wiring;
    std::string label = window.label();
    wiring.deliver = [this, label](std::string_view event, const Json& payload, std::function<void()> delivered) {
        auto* w = static_cast<ShellWindow*>(get_window(label));
        if (!w) return;
        deliver(*w, event, payload, std::move(delivered));
    };
    wiring.marker_path = folder + "/preview-ended";
    return std::make_unique<PreviewView>(web_context_, GTK_WIDGET(window.view), std::move(wiring));
}

ShellWindow& ShellApp::create_window(const config::WindowConfig& wc) {
    auto owned = std::make_unique<ShellWindow>(*this, wc.label, next_window_id_++);
    ShellWindow& w = *owned;
    windows_[wc.label] = std::move(owned);

    w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The window's own first frame, before the web view has drawn, in the page shell's near-black too (the
    // window alone: the menu bar keeps the desktop's theme).
    GPtr<GtkCssProvider> window_colour(gtk_css_provider_new());
    gtk_css_provider_load_from_data(window_colour.get(), "window { background-color: #0a0a0a; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(w.window), GTK_STYLE_PROVIDER(window_colour.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_application_add_window(gapp_, GTK_WINDOW(w.window));
    gtk_window_set_title(GTK_WINDOW(w.window), wc.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(w.window), wc.width, wc.height);
    gtk_window_set_resizable(GTK_WINDOW(w.window), wc.resizable);
    if (wc.min_width || wc.min_height) {
        GdkGeometry hints{};
        hints.min_width = wc.min_width.value_or(0);
        hints.min_height = wc.min_height.value_or(0);
        gtk_window_set_geometry_hints(GTK_WINDOW(w.window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (context_.default_window_icon.size() == 32 * 32 * 4) {
        // Refers to the constant pixels in place.
        GPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_data(context_.default_window_icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32,
                                                      32 * 4, nullptr, nullptr));
        gtk_window_set_icon(GTK_WINDOW(w.window), icon.get());
    }
    GPtr<GtkAccelGroup> accel_group(gtk_accel_group_new());
    gtk_window_add_accel_group(GTK_WINDOW(w.window), accel_group.get());
    w.accel_group = accel_group.get();  // the window holds it
    w.box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(w.window), w.box);

    w.content = create_channel_content(w);

    bool automated = automation_controlled() && !automation_view_;
    w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                          w.content.get(), "is-controlled-by-automation", automated, nullptr));
    if (automated) automation_view_ = w.view;
    WebKitSettings* settings = webkit_web_view_get_settings(w.view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // Until the page paints, the view shows the page shell's own near-black (the body's), not the engine's white.
    const GdkRGBA shell_background{10 / 255.0, 10 / 255.0, 10 / 255.0, 1};
    webkit_web_view_set_background_color(w.view, &shell_background);
    w.overlay = gtk_overlay_new();
    gtk_widget_set_vexpand(w.overlay, TRUE);
    gtk_container_add(GTK_CONTAINER(w.overlay), GTK_WIDGET(w.view));
    gtk_box_pack_end(GTK_BOX(w.box), w.overlay, TRUE, TRUE, 0);
    g_signal_connect(w.view, "decide-policy", G_CALLBACK(&ShellApp::on_decide_policy), this);
    follow_page_title(w.view, wc.title);
    g_signal_connect(w.view, "load-changed", G_CALLBACK(&ShellApp::on_load_changed), this);
    // The app page's web process is started first: the preview's, started next, runs nothing until the app
    // page hands it a document, so it must not hold back the app page's launch.
    std::string url = std::string(config::app_origin) + "/" + wc.url;
    launch_app_process([&] { webkit_web_view_load_uri(w.view, url.c_str()); });
    w.preview = create_preview(w);
    windows_by_view_[w.view] = &w;
    windows_by_view_[w.preview->view()] = &w;
    gtk_overlay_add_overlay(GTK_OVERLAY(w.overlay), w.preview->widget());
    g_signal_connect(w.overlay, "get-child-position",
                     G_CALLBACK(+[](GtkOverlay*, GtkWidget* child, GdkRectangle* out, gpointer data) -> gboolean {
                         auto* preview = static_cast<PreviewView*>(data);
                         return child == preview->widget() && preview->child_position(*out);
                     }),
                     w.preview.get());

    g_signal_connect(w.view, "context-menu", G_CALLBACK(&strip_page_context_menu), nullptr);
    // Should the app page's own process die, the page comes back with what it held: the page keeps what it needs
    // for that (the open project, an open file's unsaved copy) in its own storage.
    g_signal_connect(w.view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
                         if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                         log::target(log_target)->warn("the app page's web process ended ({}); loading it again",
                                                       static_cast<int>(reason));
                         launch_app_process([view] { webkit_web_view_reload(view); });
                     }),
                     nullptr);
    if (automated)  // a WebDriver session that ends closes its browsing context
        g_signal_connect(w.view, "close", G_CALLBACK(+[](WebKitWebView* view, gpointer) {
                             gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view)));
                         }),
                         nullptr);
    g_signal_connect(w.window, "delete-event", G_CALLBACK(&ShellApp::on_delete), &w);
    g_signal_connect(w.window, "destroy", G_CALLBACK(&ShellApp::on_destroy), &w);

    (void)attach_menu(w);  // a menu that does not build is reported when it is set
    if (wc.visible) gtk_widget_show_all(w.window);
    return w;
}

gboolean ShellApp::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    WindowEvent event{WindowEvent::Kind::CloseRequested};
    window->app().raise_window_event(*window, event);
    return event.close_prevented ? TRUE : FALSE;
}

void ShellApp::on_destroy(GtkWidget*, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    ShellApp* app = &window->app();
    WindowEvent event{WindowEvent::Kind::Destroyed};
    app->raise_window_event(*window, event);
    app->router.listeners.forget(window->id());
    if (app->automation_view_ == window->view) app->automation_view_ = nullptr;
    app->windows_by_view_.erase(window->view);
    app->windows_by_view_.erase(window->preview->view());
    app->windows_.erase(window->label());
    if (app->windows_.empty() && !app->finishing_) app->request_exit(std::nullopt, false);
}

gboolean ShellApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // The app page has no frames: no frame of it ever holds a document, least of all one of the app's origin.
        if (!webkit_response_policy_decision_is_main_frame_main_resource(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string uri = webkit_uri_request_get_uri(request);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri.starts_with(std::string(config::app_origin) + "/")) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Links out of the app go to the system's handler; nothing else leaves the app.
    bool followed = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                    type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    if (followed && is_external_link(uri)) open_external(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void ShellApp::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* app = static_cast<ShellApp*>(self);
    // A new document has none of the old one's listeners, and shows no preview until it asks for one.
    if (auto* window = app->window_of(view)) {
        app->router.listeners.forget(window->id());
        window->preview->reset();
    }
}

}  // namespace shell::gtk
