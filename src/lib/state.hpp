// The two pieces of application-wide host state, registered before any platform service.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace lib {

// Paths waiting for the page, in arrival order; taken whole by take_pending_open_files.
struct PendingFiles {
    std::mutex mutex;
    std::vector<std::string> paths;
    // Set when a holder of the lock failed part-way; later users report the lock as poisoned.
    bool poisoned = false;
};

// Shut (false) until the page confirms the close; never shut again.
struct CloseGate {
    std::atomic<bool> open{false};
};

}  // namespace lib
