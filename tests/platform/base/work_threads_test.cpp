#include "work_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(WorkThreads, EveryTaskRunsOnceWhateverTheirNumber)
{
    for (const std::size_t n : {0u, 1u, 2u, 7u, 8u, 9u, 100u}) {
        SCOPED_TRACE(n);
        std::vector<std::atomic<int>> runs(n);
        work::RunInParallel(n, [&](std::size_t i) { ++runs[i]; });
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(runs[i], 1) << "task " << i;
    }
}

TEST(WorkThreads, TheLowestFailingTaskIsThrownAfterAllHaveRun)
{
    std::atomic<int> ran{0};
    try {
        work::RunInParallel(6, [&](std::size_t i) {
            ++ran;
            if (i == 2 || i == 4)
                throw std::runtime_error("task " + std::to_string(i));
        });
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task 2");
    }
    EXPECT_EQ(ran, 6);
}

TEST(WorkThreads, TasksMaySplitTheirOwnWorkAndCallersMayOverlap)
{
    // Nested calls from every task, from two callers at once: waiting
    // callers run waiting tasks, so none waits for a thread that waits too.
    std::atomic<int> leaves{0};
    const auto load = [&] {
        work::RunInParallel(work::Threads() * 2, [&](std::size_t) {
            work::RunInParallel(5, [&](std::size_t) { ++leaves; });
        });
    };
    std::thread other(load);
    load();
    other.join();
    EXPECT_EQ(leaves, static_cast<int>(2 * work::Threads() * 2 * 5));
}

}  // namespace
