/*
 * Drives a thread pool through batches of indexed tasks and counts what ran, which pins down what
 * `run` promises: one call per index, a return only once the batch is done, and a task's exception
 * rethrown to the caller.
 */
#include "platform/render/thread_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace tavo::render {
namespace {

TEST(ThreadPool, RunsEveryTaskOnceAcrossManyRounds) {
    ThreadPool pool(4);
    EXPECT_EQ(pool.size(), 4);
    for (int round = 0; round < 200; ++round) {
        // Batches of 1 to 13 tasks fall below, at and above the four threads: round 3 has 4 tasks,
        // round 12 has 13.
        const int count = 1 + round % 13;
        std::vector<std::atomic<int>> runs(count);
        pool.run(count, [&](int index) { runs[index].fetch_add(1); });
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(runs[i].load(), 1) << "round " << round << " task " << i;
        }
    }
}

TEST(ThreadPool, FailureSurfacesAfterTheOtherTasksFinish) {
    ThreadPool pool(3);
    std::atomic<int> finished{0};
    EXPECT_THROW(pool.run(8,
                          [&](int index) {
                              if (index == 2) {
                                  throw std::runtime_error("task failed");
                              }
                              finished.fetch_add(1);
                          }),
                 std::runtime_error);
    // Index 2 throws before its increment, so 8 tasks leave 7; a lower count would mean the
    // failure cut the batch short.
    EXPECT_EQ(finished.load(), 7);
    // The pool still works afterwards.
    std::atomic<int> again{0};
    pool.run(5, [&](int) { again.fetch_add(1); });
    EXPECT_EQ(again.load(), 5);
}

TEST(ThreadPool, SingleThreadRunsOnTheCaller) {
    ThreadPool pool(1);
    const auto caller = std::this_thread::get_id();
    bool elsewhere = false;
    pool.run(3, [&](int) { elsewhere |= std::this_thread::get_id() != caller; });
    EXPECT_FALSE(elsewhere);
    EXPECT_GE(machine_thread_count(), 1);
}

}  // namespace
}  // namespace tavo::render
