// Files named on the command line or by a second launch, handed to the page as path strings.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/state.hpp"
#include "shell/app.hpp"

namespace lib {

// First launch: the arguments after the program name; a relative path is joined onto the
// process's own working directory. Paths come in the file-system scope's plain spelling.
// Candidate paths are the operating system's bytes; they need not be valid UTF-8.
std::vector<std::string> collect_paths_from_args(std::span<const std::string> args);

// Second launch: its whole argument list as forwarded (program name first, passed over) and its
// working directory, onto which relative paths are joined (left as they are when it is empty).
std::vector<std::string> collect_paths_from_args(std::span<const std::string> argv, std::string_view working_dir);

// Extension html, htm, css, js, md or txt, ASCII letters compared without case.
bool is_supported_file(std::string_view path);

// The message for handed-over files of other types: the sentence naming them, and what the program opens.
std::pair<std::string, std::string> refusal_message(std::span<const std::string> paths);

enum class Launch { First, Second };

// Keeps the supported paths (as text that names them, util::path_as_text), admits them to the file-system scope
// (when one is registered) and hands them over. A first launch always queues them: the setup step runs before
// the page listens, and a broadcast then would reach nobody. A second launch broadcasts while a web view exists
// and queues otherwise.
void queue_or_emit_files(shell::App& app, std::span<const std::string> paths, PendingFiles& pending, Launch launch);

// Shows, un-minimises and focuses window "main" when it exists.
void focus_main_window(shell::App& app);

// The single-instance callback, run in the primary instance for every second launch.
void handle_second_instance(shell::App& app, const std::vector<std::string>& argv, const std::string& working_dir);

// Body of the take_pending_open_files command: the whole queue, leaving it empty.
shell::Result<std::vector<std::string>> take_pending_open_files(PendingFiles& pending);

}  // namespace lib
