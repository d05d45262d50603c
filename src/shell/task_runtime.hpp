// The asynchronous runtime: a few worker threads that run tasks off the event loop.
// A task hands its result back to the loop itself (App::post); the runtime only runs it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {

class TaskRuntime {
public:
    explicit TaskRuntime(std::size_t workers);
    // Lets queued tasks finish, then joins the workers.
    ~TaskRuntime();
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    // False once the runtime is shutting down: the task is dropped.
    bool spawn(std::function<void()> task);
    std::size_t worker_count() const { return workers_.size(); }

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace shell
