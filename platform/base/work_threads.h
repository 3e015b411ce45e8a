// Threads kept for the life of the process for the parts of a mesh load that
// split their work: a large load splits it a dozen times, and starting a
// thread costs far more on some machines than the slice of work it would do.
#pragma once

#include <cstddef>
#include <functional>

namespace work {

// The most tasks worth running at once: the processors there are, at most 8.
unsigned Threads();

// Runs task(i) for every i in [0, n): task(0) on the calling thread, the
// others on kept threads, and returns when all have run. The calling thread
// runs waiting tasks while it waits, so a task may itself call this, and
// when no thread can be started every task runs on the caller. Should tasks
// throw, the exception of the lowest i is thrown again here.
void RunInParallel(std::size_t n, const std::function<void(std::size_t)>& task);

} // namespace work
