#include "work_threads.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace work {

namespace {

struct Batch {
    const std::function<void(std::size_t)>* task;
    std::size_t remaining;  // tasks not yet run, under the pool's mutex
    std::vector<std::exception_ptr> failures;
};

class Pool {
public:
    // Never destroyed: kept threads may still be waiting when the process ends.
    static Pool& Instance()
    {
        static Pool* const pool = new Pool;
        return *pool;
    }

    void Run(std::size_t n, const std::function<void(std::size_t)>& task)
    {
        Batch batch{&task, n - 1, std::vector<std::exception_ptr>(n)};
        {
            const std::lock_guard lock(mutex_);
            for (std::size_t i = 1; i < n; ++i)
                jobs_.push_back({&batch, i});
            StartWorkers(std::min<std::size_t>(n - 1, Threads() - 1));
        }
        wake_.notify_all();
        RunTask(batch, 0);
        std::unique_lock lock(mutex_);
        while (batch.remaining > 0) {
            if (!jobs_.empty())
                RunJob(lock);
            else
                done_.wait(lock);
        }
        lock.unlock();
        for (const std::exception_ptr& failure : batch.failures)
            if (failure)
                std::rethrow_exception(failure);
    }

private:
    struct Job {
        Batch* batch;
        std::size_t index;
    };

    static void RunTask(Batch& batch, std::size_t i)
    {
        try {
            (*batch.task)(i);
        } catch (...) {
            batch.failures[i] = std::current_exception();
        }
    }

    // Runs the oldest waiting job; the lock is held on entry and on return.
    void RunJob(std::unique_lock<std::mutex>& lock)
    {
        const Job job = jobs_.front();
        jobs_.pop_front();
        lock.unlock();
        RunTask(*job.batch, job.index);
        lock.lock();
        if (--job.batch->remaining == 0)
            done_.notify_all();
    }

    // Under the mutex. A thread that cannot be started leaves its work to
    // the threads there are, the caller at least.
    void StartWorkers(std::size_t wanted)
    {
        while (workers_ < wanted) {
            try {
                std::thread([this] { Work(); }).detach();
            } catch (const std::system_error&) {
                return;
            }
            ++workers_;
        }
    }

    void Work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !jobs_.empty(); });
            RunJob(lock);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Job> jobs_;
    std::size_t workers_ = 0;
};

} // namespace

unsigned Threads()
{
    return std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
}

void RunInParallel(std::size_t n, const std::function<void(std::size_t)>& task)
{
    if (n == 0)
        return;
    if (n == 1) {
        task(0);
        return;
    }
    Pool::Instance().Run(n, task);
}

} // namespace work
