// The GTK 3 / WebKitGTK 4.1 shell's application: its event loop and the jobs posted to it, the web context, and
// the run from start to exit.
//
// Each window holds the app's web view and, laid over it, the preview's own web view (preview_view.hpp): the
// user's page runs in a web process of its own and in an origin of its own, so it can neither reach the app
// page, its storage or its channel, nor stall it. The app page places that view with "plugin:preview|…" calls.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/glib_ptr.hpp"
#include "shell/gtk/display.hpp"
#include "shell/gtk/shell_app.hpp"
#include "shell/log.hpp"

namespace shell::gtk {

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

void ShellApp::create_web_context() {
    std::string base = context_.folders.data + "/webkit", cache = context_.folders.cache + "/webkit";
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

    if (automation) automation->enable(web_context_, context_, [this] { return automation_view_; });
}

void ShellApp::start() {
    started_ = true;
    // One hold for the life of the loop: the program ends through finish(), not when GTK sees no window.
    g_application_hold(G_APPLICATION(gapp_));
    bus_ = g_application_get_dbus_connection(G_APPLICATION(gapp_));
    if (bus_) g_object_ref(bus_);
    else log::target(log_target)->info("No D-Bus session bus: running as a lone instance");
    gdk_set_program_class(context_.config.identifier.c_str());  // GTK's start-up set it from the program name
    log::target(log_target)->info("Display: GDK backend {}, WebKit renderer {}", gdk_backend_name(gdk_display_get_default()),
                                  webkit_renderer());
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
    GApplicationFlags flags = instance_flags();
    // The application id names the windows (Wayland's app id, X11's WM_CLASS) as the desktop entry is named.
    g_set_prgname(context_.config.identifier.c_str());
    gapp_ = gtk_application_new(context_.config.identifier.c_str(), flags);
    g_signal_connect(gapp_, "command-line", G_CALLBACK(&ShellApp::on_command_line), this);
    quit_on_termination_signals();
    require_requested_display();

    // Registered here rather than inside the run, which would only print why it failed (a first copy that is
    // stopped lets the bus call time out).
    g_autoptr(GError) unregistered = nullptr;
    if (!g_application_register(G_APPLICATION(gapp_), nullptr, &unregistered)) {
        int refused = refuse_start(std::string("Failed to register: ") + unregistered->message);
        g_object_unref(gapp_);
        return refused;
    }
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
    if (restart_) return start_again();
    return exit_code_;
}

}  // namespace shell::gtk
