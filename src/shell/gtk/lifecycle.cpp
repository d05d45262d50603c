// The end of the application: an exit asked for (which the run handler may hold back), a termination signal,
// the finish that ends the loop, and the start of the program again after a restart.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "shell/glib_ptr.hpp"
#include "shell/gtk/shell_app.hpp"
#include "shell/host_protocol.hpp"

namespace shell::gtk {

namespace {

constexpr guint page_grace_ms = 1000;

}  // namespace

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
    while (!windows_.empty()) windows_.begin()->second->destroy();
    g_application_release(G_APPLICATION(gapp_));
    g_application_quit(G_APPLICATION(gapp_));
}

void ShellApp::quit_on_termination_signals() {
    g_unix_signal_add(SIGTERM, &ShellApp::on_termination_signal, this);
    g_unix_signal_add(SIGINT, &ShellApp::on_termination_signal, this);
}

// A termination signal (the session ends, Ctrl+C) is an orderly exit that nothing holds back. The page is told
// first and stores what it holds; the exit waits for its answer, but never longer than a second.
gboolean ShellApp::on_termination_signal(gpointer self) {
    struct Wait {
        ShellApp* app;
        guint timeout = 0;
        bool finished = false;
        // An answer can still come after the grace time ran out.
        void quit_once() {
            if (finished) return;
            finished = true;
            app->finish(0, false);
        }
    };
    auto* app = static_cast<ShellApp*>(self);
    auto wait = std::make_shared<Wait>(Wait{app});
    app->broadcast(host_protocol::event::before_quit, nullptr, [wait] {
        if (wait->timeout) g_source_remove(wait->timeout);
        wait->timeout = 0;
        wait->quit_once();
    });
    if (wait->finished) return G_SOURCE_REMOVE;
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
}

int ShellApp::start_again() {
    // The program file as it is now: after an update replaced it, /proc/self/exe still runs the old one
    // (and an AppImage's points into its mount, which goes away with this process).
    std::string file;
    if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage) {
        file = appimage;
    } else if (GChars exe{g_file_read_link("/proc/self/exe", nullptr)}) {
        file = exe.get();
        if (file.ends_with(" (deleted)")) file.resize(file.size() - std::string_view(" (deleted)").size());
    }
    if (file.empty()) file = "/proc/self/exe";
    std::vector<char*> child{file.data()};
    for (auto& a : args_) child.push_back(a.data());
    child.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, child.data(), nullptr, G_SPAWN_FILE_AND_ARGV_ZERO, nullptr, nullptr, nullptr, &error)) {
        GOwned<GError, g_error_free> failed(error);
        std::fprintf(stderr, "restart failed: %s\n", failed->message);
        return 1;
    }
    return 0;
}

}  // namespace shell::gtk
