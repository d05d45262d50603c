// One copy of the program at a time works on a data folder (its local storage, its logs). The first copy holds
// the folder's lock, a file in the folder itself that the kernel lets go with the process, so a killed copy
// leaves none behind; whatever the session bus, a later copy on the same folder finds it held. That copy hands
// its arguments over through a socket in the user's runtime folder, which the lock file names, and ends.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "shell/file_read.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/result.hpp"

namespace shell {

// A later launch's arguments (program name first) and working folder, as the holder receives them.
struct HandOver {
    std::vector<std::string> args;
    std::string working_dir;
};

// The lock of a data folder, held by this process until the object goes.
class DataFolderLock {
public:
    DataFolderLock(std::string folder, UniqueFd lock_file) : folder_(std::move(folder)), lock_file_(std::move(lock_file)) {}
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;
    ~DataFolderLock();

    // Takes hand-overs at a socket in `socket_folder` and names it in the lock file; `on_hand_over` runs on the
    // thread-default main context, once for each. Only this user's processes are heard, a few at a time, each
    // for a few seconds. Fails with the reason when it cannot listen, or when `socket_folder` is there but is not
    // this user's own (a real folder, no link, mode 0700).
    Status serve(const std::string& socket_folder, std::function<void(HandOver)> on_hand_over);
    // Takes no more hand-overs (the program is ending); a later copy waits for the lock instead.
    void stop_serving();

    // What takes the hand-overs; `open` goes false when the lock stops serving, while a hand-over may be on its way.
    struct Receiver {
        std::function<void(HandOver)> on_hand_over;
        bool open = true;
        std::size_t reading = 0;  // hand-overs on their way in
    };

private:
    std::string folder_;
    UniqueFd lock_file_;
    std::string socket_path_;
    GPtr<GSocketService> service_;
    std::shared_ptr<Receiver> receiver_;
};

struct FolderClaim {
    // Holds: this copy holds the folder now (`lock`). HandedOver: the copy that holds it took this one's
    // arguments. Unguarded: the folder cannot be locked at all (`reason`); this copy runs as if alone.
    enum class Outcome { Holds, HandedOver, Unguarded };
    Outcome outcome = Outcome::Holds;
    std::unique_ptr<DataFolderLock> lock;
    std::string reason;
};

// Takes the lock of `folder` (made if missing), or hands `mine` to the copy that holds it. A holder that is still
// starting or already ending is waited for, `patience` at most. Nothing is sent through a socket whose folder is
// not this user's own or whose listener is another user's. Fails with the sentence why this copy does not
// start: another copy holds the folder and did not take the hand-over.
Result<FolderClaim> claim_data_folder(const std::string& folder, const HandOver& mine, std::chrono::milliseconds patience);

}  // namespace shell
