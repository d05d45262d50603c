// The data folder as the page's own commands see it: whether it takes writes at all (the web view's storage
// keeps a project there, and says nothing when the disk refuses it), and the copy of an open file's unsaved
// text, kept there as a file so that no storage quota bounds it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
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

// The file a copy's text belongs to is the one the user had open: the file-system service admits it, as it
// admits a file picked again, so that its changes can be saved to it and the file read first to see whether
// another program changed it since.
void admit_unsaved_copy_file(shell::App& app, std::string_view copy);

// The data folder's commands run off the event loop, so that a copy of a big file written and flushed does not
// stop the window, and one after the other in the order the page sent them: a copy is written before the copy
// after it, a removal after the copy it removes. Application-wide state; the exit waits for the last of them.
class DataFolderLane {
public:
    // Runs `job` on a runtime worker once every job queued before it has run.
    void run(shell::App& app, std::function<void()> job);
    // Waits until every queued job has run, at most `bound`; false when time ran out first.
    bool wait_idle(std::chrono::milliseconds bound);

private:
    void drain();

    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    bool draining_ = false;
};

}  // namespace lib
