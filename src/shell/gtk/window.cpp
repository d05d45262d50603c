// A window of the shell (shell_window.hpp), and the app's list of them.
#include <algorithm>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/glib_ptr.hpp"
#include "shell/gtk/command_channel.hpp"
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

ShellWindow::ShellWindow(ShellApp& app, const config::WindowConfig& wc, std::uint64_t id)
    : app_(app), label_(wc.label), id_(id) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The window's own first frame, before the web view has drawn, in the page shell's near-black too (the
    // window alone: the menu bar keeps the desktop's theme).
    GPtr<GtkCssProvider> window_colour(gtk_css_provider_new());
    gtk_css_provider_load_from_data(window_colour.get(), "window { background-color: #0a0a0a; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(window_colour.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_application_add_window(app_.gtk_application(), GTK_WINDOW(window_));
    gtk_window_set_title(GTK_WINDOW(window_), wc.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), wc.width, wc.height);
    gtk_window_set_resizable(GTK_WINDOW(window_), wc.resizable);
    if (wc.min_width || wc.min_height) {
        GdkGeometry hints{};
        hints.min_width = wc.min_width.value_or(0);
        hints.min_height = wc.min_height.value_or(0);
        gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    const auto& icon_pixels = app_.context().default_window_icon;
    if (icon_pixels.size() == 32 * 32 * 4) {
        // Refers to the constant pixels in place.
        GPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_data(icon_pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4,
                                                      nullptr, nullptr));
        gtk_window_set_icon(GTK_WINDOW(window_), icon.get());
    }
    GPtr<GtkAccelGroup> accel_group(gtk_accel_group_new());
    gtk_window_add_accel_group(GTK_WINDOW(window_), accel_group.get());
    accel_group_ = accel_group.get();  // the window holds it
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), box_);

    build_view(wc);
    build_preview();
    g_signal_connect(window_, "delete-event", G_CALLBACK(&ShellWindow::on_delete_event), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&ShellWindow::on_destroy), this);

    (void)attach_menu();  // a menu that does not build is reported when it is set
    if (wc.visible) gtk_widget_show_all(window_);
}

ShellWindow::~ShellWindow() {
    // The view may outlive its window a little; its page then reaches no window.
    if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
}

void ShellWindow::build_view(const config::WindowConfig& wc) {
    content_ = create_channel_content();
    g_signal_connect(content_.get(), channel_message_signal(),
                     G_CALLBACK(&ShellWindow::on_script_message_with_reply_received), this);
    bool automated = app_.automation_wanted();
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_.web_context(), "user-content-manager",
                                         content_.get(), "is-controlled-by-automation", automated, nullptr));
    if (automated) app_.set_automation_view(view_);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // Until the page paints, the view shows the page shell's own near-black (the body's), not the engine's white.
    const GdkRGBA shell_background{10 / 255.0, 10 / 255.0, 10 / 255.0, 1};
    webkit_web_view_set_background_color(view_, &shell_background);
    overlay_ = gtk_overlay_new();
    gtk_widget_set_vexpand(overlay_, TRUE);
    gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(view_));
    gtk_box_pack_end(GTK_BOX(box_), overlay_, TRUE, TRUE, 0);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&ShellWindow::on_decide_policy), this);
    follow_page_title(view_, wc.title);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&ShellWindow::on_load_changed), this);
    // The app page's web process is started first: the preview's, started next, runs nothing until the app
    // page hands it a document, so it must not hold back the app page's launch.
    std::string url = std::string(config::app_origin) + "/" + wc.url;
    launch_app_process([&] { webkit_web_view_load_uri(view_, url.c_str()); });
    g_signal_connect(view_, "context-menu", G_CALLBACK(&strip_page_context_menu), nullptr);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&ShellWindow::on_web_process_terminated), this);
    if (automated)  // a WebDriver session that ends closes its browsing context
        g_signal_connect(view_, "close", G_CALLBACK(&ShellWindow::on_close), this);
}

void ShellWindow::build_preview() {
    const std::string& folder = app_.context().folders.data;
    g_mkdir_with_parents(folder.c_str(), 0700);
    PreviewView::Wiring wiring;
    wiring.deliver = [&app = app_, label = label_](std::string_view event, const Json& payload,
                                                  std::function<void()> delivered) {
        auto* w = static_cast<ShellWindow*>(app.get_window(label));
        if (!w) return;
        w->deliver(event, payload, std::move(delivered));
    };
    wiring.marker_path = folder + "/preview-ended";
    preview_ = std::make_unique<PreviewView>(app_.web_context(), GTK_WIDGET(view_), std::move(wiring));
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), preview_->widget());
    g_signal_connect(overlay_, "get-child-position", G_CALLBACK(&ShellWindow::on_get_child_position), this);
}

void ShellWindow::center() {
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkWindow* gdk_window = gtk_widget_get_window(window_);
    GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    gtk_window_move(GTK_WINDOW(window_), area.x + std::max(0, (area.width - width) / 2),
                    area.y + std::max(0, (area.height - height) / 2));
}

void ShellWindow::show_message(std::string_view text, std::string_view detail) {
    app_.post([&app = app_, label = label_, text = std::string(text), detail = std::string(detail)] {
        auto* w = static_cast<ShellWindow*>(app.get_window(label));
        if (!w) return;
        GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(w->window_), GTK_DIALOG_DESTROY_WITH_PARENT,
                                                   GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text.c_str());
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), "Cannot Open");
        g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
        gtk_widget_show(dialog);
    });
}

Status ShellWindow::close() {
    if (!app_.accepting()) return fail("failed to send message to the webview");
    app_.post([&app = app_, label = label_] {
        if (auto* w = static_cast<ShellWindow*>(app.get_window(label))) gtk_window_close(GTK_WINDOW(w->window_));
    });
    return {};
}

Status ShellWindow::attach_menu() {
    if (menu_bar_) {
        gtk_widget_destroy(menu_bar_);
        menu_bar_ = nullptr;
    }
    const Menu* menu = app_.menu();
    if (!menu) return {};
    auto bar = install_menu_bar(GTK_WINDOW(window_), GTK_BOX(box_), accel_group_, *menu,
                                [&app = app_](const std::string& id) { app.menu_item_activated(id); });
    if (!bar) return fail(bar.error());
    menu_bar_ = *bar;
    return {};
}

gboolean ShellWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<ShellWindow*>(self);
    WindowEvent event{WindowEvent::Kind::CloseRequested};
    window->app_.raise_window_event(*window, event);
    return event.close_prevented ? TRUE : FALSE;
}

void ShellWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<ShellWindow*>(self);
    window->app_.window_destroyed(*window);  // the window is gone after this
}

gboolean ShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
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

void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* window = static_cast<ShellWindow*>(self);
    // A new document has none of the old one's listeners, and shows no preview until it asks for one.
    window->app_.router.listeners.forget(window->id_);
    window->app_.router.inbox.forget(window->id_);
    window->preview_->reset();
}

// Should the app page's own process die, the page comes back with what it held: the page keeps what it needs for
// that (the open project, an open file's unsaved copy) in its own storage.
void ShellWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    log::target(log_target)->warn("the app page's web process ended ({}); loading it again", static_cast<int>(reason));
    launch_app_process([view] { webkit_web_view_reload(view); });
}

void ShellWindow::on_close(WebKitWebView*, gpointer self) { static_cast<ShellWindow*>(self)->destroy(); }

gboolean ShellWindow::on_get_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* out, gpointer self) {
    auto& preview = *static_cast<ShellWindow*>(self)->preview_;
    return child == preview.widget() && preview.child_position(*out);
}

// Every message is answered: the ask for events once there are some, a call routed, or refused by the reading.
gboolean ShellWindow::on_script_message_with_reply_received(WebKitUserContentManager*, JSCValue* value,
                                                            WebKitScriptMessageReply* reply, gpointer self) {
    auto* window = static_cast<ShellWindow*>(self);
    if (auto answer = read_inbox_ask(window->view_, value, reply)) {
        window->app_.router.inbox.ask(window->id_, std::move(answer));
        return TRUE;
    }
    auto call = read_command_call(window->app_, window->view_, value, reply);
    if (!call) return TRUE;
    call->window_label = window->label_;
    window->app_.router.route(window->app_, *call, window->id_);
    return TRUE;
}

// --- the app's list of windows

ShellWindow& ShellApp::create_window(const config::WindowConfig& wc) {
    auto owned = std::make_unique<ShellWindow>(*this, wc, next_window_id_++);
    ShellWindow& w = *owned;
    windows_[wc.label] = std::move(owned);
    windows_by_view_[w.view()] = &w;
    windows_by_view_[w.preview().view()] = &w;
    return w;
}

void ShellApp::window_destroyed(ShellWindow& window) {
    WindowEvent event{WindowEvent::Kind::Destroyed};
    raise_window_event(window, event);
    router.listeners.forget(window.id());
    router.inbox.forget(window.id());
    if (automation_view_ == window.view()) automation_view_ = nullptr;
    windows_by_view_.erase(window.view());
    windows_by_view_.erase(window.preview().view());
    windows_.erase(window.label());
    if (windows_.empty() && !finishing_) request_exit(std::nullopt, false);
}

Status ShellApp::set_menu(const Menu& menu) {
    menu_ = menu;
    for (auto& [label, window] : windows_)
        if (auto attached = window->attach_menu(); !attached) return attached;
    return {};
}

ShellWindow* ShellApp::window_of(WebKitWebView* view) const {
    auto it = windows_by_view_.find(view);
    return it == windows_by_view_.end() ? nullptr : it->second;
}

}  // namespace shell::gtk
