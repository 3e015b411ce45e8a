// Long work run while the windows paint: it runs on another thread, the
// event loop goes on meanwhile (a timer of the window's thread fires while the
// work waits for it), and what the work throws reaches the caller.
#include "responsive_work.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

TEST(RunWhileWindowsPaint, TheWindowsThreadGoesOnWhileTheWorkRuns)
{
    std::atomic<bool> painted{false};
    QTimer paint;
    QObject::connect(&paint, &QTimer::timeout, [&] { painted = true; });
    paint.start(20);
    const std::thread::id window = std::this_thread::get_id();
    std::thread::id worker;
    std::atomic<int> waits{0};
    RunWhileWindowsPaint(
        [&] {
            worker = std::this_thread::get_id();
            // Without events on the window's thread this waits its whole 5 s.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!(painted && waits > 0) && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        std::chrono::milliseconds(150), [&] { ++waits; });
    EXPECT_TRUE(painted);
    EXPECT_NE(worker, window);
    // The notice comes once, not at every turn of the wait.
    EXPECT_EQ(waits, 1);
}

TEST(RunWhileWindowsPaint, WhatTheWorkThrowsReachesTheCaller)
{
    EXPECT_THROW(RunWhileWindowsPaint([] { throw std::runtime_error("cannot be read"); }), std::runtime_error);
}
