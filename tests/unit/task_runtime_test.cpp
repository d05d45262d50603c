/*
 * Exercises the worker pool over its whole lifetime. The tests that count results put the runtime
 * in an inner block, because leaving it must finish the queued tasks before the assertions read
 * the counters. Whatever the tasks capture by reference is declared outside that block and so
 * outlives the runtime.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "shell/task_runtime.hpp"

namespace {

TEST(TaskRuntime, RunsEveryTaskOffTheCallingThreadAndFinishesQueuedTasksOnShutdown) {
    std::atomic<int> done{0};
    std::mutex m;
    std::set<std::thread::id> threads;
    const auto caller = std::this_thread::get_id();
    {
        shell::TaskRuntime runtime(3);
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(runtime.spawn([&] {
                {
                    // Several workers insert into the set, so it needs the lock; `done` is atomic.
                    std::lock_guard lock(m);
                    threads.insert(std::this_thread::get_id());
                }
                ++done;
            }));
    }
    EXPECT_EQ(done.load(), 200);
    EXPECT_FALSE(threads.contains(caller));
    EXPECT_LE(threads.size(), 3u);
}

TEST(TaskRuntime, TasksRunAtTheSameTime) {
    // Two tasks that each wait for the other both finish only when two workers run them together.
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    std::atomic<int> met{0};
    auto meet = [&] {
        std::unique_lock lock(m);
        ++arrived;
        cv.notify_all();
        // With one worker the first task would time out alone and `met` would end at 1.
        if (cv.wait_for(lock, std::chrono::seconds(20), [&] { return arrived == 2; })) ++met;
    };
    {
        shell::TaskRuntime runtime(2);
        runtime.spawn(meet);
        runtime.spawn(meet);
    }
    EXPECT_EQ(met.load(), 2);
}

TEST(TaskRuntime, AThrowingTaskDoesNotStopTheWorker) {
    std::atomic<int> done{0};
    {
        shell::TaskRuntime runtime(1);
        // With a single worker, the next task runs only if that worker survives this exception.
        runtime.spawn([] { throw std::runtime_error("boom"); });
        runtime.spawn([&] { ++done; });
    }
    EXPECT_EQ(done.load(), 1);
}

TEST(TaskRuntime, ZeroWorkersStillGivesOne) {
    shell::TaskRuntime runtime(0);
    EXPECT_EQ(runtime.worker_count(), 1u);
}

}  // namespace
