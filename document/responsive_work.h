// Long work that touches no window (parsing a large file), run so that the
// windows keep painting meanwhile.
#pragma once

#include <chrono>
#include <functional>

// Runs work on another thread and returns once it has run, rethrowing what it
// threw. Work done within 100 ms is simply waited for; after that the windows
// paint while it runs, with user input held back, and notice (when given) is
// called once on the calling thread if the work is still running noticeAfter
// from the start. Without a thread to spare, work runs on the calling thread.
void RunWhileWindowsPaint(const std::function<void()>& work, std::chrono::milliseconds noticeAfter = {},
                          const std::function<void()>& notice = {});
