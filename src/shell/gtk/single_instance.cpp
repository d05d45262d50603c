// One copy of the program at a time: a second launch's files reach the first copy, over D-Bus or through
// the data folder's lock and socket.
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "shell/glib_ptr.hpp"
#include "shell/gtk/shell_app.hpp"
#include "shell/log.hpp"

namespace shell::gtk {

namespace {

// A later copy waits this long for the copy that holds its data folder (starting, ending or busy) to take its files.
constexpr std::chrono::seconds hand_over_patience{25};

bool session_bus_configured() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::string bus = std::string(runtime) + "/bus";
        return g_file_test(bus.c_str(), G_FILE_TEST_EXISTS);
    }
    return false;
}

}  // namespace

GApplicationFlags ShellApp::instance_flags() {
    GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
    if (!session_bus_configured()) {
        // Without a session bus GLib would try to start one through X11 autolaunch; point it at nothing instead.
        g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillpane-no-session-bus", TRUE);
        flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    }
    return flags;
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
    GStrv argv(g_application_command_line_get_arguments(line, &argc));
    std::vector<std::string> args(argv.get(), argv.get() + argc);
    const gchar* cwd = g_application_command_line_get_cwd(line);
    std::string dir = cwd ? cwd : "";
    if (app->second_instance) app->second_instance(*app, std::move(args), std::move(dir));
    return 0;
}

std::optional<int> ShellApp::hold_data_folder() {
    std::string working_dir;
    if (GChars cwd{g_get_current_dir()}) working_dir = cwd.get();
    auto claim = claim_data_folder(context_.folders.data, HandOver{args_, working_dir}, hand_over_patience);
    if (!claim) return refuse_start(claim.error());
    if (claim->outcome == FolderClaim::Outcome::HandedOver) return 0;
    if (claim->outcome == FolderClaim::Outcome::Unguarded) {
        log::target(log_target)->warn("the data folder cannot be locked ({}); another copy may work on it too", claim->reason);
        return std::nullopt;
    }
    folder_lock_ = std::move(claim->lock);
    // The user's runtime folder holds the socket; without one, the user's cache folder serves.
    auto served = folder_lock_->serve(context_.folders.runtime, [this](HandOver hand_over) {
        if (second_instance) second_instance(*this, std::move(hand_over.args), std::move(hand_over.working_dir));
    });
    if (!served) {
        std::fprintf(stderr, "Later copies of the program cannot hand their files to this one: %s.\n", served.error().c_str());
        log::target(log_target)->warn("later copies cannot hand their files over: {}", served.error());
    }
    return std::nullopt;
}

int ShellApp::refuse_start(const std::string& reason) const {
    std::fprintf(stderr, "%s\n", reason.c_str());
    std::fflush(stderr);
    // Started from a launcher, nobody reads standard error: the user is told in a window, with the files this
    // launch was to open, so that none of them is lost without a word.
    if (!gtk_init_check(nullptr, nullptr)) return 1;
    std::vector<std::string> files;
    for (std::size_t i = 1; i < args_.size(); ++i)
        if (!args_[i].starts_with("-")) files.push_back(args_[i]);
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", reason.c_str());
    if (!files.empty()) {
        std::string list;
        for (const auto& file : files) list += (list.empty() ? "" : ", ") + file;
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s %s.",
                                                 files.size() == 1 ? "This file was not opened:" : "These files were not opened:",
                                                 list.c_str());
    }
    gtk_window_set_title(GTK_WINDOW(dialog), "Not Started");
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return 1;
}

}  // namespace shell::gtk
