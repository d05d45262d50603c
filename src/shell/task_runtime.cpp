/*
 * Runs queued functions on a fixed set of threads, taken in the order they were queued. mutex_
 * guards queue_ and stopping_; spawn() and the destructor change them under it, then signal wake_,
 * where idle workers sleep in work().
 */
#include "shell/task_runtime.hpp"

#include <pthread.h>

namespace shell {

TaskRuntime::TaskRuntime(std::size_t workers) {
    if (workers == 0) workers = 1;
    for (std::size_t i = 0; i < workers; ++i) {
        workers_.emplace_back([this] { work(); });
        pthread_setname_np(workers_.back().native_handle(), "qp-task-worker");
    }
}

TaskRuntime::~TaskRuntime() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
}

bool TaskRuntime::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    return true;
}

void TaskRuntime::work() {
    for (;;) {
        // Declared inside the loop so that a finished task's captures are destroyed before the
        // next wait, outside the lock. Running unlocked also lets a task call spawn().
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, nothing left
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // A throwing task must not take the worker (and with it the process) down.
        try {
            task();
        } catch (...) {
        }
    }
}

}  // namespace shell
