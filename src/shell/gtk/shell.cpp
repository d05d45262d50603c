// The GTK 3 / WebKitGTK 4.1 shell: application and event loop, windows by label, the page protocol serving the
// asset table, the command channel, broadcast events, run and window events, single instance and restart.
//
// Each window holds the app's web view and, laid over it, the preview's own web view (preview_view.hpp): the
// user's page runs in a web process of its own and in an origin of its own, so it can neither reach the app
// page, its storage or its channel, nor stall it. The app page places that view with "plugin:preview|…" calls.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "hooks/hooks.hpp"
#include "shell/builder.hpp"
#include "shell/channel.hpp"
#include "shell/csp.hpp"
#include "shell/data_folder_lock.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/menu_bar.hpp"
#include "shell/gtk/page_title.hpp"
#include "shell/gtk/preview_service.hpp"
#include "shell/gtk/preview_view.hpp"
#include "shell/log.hpp"
#include "shell/task_runtime.hpp"
#include "util/json.hpp"

namespace shell::gtk {

namespace {

constexpr const char* log_target = "app_lib::shell";
constexpr const char* channel_name = "quillpane";
constexpr const char* bridge_world = "quillpane-bridge";
constexpr const char* request_event = "quillpane-invoke";
constexpr const char* reply_event = "quillpane-reply";

template <class T>
struct Unref {
    void operator()(T* p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, Unref<T>>;

struct GFree {
    void operator()(void* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFree>;

// Runs `launch`, which starts the app page's web process, with the engine options that process gets: it runs
// JavaScriptCore without its top tier, whose compilations of the front end's largest scripts at start cost the
// page some 30-40 MiB at its peak and gain it nothing the next tier does not. The process inherits the
// environment at its launch; the preview's, launched after, keeps the engine's defaults for the user's pages.
// A value the user set stays.
template <class Launch>
void launch_app_process(Launch launch) {
    constexpr const char* top_tier = "JSC_useFTLJIT";
    bool set = !g_getenv(top_tier) && g_setenv(top_tier, "false", FALSE);
    launch();
    if (set) g_unsetenv(top_tier);
}

// The page world's global. invoke() hands the call to the isolated bridge through a DOM event and waits for
// the bridge's answering event; the page sets __deliver to receive broadcasts. Both events carry the call's id,
// a line break and the JSON text that the host takes or gave: the bridge passes that text on as it is, so a
// large argument or answer is serialised once, not again in each world.
std::string page_world_script() {
    return std::string(R"JS((function () {
  if (window.__QUILLPANE__) return;
  var pending = new Map();
  var next = 1;
  window.addEventListener(')JS") + reply_event + R"JS(', function (e) {
    if (typeof e.detail !== 'string') return;
    var cut = e.detail.indexOf('\n');
    var id = Number(e.detail.slice(0, cut));
    var waiting = cut > 0 && pending.get(id);
    if (!waiting) return;
    var reply;
    try { reply = JSON.parse(e.detail.slice(cut + 1)); } catch (err) { return; }
    pending.delete(id);
    if (reply.ok) waiting.resolve(reply.value); else waiting.reject(reply.error);
  });
  var shell = {};
  Object.defineProperty(shell, 'desktop', { value: true, enumerable: true });
  Object.defineProperty(shell, 'invoke', { enumerable: true, value: function (cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = next++;
      var detail;
      try { detail = id + '\n' + JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args }); }
      catch (err) { reject(String(err && err.message || err)); return; }
      pending.set(id, { resolve: resolve, reject: reject });
      window.dispatchEvent(new CustomEvent(')JS" + request_event + R"JS(', { detail: detail }));
    });
  } });
  Object.defineProperty(window, '__QUILLPANE__', { value: shell, enumerable: false, configurable: false, writable: false });
})();)JS";
}

// Runs in an isolated world of the top frame only: the one place that can post to the message handler.
std::string bridge_world_script() {
    return std::string(R"JS((function () {
  if (window.top !== window || location.protocol + '//' + location.host !== ')JS") +
           std::string(config::app_origin) + R"JS(') return;
  function answer(id, text) {
    window.dispatchEvent(new CustomEvent(')JS" + reply_event + R"JS(', { detail: id + '\n' + text }));
  }
  window.addEventListener(')JS" + request_event + R"JS(', function (e) {
    if (typeof e.detail !== 'string') return;
    var cut = e.detail.indexOf('\n');
    var id = Number(e.detail.slice(0, cut));
    if (cut < 1 || !Number.isSafeInteger(id)) return;
    // The host checks the call's text itself.
    window.webkit.messageHandlers.)JS" + channel_name + R"JS(.postMessage(e.detail.slice(cut + 1))
      .then(function (text) { answer(id, text); },
            function (err) { answer(id, JSON.stringify({ ok: false, error: String(err && err.message || err) })); });
  });
})();)JS";
}

std::vector<std::string> read_process_args() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == '\0') {
            args.emplace_back(all.substr(start, i - start));
            start = i + 1;
        }
    if (start < all.size()) args.emplace_back(all.substr(start));
    return args;
}

bool session_bus_configured() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::string bus = std::string(runtime) + "/bus";
        return g_file_test(bus.c_str(), G_FILE_TEST_EXISTS);
    }
    return false;
}

std::string data_home() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share";
    return g_get_user_data_dir();
}

std::string cache_home() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.cache";
    return g_get_user_cache_dir();
}

// A later copy waits this long for the copy that holds its data folder (starting, ending or busy) to take its files.
constexpr std::chrono::seconds hand_over_patience{25};

class ShellApp;

class ShellWindow final : public Window {
public:
    ShellWindow(ShellApp& app, std::string label, std::uint64_t id) : app_(app), label_(std::move(label)), id_(id) {}
    std::string label() const override { return label_; }
    void show() override { gtk_widget_show(window); }
    void unminimize() override { gtk_window_deiconify(GTK_WINDOW(window)); }
    void set_focus() override { gtk_window_present(GTK_WINDOW(window)); }
    void center() override;
    void show_message(std::string_view text, std::string_view detail) override;
    Status close() override;

    std::uint64_t id() const { return id_; }

    GtkWidget* window = nullptr;
    GtkWidget* box = nullptr;
    GtkWidget* overlay = nullptr;  // the app view, with the preview's view over it
    WebKitWebView* view = nullptr;
    std::unique_ptr<PreviewView> preview;
    GtkAccelGroup* accel_group = nullptr;
    GtkWidget* menu_bar = nullptr;

private:
    ShellApp& app_;
    std::string label_;
    std::uint64_t id_;
};

class ShellReply;

class ShellApp final : public App {
public:
    ShellApp(std::unique_ptr<StateRegistry> states, config::Context context, std::vector<std::string> args)
        : states_(std::move(states)), context_(std::move(context)), args_(std::move(args)), runtime_(4), network_runtime_(3) {}

    // --- App
    Window* get_window(std::string_view label) override {
        auto it = windows_.find(label);
        return it == windows_.end() ? nullptr : it->second.get();
    }
    std::size_t webview_count() const override { return windows_.size(); }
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

    // --- wiring from the builder
    SecondInstanceCallback second_instance;
    AppWindowEventHandler window_event_handler;
    SetupHook setup_hook;
    CommandRouter router;

    int run(RunEventHandler on_run_event);

private:
    friend class ShellWindow;

    static gint on_command_line(GApplication*, GApplicationCommandLine* line, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);
    static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void serve_app(WebKitURISchemeRequest* request, gpointer self);
    static void serve_preview(WebKitURISchemeRequest* request, gpointer self);

    void start();
    // One copy per data folder, with or without a session bus: the exit status when this copy must not start
    // (it handed its files to the copy that holds the folder, or cannot), none when it goes on.
    std::optional<int> hold_data_folder();
    // The value of is-controlled-by-automation for the app's web views: true only in the test program driven
    // over WebDriver (the preview's view never is: a driver ends its session when a page it drives hangs).
    bool automation_controlled() const { return automation_ != nullptr; }
    void create_web_context();
    ShellWindow& create_window(const config::WindowConfig& config);
    void raise_window_event(ShellWindow& window, WindowEvent& event) {
        if (window_event_handler) window_event_handler(*this, window, event);
    }
    void request_exit(std::optional<int> code, bool restart);
    void finish(int code, bool restart);
    ShellWindow* window_of_view(WebKitWebView* view);
    void attach_menu(ShellWindow& window);
    std::unique_ptr<PreviewView> create_preview(ShellWindow& window);
    // Evaluates one broadcast in a window's page; `delivered` runs when the page has run it (or has no listener).
    void deliver_to(ShellWindow& window, const std::string& event, const Json& payload, std::function<void()> delivered);
    static void open_external(const std::string& uri);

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
    std::uint64_t next_window_id_ = 1;
    std::optional<Menu> menu_;
    std::function<void(App&, const std::string&)> menu_listener_;
    std::atomic<bool> accepting_{true};
    bool started_ = false;
    bool finishing_ = false;
    bool restart_ = false;
    int exit_code_ = 0;
};

// One page call's reply: resolves or rejects the page's promise on the event loop, once.
class ShellReply final : public Reply {
public:
    ShellReply(ShellApp& app, WebKitScriptMessageReply* reply, JSCContext* context)
        : app_(app), reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~ShellReply() override {
        // Unanswered (a task dropped its reply): the promise is left pending, as for a restart.
        auto* reply = reply_;
        auto* context = context_;
        if (app_.accepting()) app_.post([reply, context] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }
    void resolve(const Json& value) override { send(reply_envelope_ok(value.dump(-1, ' ', false, Json::error_handler_t::replace))); }
    void resolve_ordered(const OrderedJson& value) override {
        send(reply_envelope_ok(value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace)));
    }
    void reject(const std::string& error) override { send(reply_envelope_error(error)); }

private:
    void send(std::string envelope) {
        if (answered_.exchange(true)) return;
        auto* reply = webkit_script_message_reply_ref(reply_);
        auto* context = JSC_CONTEXT(g_object_ref(context_));
        app_.post([reply, context, envelope = std::move(envelope)] {
            GPtr<JSCValue> value(jsc_value_new_string(context, envelope.c_str()));
            webkit_script_message_reply_return_value(reply, value.get());
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

    ShellApp& app_;
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::atomic<bool> answered_{false};
};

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

struct PostedJob {
    ShellApp* app;
    std::function<void()> job;
};

void ShellApp::post(std::function<void()> job) {
    if (!accepting_.load()) return;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* posted = static_cast<PostedJob*>(data);
            if (posted->app->accepting()) posted->job();
            return G_SOURCE_REMOVE;
        },
        new PostedJob{this, std::move(job)}, [](gpointer data) { delete static_cast<PostedJob*>(data); });
}

Status ShellApp::emit(std::string_view event, const Json& payload) {
    if (!valid_event_name(event)) return fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    if (!accepting_.load()) return fail("failed to send message to the webview");
    std::string name(event);
    Json copy = payload;
    // Broadcasts may come from any thread; the web views live on the loop.
    post([this, name, copy] {
        for (auto& [label, window] : windows_) {
            auto ids = router.listeners.ids(window->id(), name);
            if (ids.empty()) continue;  // nothing is kept for a later listener
            auto script = delivery_script(ids, name, copy);
            webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        }
    });
    return {};
}

Status ShellApp::set_menu(const Menu& menu) {
    menu_ = menu;
    for (auto& [label, window] : windows_) {
        if (window->menu_bar) {
            gtk_widget_destroy(window->menu_bar);
            window->menu_bar = nullptr;
        }
        auto bar = install_menu_bar(GTK_WINDOW(window->window), GTK_BOX(window->box), window->accel_group, menu,
                                    [this](const std::string& id) {
                                        if (menu_listener_) menu_listener_(*this, id);
                                    });
        if (!bar) return fail(bar.error());
        window->menu_bar = *bar;
    }
    return {};
}

void ShellApp::attach_menu(ShellWindow& window) {
    if (!menu_) return;
    auto bar = install_menu_bar(GTK_WINDOW(window.window), GTK_BOX(window.box), window.accel_group, *menu_,
                                [this](const std::string& id) {
                                    if (menu_listener_) menu_listener_(*this, id);
                                });
    if (bar) window.menu_bar = *bar;
}

ShellWindow* ShellApp::window_of_view(WebKitWebView* view) {
    for (auto& [label, window] : windows_)
        if (window->view == view) return window.get();
    return nullptr;
}

std::unique_ptr<PreviewView> ShellApp::create_preview(ShellWindow& window) {
    std::string folder = data_home() + "/" + context_.config.identifier;
    g_mkdir_with_parents(folder.c_str(), 0700);
    PreviewView::Hooks hooks;
    std::string label = window.label();
    hooks.deliver = [this, label](std::string_view event, const Json& payload, std::function<void()> delivered) {
        auto* w = static_cast<ShellWindow*>(get_window(label));
        if (!w) return;
        deliver_to(*w, std::string(event), payload, std::move(delivered));
    };
    hooks.open_external = &ShellApp::open_external;
    hooks.marker_path = folder + "/preview-ended";
    return std::make_unique<PreviewView>(web_context_, GTK_WIDGET(window.view), std::move(hooks));
}

void ShellApp::deliver_to(ShellWindow& window, const std::string& event, const Json& payload,
                          std::function<void()> delivered) {
    auto ids = router.listeners.ids(window.id(), event);
    if (ids.empty()) return delivered();
    auto script = delivery_script(ids, event, payload);
    webkit_web_view_evaluate_javascript(
        window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
            GError* error = nullptr;
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
                g_object_unref(value);
            g_clear_error(&error);
            (*done)();
        },
        new std::function<void()>(std::move(delivered)));
}

void ShellApp::create_web_context() {
    std::string base = data_home() + "/" + context_.config.identifier + "/webkit";
    std::string cache = cache_home() + "/" + context_.config.identifier + "/webkit";
    GPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                                                        "base-cache-directory", cache.c_str(), nullptr));
    // A page that allocates without end is ended once it passes the limit, before it drags the desktop into
    // swap: half the memory, at most 3 GiB (far above what the app page itself uses).
    long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGE_SIZE);
    guint limit_mib = 3072;
    if (pages > 0 && page_size > 0)
        limit_mib = static_cast<guint>(std::min<long long>(limit_mib, static_cast<long long>(pages) * page_size / 2 / (1 << 20)));
    WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, limit_mib);
    webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
    webkit_memory_pressure_settings_set_poll_interval(memory, 1.0);
    web_context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                                   "memory-pressure-settings", memory, nullptr));
    webkit_memory_pressure_settings_free(memory);
    // A memory cache: without one the engine fetches (and the shell decodes) each module the page preloads a
    // second time when the page imports it.
    webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    for (auto scheme : {config::app_scheme, config::preview_scheme}) {
        std::string s(scheme);
        webkit_security_manager_register_uri_scheme_as_secure(security, s.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, s.c_str());
    }
    webkit_web_context_register_uri_scheme(web_context_, std::string(config::app_scheme).c_str(), &ShellApp::serve_app, this,
                                           nullptr);
    webkit_web_context_register_uri_scheme(web_context_, std::string(config::preview_scheme).c_str(),
                                           &ShellApp::serve_preview, this, nullptr);

    if (automation_) automation_->enable(web_context_, context_, [this] { return automation_view_; });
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
    w.accel_group = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(w.window), w.accel_group);
    g_object_unref(w.accel_group);  // the window holds it
    w.box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(w.window), w.box);

    GPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    auto page = page_world_script(), bridge = bridge_world_script();
    WebKitUserScript* page_script = webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    WebKitUserScript* bridge_script =
        webkit_user_script_new_for_world(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), page_script);
    webkit_user_content_manager_add_script(content.get(), bridge_script);
    webkit_user_script_unref(page_script);
    webkit_user_script_unref(bridge_script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), channel_name, bridge_world);
    g_signal_connect(content.get(), (std::string("script-message-with-reply-received::") + channel_name).c_str(),
                     G_CALLBACK(&ShellApp::on_message), this);

    bool automated = automation_controlled() && !automation_view_;
    w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                          content.get(), "is-controlled-by-automation", automated, nullptr));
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
    g_signal_connect(w.window, "delete-event", G_CALLBACK(&ShellApp::on_delete), this);
    g_signal_connect(w.window, "destroy", G_CALLBACK(&ShellApp::on_destroy), this);

    attach_menu(w);
    if (wc.visible) gtk_widget_show_all(w.window);
    return w;
}

gboolean ShellApp::on_delete(GtkWidget* widget, GdkEvent*, gpointer self) {
    auto* app = static_cast<ShellApp*>(self);
    for (auto& [label, window] : app->windows_)
        if (window->window == widget) {
            WindowEvent event{WindowEvent::Kind::CloseRequested};
            app->raise_window_event(*window, event);
            return event.close_prevented ? TRUE : FALSE;
        }
    return FALSE;
}

void ShellApp::on_destroy(GtkWidget* widget, gpointer self) {
    auto* app = static_cast<ShellApp*>(self);
    for (auto it = app->windows_.begin(); it != app->windows_.end(); ++it) {
        if (it->second->window != widget) continue;
        WindowEvent event{WindowEvent::Kind::Destroyed};
        app->raise_window_event(*it->second, event);
        app->router.listeners.forget(it->second->id());
        if (app->automation_view_ == it->second->view) app->automation_view_ = nullptr;
        app->windows_.erase(it);
        break;
    }
    if (app->windows_.empty() && !app->finishing_) app->request_exit(std::nullopt, false);
}

void ShellApp::request_exit(std::optional<int> code, bool restart) {
    if (finishing_) return;
    RunEvent event{RunEvent::Kind::ExitRequested, code, restart};
    if (run_handler_) run_handler_(*this, event);
    if (event.exit_prevented && !restart) return;
    finish(code.value_or(0), restart);
}

void ShellApp::finish(int code, bool restart) {
    if (finishing_) return;
    finishing_ = true;
    // A copy started from now on waits for the folder instead of handing its files to a program that ends.
    if (folder_lock_) folder_lock_->stop_serving();
    exit_code_ = code;
    restart_ = restart;
    RunEvent event{RunEvent::Kind::Exit, code, restart};
    if (run_handler_) run_handler_(*this, event);
    accepting_.store(false);
    // Destroy the views before the loop ends, so that the web engine writes local storage out.
    while (!windows_.empty()) gtk_widget_destroy(windows_.begin()->second->window);
    g_application_release(G_APPLICATION(gapp_));
    g_application_quit(G_APPLICATION(gapp_));
}

gboolean ShellApp::on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                              gpointer self) {
    auto* app = static_cast<ShellApp*>(self);
    auto call = std::make_unique<CommandCall>();
    call->reply = std::make_shared<ShellReply>(*app, reply, jsc_value_get_context(value));

    // Only the app's own top-level page: the sending view must still show the app origin.
    ShellWindow* window = nullptr;
    std::string prefix = std::string(config::app_origin) + "/";
    for (auto& [label, w] : app->windows_) {
        if (webkit_web_view_get_user_content_manager(w->view) != manager) continue;
        const char* uri = webkit_web_view_get_uri(w->view);
        if (uri && std::string_view(uri).starts_with(prefix)) window = w.get();
    }
    if (!window || !jsc_value_is_string(value)) {
        call->reply->reject("The command channel is open only to the application's own page.");
        return TRUE;
    }
    GString_ text(jsc_value_to_string(value));
    auto parsed = util::parse_json(text.get());
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
        call->reply->reject("invalid command message");
        return TRUE;
    }
    call->name = parsed["cmd"].get<std::string>();
    if (parsed.contains("args") && !parsed["args"].is_null()) call->args = std::move(parsed["args"]);
    call->window_label = window->label();
    app->router.route(*app, *call, window->id());
    return TRUE;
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
    static constexpr std::string_view external[] = {"mailto:", "tel:", "http://", "https://"};
    bool followed = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                    type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    if (followed && std::any_of(std::begin(external), std::end(external), [&](auto p) { return uri.starts_with(p); }))
        open_external(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void ShellApp::open_external(const std::string& uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        log::target(log_target)->warn("cannot open {}: {}", uri, error ? error->message : "unknown error");
        g_clear_error(&error);
    }
}

void ShellApp::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* app = static_cast<ShellApp*>(self);
    // A new document has none of the old one's listeners, and shows no preview until it asks for one.
    if (auto* window = app->window_of_view(view)) {
        app->router.listeners.forget(window->id());
        window->preview->reset();
    }
}

namespace {

// Takes the body's bytes.
void respond(WebKitURISchemeRequest* request, int status, std::string_view content_type, GBytes* bytes,
             const std::string* policy) {
    GPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    gsize length = g_bytes_get_size(bytes);
    g_bytes_unref(bytes);
    GPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), status == 200 ? "OK" : "Not Found");
    std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(config::app_origin).c_str());
    if (policy) soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Bytes that own `body`: a string, or a decoded asset in pages of its own.
template <class Body>
GBytes* owning_bytes(Body body) {
    auto* owned = new Body(std::move(body));
    return g_bytes_new_with_free_func(owned->data(), owned->size(), [](gpointer p) { delete static_cast<Body*>(p); },
                                      owned);
}

void respond(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string body,
             const std::string* policy) {
    respond(request, status, content_type, owning_bytes(std::move(body)), policy);
}

}  // namespace

void ShellApp::serve_app(WebKitURISchemeRequest* request, gpointer self) {
    auto* app = static_cast<ShellApp*>(self);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::string prefix = std::string(config::app_origin) + "/";
    // The app is served to the app's own views only: never to the preview or any view it might open.
    bool app_view = app->window_of_view(webkit_uri_scheme_request_get_web_view(request)) != nullptr;
    if (!app_view || !uri || !std::string_view(uri).starts_with(prefix)) return respond(request, 404, "text/plain", "", nullptr);
    auto key = asset_key_for_path(webkit_uri_scheme_request_get_path(request));
    auto compressed = app->context_.assets.find(key);
    if (!compressed) return respond(request, 404, "text/plain", "", nullptr);
    // Decoding takes a good part of a second for the largest scripts on a busy machine: it runs on a pool
    // thread, so that the loop meanwhile serves the other requests, the preview's view and the window. The
    // job holds copies and a view of the static asset data only, nothing that goes away with the app.
    struct Job {
        std::string key;
        std::span<const std::uint8_t> compressed, file_data;
        std::optional<std::pair<std::string, std::vector<std::string>>> page;  // stored policy, script hashes
        int status = 404;
        std::string type = "text/plain", page_body;
        std::optional<MappedBytes> body;  // all but pages: large, and gone once the engine has read them
        std::optional<std::string> policy;
    };
    auto* job = new Job;
    job->key = key;
    job->compressed = *compressed;
    job->file_data = app->context_.assets.file_data;
    if (content_type_for(key) == "text/html")
        job->page.emplace(app->context_.config.security.csp, app->context_.assets.script_hashes_for(key));
    GTask* task = g_task_new(request, nullptr, [](GObject* source, GAsyncResult* result, gpointer) {
        auto* done = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
        respond(WEBKIT_URI_SCHEME_REQUEST(source), done->status, done->type,
                done->body ? owning_bytes(std::move(*done->body)) : owning_bytes(std::move(done->page_body)),
                done->policy ? &*done->policy : nullptr);
    }, nullptr);
    g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<Job*>(data); });
    g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
        auto* job = static_cast<Job*>(data);
        if (!job->page) {
            if ((job->body = brotli_decompress_mapped(job->compressed))) {
                job->status = 200;
                job->type = content_type_for(job->key);
            }
        } else if (auto plain = brotli_decompress(job->compressed)) {
            auto page = csp::serve_html(std::move(*plain), job->page->first, job->page->second);
            job->status = 200;
            job->type = "text/html; charset=utf-8";
            job->page_body = std::move(page.body);
            job->policy = std::move(page.policy);
        }
        release_file_pages(job->compressed, job->file_data);
        g_task_return_boolean(task, TRUE);
    });
    g_object_unref(task);
}

void ShellApp::serve_preview(WebKitURISchemeRequest* request, gpointer self) {
    auto* app = static_cast<ShellApp*>(self);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    for (auto& [label, window] : app->windows_)
        if (window->preview && window->preview->view() == view) return window->preview->serve(request);
    respond(request, 404, "text/plain", "", nullptr);
}

gint ShellApp::on_command_line(GApplication*, GApplicationCommandLine* line, gpointer self) {
    auto* app = static_cast<ShellApp*>(self);
    if (!g_application_command_line_get_is_remote(line)) {
        if (app->started_) return 0;
        if (auto status = app->hold_data_folder()) return *status;
        app->start();
        return 0;
    }
    gint argc = 0;
    gchar** argv = g_application_command_line_get_arguments(line, &argc);
    std::vector<std::string> args(argv, argv + argc);
    g_strfreev(argv);
    const gchar* cwd = g_application_command_line_get_cwd(line);
    std::string dir = cwd ? cwd : "";
    if (app->second_instance) app->second_instance(*app, std::move(args), std::move(dir));
    return 0;
}

std::optional<int> ShellApp::hold_data_folder() {
    std::string working_dir;
    if (gchar* cwd = g_get_current_dir()) {
        working_dir = cwd;
        g_free(cwd);
    }
    std::string folder = data_home() + "/" + context_.config.identifier;
    auto claim = claim_data_folder(folder, HandOver{args_, working_dir}, hand_over_patience);
    if (!claim) {
        std::fprintf(stderr, "%s\n", claim.error().c_str());
        return 1;
    }
    if (claim->outcome == FolderClaim::Outcome::HandedOver) return 0;
    if (claim->outcome == FolderClaim::Outcome::Unguarded) {
        log::target(log_target)->warn("the data folder cannot be locked ({}); another copy may work on it too", claim->reason);
        return std::nullopt;
    }
    folder_lock_ = std::move(claim->lock);
    // The user's runtime folder holds the socket; without one, the user's cache folder serves.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string sockets = (runtime && *runtime == '/' ? std::string(runtime) : cache_home()) + "/" + context_.config.identifier;
    auto served = folder_lock_->serve(sockets, [this](HandOver hand_over) {
        if (second_instance) second_instance(*this, std::move(hand_over.args), std::move(hand_over.working_dir));
    });
    if (!served) log::target(log_target)->warn("later copies cannot hand their files over: {}", served.error());
    return std::nullopt;
}

void ShellApp::start() {
    started_ = true;
    // One hold for the life of the loop: the program ends through finish(), not when GTK sees no window.
    g_application_hold(G_APPLICATION(gapp_));
    bus_ = g_application_get_dbus_connection(G_APPLICATION(gapp_));
    if (bus_) g_object_ref(bus_);
    else log::target(log_target)->info("No D-Bus session bus: running as a lone instance");
    gdk_set_program_class(context_.config.identifier.c_str());  // GTK's start-up set it from the program name
    create_web_context();
    for (const auto& wc : context_.config.windows)
        if (wc.create) create_window(wc);
    if (setup_hook) {
        auto done = setup_hook(*this);
        setup_hook = nullptr;
        if (!done) {
            std::fprintf(stderr, "Failed to setup app: %s\n", done.error().c_str());
            std::fflush(stderr);
            std::_Exit(101);
        }
    }
    RunEvent ready;
    ready.kind = RunEvent::Kind::Ready;
    if (run_handler_) run_handler_(*this, ready);
}

int ShellApp::run(RunEventHandler on_run_event) {
    run_handler_ = std::move(on_run_event);
    if (const hooks::TestHooks* test = hooks::installed()) automation_ = test->automation;
    GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
    if (!session_bus_configured()) {
        // Without a session bus GLib would try to start one through X11 autolaunch; point it at nothing instead.
        g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillpane-no-session-bus", TRUE);
        flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    }
    // The application id names the windows (Wayland's app id, X11's WM_CLASS) as the desktop entry is named.
    g_set_prgname(context_.config.identifier.c_str());
    gapp_ = gtk_application_new(context_.config.identifier.c_str(), flags);
    g_signal_connect(gapp_, "command-line", G_CALLBACK(&ShellApp::on_command_line), this);
    // A termination signal (the session ends, Ctrl+C) is an orderly exit that nothing holds back. The page is
    // told first and stores what it holds; the exit waits for its answer, but never longer than a second.
    auto quit = +[](gpointer self) -> gboolean {
        static constexpr const char* event = "quillpane:before-quit";
        static constexpr guint page_grace_ms = 1000;
        struct Wait {
            ShellApp* app;
            int pages = 0;
            guint timeout = 0;
            bool finished = false;
            void page_done() {
                if (--pages > 0) return;
                if (timeout) g_source_remove(timeout);
                timeout = 0;
                quit_once();
            }
            // An answer can still come after the grace time ran out.
            void quit_once() {
                if (finished) return;
                finished = true;
                app->finish(0, false);
            }
        };
        auto* app = static_cast<ShellApp*>(self);
        auto wait = std::make_shared<Wait>(Wait{app});
        for (auto& [label, window] : app->windows_) {
            auto ids = app->router.listeners.ids(window->id(), event);
            if (ids.empty()) continue;
            ++wait->pages;
            auto script = delivery_script(ids, event, nullptr);
            webkit_web_view_evaluate_javascript(
                window->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                [](GObject* view, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<std::shared_ptr<Wait>> wait(static_cast<std::shared_ptr<Wait>*>(data));
                    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
                        g_object_unref(value);
                    (*wait)->page_done();
                },
                new std::shared_ptr<Wait>(wait));
        }
        if (wait->pages == 0) {
            app->finish(0, false);
            return G_SOURCE_REMOVE;
        }
        wait->timeout = g_timeout_add_full(
            G_PRIORITY_DEFAULT, page_grace_ms,
            [](gpointer data) -> gboolean {
                auto& wait = *static_cast<std::shared_ptr<Wait>*>(data);
                wait->timeout = 0;
                wait->quit_once();
                return G_SOURCE_REMOVE;
            },
            new std::shared_ptr<Wait>(wait), [](gpointer data) { delete static_cast<std::shared_ptr<Wait>*>(data); });
        return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(SIGTERM, quit, this);
    g_unix_signal_add(SIGINT, quit, this);

    std::vector<char*> argv;
    for (auto& a : args_) argv.push_back(a.data());
    argv.push_back(nullptr);
    int status = g_application_run(G_APPLICATION(gapp_), static_cast<int>(args_.size()), argv.data());
    folder_lock_.reset();  // before a restart: the new process takes the folder
    bool primary = started_;
    if (bus_) {
        if (restart_) g_dbus_connection_close_sync(bus_, nullptr, nullptr);  // give the bus name up for the new process
        g_object_unref(bus_);
    }
    if (web_context_) g_object_unref(web_context_);
    g_object_unref(gapp_);
    if (!primary) return status;  // a second launch: handed over, done
    if (restart_) {
        // The program file as it is now: after an update replaced it, /proc/self/exe still runs the old one
        // (and an AppImage's points into its mount, which goes away with this process).
        std::string file;
        if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage) {
            file = appimage;
        } else if (gchar* exe = g_file_read_link("/proc/self/exe", nullptr)) {
            file = exe;
            g_free(exe);
            if (file.ends_with(" (deleted)")) file.resize(file.size() - std::string_view(" (deleted)").size());
        }
        if (file.empty()) file = "/proc/self/exe";
        std::vector<char*> child{file.data()};
        for (auto& a : args_) child.push_back(a.data());
        child.push_back(nullptr);
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, child.data(), nullptr, G_SPAWN_FILE_AND_ARGV_ZERO, nullptr, nullptr, nullptr, &error)) {
            std::fprintf(stderr, "restart failed: %s\n", error->message);
            g_error_free(error);
            return 1;
        }
        return 0;
    }
    return exit_code_;
}

class ShellBuilder final : public Builder {
public:
    StateRegistry& states() override { return *states_; }
    Builder& single_instance(SecondInstanceCallback callback) override {
        second_instance_ = std::move(callback);
        return *this;
    }
    Builder& service(ServiceFactory factory) override {
        services_.push_back(std::move(factory));
        return *this;
    }
    Builder& command_handler(CommandHandler handler) override {
        handler_ = std::move(handler);
        return *this;
    }
    Builder& setup(SetupHook hook) override {
        setup_ = std::move(hook);
        return *this;
    }
    Builder& window_event_handler(AppWindowEventHandler handler) override {
        window_handler_ = std::move(handler);
        return *this;
    }
    Result<std::unique_ptr<Application>> build(config::Context context) override;

private:
    std::unique_ptr<StateRegistry> states_ = std::make_unique<StateRegistry>();
    SecondInstanceCallback second_instance_;
    std::vector<ServiceFactory> services_;
    CommandHandler handler_;
    SetupHook setup_;
    AppWindowEventHandler window_handler_;
};

class BuiltApplication final : public Application {
public:
    explicit BuiltApplication(std::unique_ptr<ShellApp> app) : app_(std::move(app)) {}
    int run(RunEventHandler on_run_event) override { return app_->run(std::move(on_run_event)); }

private:
    std::unique_ptr<ShellApp> app_;
};

Result<std::unique_ptr<Application>> ShellBuilder::build(config::Context context) {
    const config::CommandPermissions* permissions = context.permissions;
    auto app = std::make_unique<ShellApp>(std::move(states_), std::move(context), read_process_args());
    app->second_instance = std::move(second_instance_);
    app->window_event_handler = std::move(window_handler_);
    app->setup_hook = std::move(setup_);
    app->router.handler = std::move(handler_);
    app->router.allowed = [permissions](std::string_view window, std::string_view key) {
        return permissions && config::allowed(*permissions, window, key);
    };
    app->router.refusal = [](std::string_view key) { return config::acl_refusal(key); };
    app->router.plugins[std::string(preview::protocol::plugin)] = preview_service([app = app.get()](std::string_view label) {
        auto* window = static_cast<ShellWindow*>(app->get_window(label));
        return window ? window->preview.get() : nullptr;
    });
    for (auto& factory : services_) {
        auto plugin = factory(*app, app->context());
        if (!plugin) return fail(plugin.error());
        if (*plugin) {
            std::string name((*plugin)->name());
            app->router.plugins[name] = std::move(*plugin);
        }
    }
    return std::unique_ptr<Application>(new BuiltApplication(std::move(app)));
}

}  // namespace

}  // namespace shell::gtk

namespace shell {
std::unique_ptr<Builder> default_builder() { return std::make_unique<gtk::ShellBuilder>(); }
}  // namespace shell
