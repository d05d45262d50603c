// The shell's application and its windows, shared by the files of the GTK/WebKit shell that implement them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "context.hpp"
#include "shell/app.hpp"
#include "shell/builder.hpp"
#include "shell/channel.hpp"
#include "shell/data_folder_lock.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/preview_view.hpp"
#include "shell/task_runtime.hpp"

namespace shell::gtk {

inline constexpr const char* log_target = "app_lib::shell";

class ShellApp;

class ShellWindow final : public Window {
public:
    ShellWindow(ShellApp& app, std::string label, std::uint64_t id) : app_(app), label_(std::move(label)), id_(id) {}
    ~ShellWindow() override;
    std::string label() const override { return label_; }
    void show() override { gtk_widget_show(window); }
    void unminimize() override { gtk_window_deiconify(GTK_WINDOW(window)); }
    void set_focus() override { gtk_window_present(GTK_WINDOW(window)); }
    void center() override;
    void show_message(std::string_view text, std::string_view detail) override;
    Status close() override;

    std::uint64_t id() const { return id_; }
    ShellApp& app() const { return app_; }

    GtkWidget* window = nullptr;
    GtkWidget* box = nullptr;
    GtkWidget* overlay = nullptr;  // the app view, with the preview's view over it
    WebKitWebView* view = nullptr;
    GPtr<WebKitUserContentManager> content;  // the app view's: the command channel's scripts and handler
    std::unique_ptr<PreviewView> preview;
    GtkAccelGroup* accel_group = nullptr;
    GtkWidget* menu_bar = nullptr;

private:
    ShellApp& app_;
    std::string label_;
    std::uint64_t id_;
};

class ShellApp final : public App {
public:
    ShellApp(std::unique_ptr<StateRegistry> states, config::Context context, std::vector<std::string> args)
        : states_(std::move(states)), context_(std::move(context)), args_(std::move(args)), runtime_(4), network_runtime_(3) {}

    // --- App
    Window* get_window(std::string_view label) override {
        auto it = windows_.find(label);
        return it == windows_.end() ? nullptr : it->second.get();
    }
    bool listened(std::string_view event) const override { return router.listeners.any(event); }
    Status emit(std::string_view event, const Json& payload) override;
    void exit(int code) override {
        post([this, code] { request_exit(code, false); });
    }
    void restart() override {
        post([this] { request_exit(std::nullopt, true); });
    }
    void post(std::function<void()> job) override;
    void spawn(std::function<void()> job) override { runtime_.spawn(std::move(job)); }
    void spawn_network(std::function<void()> job) override { network_runtime_.spawn(std::move(job)); }
    std::vector<std::string> args() const override { return args_; }
    StateRegistry& states() override { return *states_; }
    Status set_menu(const Menu& menu) override;
    void on_menu_event(std::function<void(App&, const std::string& id)> listener) override {
        menu_listener_ = std::move(listener);
    }

    bool accepting() const { return accepting_.load(); }
    const config::Context& context() const { return context_; }

    // --- set by the builder
    SecondInstanceCallback second_instance;
    AppWindowEventHandler window_event_handler;
    SetupHook setup_hook;
    CommandRouter router;

    int run(RunEventHandler on_run_event);

private:
    friend class ShellWindow;

    // The loop and the web context (shell.cpp).
    void start();
    void create_web_context();
    // The value of is-controlled-by-automation for the app's web views: true only in the test program driven
    // over WebDriver (the preview's view never is: a driver ends its session when a page it drives hangs).
    bool automation_controlled() const { return automation_ != nullptr; }

    // The windows (window.cpp). The handlers given a window take it as their data.
    ShellWindow& create_window(const config::WindowConfig& config);
    std::unique_ptr<PreviewView> create_preview(ShellWindow& window);
    // Puts the application's menu bar (if any) in place of the window's.
    Status attach_menu(ShellWindow& window);
    // The window that holds `view` (its app view or its preview's), or none.
    ShellWindow* window_of(WebKitWebView* view) const;
    void raise_window_event(ShellWindow& window, WindowEvent& event) {
        if (window_event_handler) window_event_handler(*this, window, event);
    }
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer window);
    static void on_destroy(GtkWidget*, gpointer window);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

    // The command channel (command_channel.cpp): the app view's scripts and message handler, for `window`.
    GPtr<WebKitUserContentManager> create_channel_content(ShellWindow& window);
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer window);

    // The events to the pages (events.cpp). `deliver` runs an event's listeners in a window's page; `delivered`
    // runs once the page has run them (at once when it has none). `broadcast` does it in every window's page;
    // `delivered` runs once, when every page has.
    void deliver(ShellWindow& window, std::string_view event, const Json& payload, std::function<void()> delivered);
    void broadcast(std::string_view event, const Json& payload, std::function<void()> delivered);

    // The schemes (app_scheme.cpp).
    static void serve_app(WebKitURISchemeRequest* request, gpointer self);
    static void serve_preview(WebKitURISchemeRequest* request, gpointer self);

    // The single instance (single_instance.cpp). GApplication's flags: unique over the session bus when there is
    // one.
    static GApplicationFlags instance_flags();
    static gint on_command_line(GApplication*, GApplicationCommandLine* line, gpointer self);
    // One copy per data folder, with or without a session bus: the exit status when this copy must not start
    // (it handed its files to the copy that holds the folder, or cannot), none when it goes on.
    std::optional<int> hold_data_folder();
    // This copy does not start: `reason` on standard error and in a message window, with the files it was to
    // open; the exit status.
    int refuse_start(const std::string& reason) const;

    // The lifecycle (lifecycle.cpp).
    void request_exit(std::optional<int> code, bool restart);
    void quit_on_termination_signals();
    static gboolean on_termination_signal(gpointer self);
    void finish(int code, bool restart);
    // After a restart: the program started again with the same arguments; the exit status of this process.
    int start_again();

    std::unique_ptr<StateRegistry> states_;
    config::Context context_;
    std::vector<std::string> args_;
    TaskRuntime runtime_;
    // An update install and the one live check, and a check that a newer one ended while it lets go.
    TaskRuntime network_runtime_;
    GtkApplication* gapp_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    std::unique_ptr<DataFolderLock> folder_lock_;
    WebKitWebContext* web_context_ = nullptr;
    // Only the test program sets these: the automation and the view a WebDriver session drives.
    Automation* automation_ = nullptr;
    WebKitWebView* automation_view_ = nullptr;
    RunEventHandler run_handler_;
    std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> windows_;
    std::unordered_map<WebKitWebView*, ShellWindow*> windows_by_view_;
    std::uint64_t next_window_id_ = 1;
    std::optional<Menu> menu_;
    std::function<void(App&, const std::string&)> menu_listener_;
    std::atomic<bool> accepting_{true};
    bool started_ = false;
    bool finishing_ = false;
    bool restart_ = false;
    int exit_code_ = 0;
};

}  // namespace shell::gtk
