// A window of the shell: it builds and owns its widgets (the app's web view with the preview's view laid over
// it, its menu bar) and handles their signals: its navigation policy, its command channel, the window events of
// its close and end. Each handler takes the window as its data.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "context.hpp"
#include "shell/app.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/gtk/preview_view.hpp"

namespace shell::gtk {

class ShellApp;

class ShellWindow final : public Window {
public:
    // Builds the window and starts its page; shows it when the configuration says so.
    ShellWindow(ShellApp& app, const config::WindowConfig& config, std::uint64_t id);
    ~ShellWindow() override;
    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;

    // --- Window
    std::string label() const override { return label_; }
    void show() override { gtk_widget_show(window_); }
    void unminimize() override { gtk_window_deiconify(GTK_WINDOW(window_)); }
    void set_focus() override { gtk_window_present(GTK_WINDOW(window_)); }
    void center() override;
    void show_message(std::string_view text, std::string_view detail) override;
    Status close() override;

    std::uint64_t id() const { return id_; }
    WebKitWebView* view() const { return view_; }
    PreviewView& preview() const { return *preview_; }
    // Ends the window now; its destroy handler tells the app.
    void destroy() { gtk_widget_destroy(window_); }
    // Puts the application's menu bar (if any) in place of the window's.
    Status attach_menu();
    // Runs an event's listeners in the window's page; `delivered` runs once the page has run them (at once when
    // it has none).
    void deliver(std::string_view event, const Json& payload, std::function<void()> delivered);

private:
    void build_view(const config::WindowConfig& config);
    void build_preview();

    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
    static void on_close(WebKitWebView*, gpointer self);
    static gboolean on_get_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* out, gpointer self);
    static gboolean on_script_message_with_reply_received(WebKitUserContentManager*, JSCValue* value,
                                                          WebKitScriptMessageReply* reply, gpointer self);

    ShellApp& app_;
    std::string label_;
    std::uint64_t id_;
    GtkWidget* window_ = nullptr;
    GtkWidget* box_ = nullptr;
    GtkWidget* overlay_ = nullptr;  // the app view, with the preview's view over it
    WebKitWebView* view_ = nullptr;
    GPtr<WebKitUserContentManager> content_;  // the app view's: the command channel's scripts and handler
    std::unique_ptr<PreviewView> preview_;
    GtkAccelGroup* accel_group_ = nullptr;
    GtkWidget* menu_bar_ = nullptr;
};

}  // namespace shell::gtk
