// The program's own host commands, called by the page by name (no permission check applies to them).
#pragma once

#include "shell/app.hpp"

namespace lib {

// Answers finish_close, take_pending_open_files, cancel_update_check and cancel_update_install at once on the
// calling thread; read_text_file_path runs as a runtime task once its argument decodes, the data folder's
// commands (keep_unsaved_copy, read_unsaved_copy, drop_unsaved_copy, check_data_folder) on the DataFolderLane,
// and check_for_updates and install_update as tasks of the network workers. Returns false for any other name.
bool dispatch_command(shell::App& app, shell::CommandCall& call);

}  // namespace lib
