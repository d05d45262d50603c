// The shell's application: the event loop, the web context, the window list and the run from start to exit.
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
#include "shell/gtk/shell_window.hpp"
#include "shell/task_runtime.hpp"

namespace shell::gtk {

inline constexpr const char* log_target = "app_lib::shell";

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

    // --- for the windows
    GtkApplication* gtk_application() const { return gapp_; }
    WebKitWebContext* web_context() const { return web_context_; }
    // Whether the next app view is the one a WebDriver session drives: the first, in the test program driven
    // over WebDriver only (the preview's view never is: a driver ends its session when a page it drives hangs).
    bool automation_wanted() const { return automation != nullptr && automation_view_ == nullptr; }
    void set_automation_view(WebKitWebView* view) { automation_view_ = view; }
    // The application's menu bar, or none; a window's item runs the menu listener.
    const Menu* menu() const { return menu_ ? &*menu_ : nullptr; }
    void menu_item_activated(const std::string& id) {
        if (menu_listener_) menu_listener_(*this, id);
    }
    void raise_window_event(ShellWindow& window, WindowEvent& event) {
        if (window_event_handler) window_event_handler(*this, window, event);
    }
    // The window is destroyed: its listeners, its views and its place in the list go; the last one ends the run.
    void window_destroyed(ShellWindow& window);

    // --- set by the builder
    SecondInstanceCallback second_instance;
    AppWindowEventHandler window_event_handler;
    SetupHook setup_hook;
    CommandRouter router;
    Automation* automation = nullptr;  // only the test program's

    int run(RunEventHandler on_run_event);

private:
    // The loop and the web context (shell.cpp).
    void start();
    void create_web_context();

    // The windows (window.cpp).
    ShellWindow& create_window(const config::WindowConfig& config);
    // The window that holds `view` (its app view or its preview's), or none.
    ShellWindow* window_of(WebKitWebView* view) const;

    // The events to the pages (events.cpp): an event's listeners run in every window's page; `delivered` runs
    // once, when every page has.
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
    // The view a WebDriver session drives, in the test program only.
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
