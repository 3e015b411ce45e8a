#include "responsive_work.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <future>
#include <system_error>
#include <thread>

void RunWhileWindowsPaint(const std::function<void()>& work, std::chrono::milliseconds noticeAfter,
                          const std::function<void()>& notice)
{
    using namespace std::chrono_literals;
    // Declared before the worker: the worker's last word goes to it, and it
    // outlives the join (its destruction drops a word that came too late).
    QEventLoop loop;
    std::packaged_task<void()> task(work);
    std::future<void> result = task.get_future();
    std::thread worker;
    try {
        worker = std::thread([&task, &loop] {
            task();
            // The calling thread hears of the end at once, with no polling.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        work();  // no thread to spare: the windows wait, as they always did
        return;
    }
    // Most work is done before anyone could tell.
    constexpr auto quietWait = 100ms;
    if (result.wait_for(quietWait) != std::future_status::ready) {
        if (notice)
            QTimer::singleShot(std::max(0ms, noticeAfter - quietWait), &loop, notice);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    worker.join();
    result.get();  // passes on what the work threw
}
