// The program's own host commands, called by the page by name (no permission check applies to them).
#pragma once

#include "shell/app.hpp"

namespace lib {

// Answers finish_close, read_text_file_path and take_pending_open_files at once on the calling thread and
// starts check_for_updates and install_update as runtime tasks. Returns false for any other name.
bool dispatch_command(shell::App& app, shell::CommandCall& call);

}  // namespace lib
