#include "lib/commands.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "lib/close.hpp"
#include "lib/data_folder.hpp"
#include "lib/intake.hpp"
#include "lib/state.hpp"
#include "path_guard/path_guard.hpp"
#include "shell/args.hpp"
#include "shell/host_protocol.hpp"
#include "updater/commands.hpp"

namespace lib {
namespace {

using shell::Json;
using shell::invalid_args;
using shell::optional_string;
using shell::required_path;

void answer_finish_close(shell::App& app, shell::CommandCall& call) {
    shell::Window* window = app.get_window(call.window_label);
    if (!window) {
        call.reply->reject(invalid_args("window", call.name, "no window labelled `" + call.window_label + "`"));
        return;
    }
    if (auto done = finish_close(*window, app, app.state<CloseGate>()); !done) {
        call.reply->reject(done.error());
        return;
    }
    call.reply->resolve(nullptr);
}

// A file on a slow or hung disk must not stop the window: the read runs on a runtime worker.
void answer_read_text_file_path(shell::App& app, shell::CommandCall& call) {
    auto path = required_path(call.args, "path", call.name);
    if (!path) return call.reply->reject(path.error());
    app.spawn([path = std::move(*path), reply = call.reply] {
        auto text = path_guard::read_text_file_path(path);
        if (!text) return reply->reject(text.error());
        reply->resolve(*text);
    });
}

void answer_take_pending_open_files(shell::App& app, shell::CommandCall& call) {
    auto paths = take_pending_open_files(app.state<PendingFiles>());
    if (!paths) return call.reply->reject(paths.error());
    call.reply->resolve(*paths);
}

// The data folder's commands run on its lane, off the event loop, in the order the page sends them: a copy is
// written before the copy after it, a removal after the copy it removes, and the last one before the program ends.
void answer_keep_unsaved_copy(shell::App& app, shell::CommandCall& call) {
    auto text = shell::required_string(call.args, "text", call.name);
    if (!text) return call.reply->reject(text.error());
    app.state<DataFolderLane>().run(app, [&app, text = std::move(*text), reply = call.reply] {
        if (auto kept = keep_unsaved_copy(data_folder(app), text); !kept) return reply->reject(kept.error());
        reply->resolve(nullptr);
    });
}

void answer_read_unsaved_copy(shell::App& app, shell::CommandCall& call) {
    app.state<DataFolderLane>().run(app, [&app, reply = call.reply] {
        auto text = read_unsaved_copy(data_folder(app));
        if (!text) return reply->reject(text.error());
        if (*text) admit_unsaved_copy_file(app, **text);
        reply->resolve(*text ? Json(**text) : Json(nullptr));
    });
}

void answer_drop_unsaved_copy(shell::App& app, shell::CommandCall& call) {
    app.state<DataFolderLane>().run(app, [&app, reply = call.reply] {
        if (auto dropped = drop_unsaved_copy(data_folder(app)); !dropped) return reply->reject(dropped.error());
        reply->resolve(nullptr);
    });
}

// null while the data folder takes writes; else the folder and the system's reason.
void answer_check_data_folder(shell::App& app, shell::CommandCall& call) {
    app.state<DataFolderLane>().run(app, [&app, reply = call.reply] {
        const std::string& folder = data_folder(app);
        auto problem = data_folder_problem(folder);
        reply->resolve(problem ? Json{{"folder", folder}, {"reason", *problem}} : Json(nullptr));
    });
}

// Both run on the network workers; the reply travels back through the event loop.
void start_update_check(shell::App& app, shell::CommandCall& call) {
    // Taken now: this call ends the check before it even while it waits for a worker.
    std::stop_token stop = updater::begin_check(app);
    app.spawn_network([&app, name = call.name, args = call.args, reply = call.reply, stop] {
        auto channel = optional_string(args, "channel", name);
        if (!channel) return reply->reject(channel.error());
        auto result = updater::check_for_updates(app, *channel, stop);
        if (!result) return reply->reject(result.error());
        reply->resolve_ordered(*result);
    });
}

void start_update_install(shell::App& app, shell::CommandCall& call) {
    app.spawn_network([&app, name = call.name, args = call.args, reply = call.reply] {
        auto channel = optional_string(args, "channel", name);
        if (!channel) return reply->reject(channel.error());
        // A successful install restarts the program, so the page's call gets no answer.
        if (auto installed = updater::install_update(app, *channel); !installed) reply->reject(installed.error());
    });
}

void answer_cancel_update_check(shell::App& app, shell::CommandCall& call) {
    updater::cancel_update_check(app);
    call.reply->resolve(nullptr);
}

void answer_cancel_update_install(shell::App& app, shell::CommandCall& call) {
    updater::cancel_update_install(app);
    call.reply->resolve(nullptr);
}

namespace command = shell::host_protocol::command;
using Answer = void (*)(shell::App&, shell::CommandCall&);

// The page's host commands (the table's names), each with what answers it.
constexpr std::array<std::pair<std::string_view, Answer>, 11> kCommands{{
    {command::finish_close, &answer_finish_close},
    {command::read_text_file_path, &answer_read_text_file_path},
    {command::take_pending_open_files, &answer_take_pending_open_files},
    {command::keep_unsaved_copy, &answer_keep_unsaved_copy},
    {command::read_unsaved_copy, &answer_read_unsaved_copy},
    {command::drop_unsaved_copy, &answer_drop_unsaved_copy},
    {command::check_data_folder, &answer_check_data_folder},
    {command::check_for_updates, &start_update_check},
    {command::install_update, &start_update_install},
    {command::cancel_update_check, &answer_cancel_update_check},
    {command::cancel_update_install, &answer_cancel_update_install},
}};

}  // namespace

bool dispatch_command(shell::App& app, shell::CommandCall& call) {
    for (const auto& [name, answer] : kCommands)
        if (call.name == name) {
            answer(app, call);
            return true;
        }
    return false;
}

}  // namespace lib
