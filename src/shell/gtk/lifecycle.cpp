// The end of the application: an exit asked for (which the run handler may hold back), and the finish that
// ends the loop.
#include <optional>

#include <gtk/gtk.h>

#include "shell/gtk/shell_app.hpp"

namespace shell::gtk {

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

}  // namespace shell::gtk
