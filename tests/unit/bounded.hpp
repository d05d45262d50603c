// Keeps a test that would wait forever from hanging the suite: it fails instead.
#pragma once

#include <chrono>
#include <future>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace testing_bounds {

// A writer that opens a FIFO and closes it again ends every read waiting on it.
inline void release_fifo_readers(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

// Runs `body` on a thread of its own. When it has not finished within `limit`, `unstick` is called every
// tenth of a second until it has, and the answer is false.
template <class Body, class Unstick>
bool finishes_within(std::chrono::milliseconds limit, Body body, Unstick unstick) {
    auto run = std::async(std::launch::async, std::move(body));
    if (run.wait_for(limit) == std::future_status::ready) return true;
    while (run.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) unstick();
    return false;
}

}  // namespace testing_bounds
