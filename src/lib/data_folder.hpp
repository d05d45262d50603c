// The data folder as the page's own commands see it: whether it takes writes at all (the web view's storage
// keeps a project there, and says nothing when the disk refuses it), and the copy of an open file's unsaved
// text, kept there as a file so that no storage quota bounds it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/result.hpp"

namespace lib {

// The data folder as the context put it together, which the start-up hands the app as a state.
const std::string& data_folder(shell::App& app);

// Why `folder` (made if missing) takes no new file: the system's reason, or nothing when it does.
std::optional<std::string> data_folder_problem(const std::string& folder);

// The unsaved copy, written as a careful editor saves: a failure leaves the copy before it.
shell::Status keep_unsaved_copy(const std::string& folder, std::string_view text);
// The copy's text, or nothing when there is none.
shell::Result<std::optional<std::string>> read_unsaved_copy(const std::string& folder);
shell::Status drop_unsaved_copy(const std::string& folder);

}  // namespace lib
