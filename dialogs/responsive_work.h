// Long work that touches no window (parsing a large file), run so that the
// windows keep painting meanwhile.
#pragma once

#include <functional>

// Runs work on another thread and returns once it has run, rethrowing what it
// threw. Work done within 100 ms is simply waited for; after that the windows
// paint while it runs, with user input held back, and whileWaiting (when
// given) is called about every 10 ms. Without a thread to spare, work runs on
// the calling thread.
void RunWhileWindowsPaint(const std::function<void()>& work, const std::function<void()>& whileWaiting = {});
