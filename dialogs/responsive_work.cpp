#include "responsive_work.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <future>
#include <system_error>
#include <thread>

void RunWhileWindowsPaint(const std::function<void()>& work, const std::function<void()>& whileWaiting)
{
    std::packaged_task<void()> task(work);
    std::future<void> result = task.get_future();
    std::thread worker;
    try {
        worker = std::thread(std::move(task));
    } catch (const std::system_error&) {
        work();  // no thread to spare: the windows wait, as they always did
        return;
    }
    // Most work is done before anyone could tell.
    using namespace std::chrono_literals;
    if (result.wait_for(100ms) != std::future_status::ready) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (result.wait_for(0ms) == std::future_status::ready)
                loop.quit();
            else if (whileWaiting)
                whileWaiting();
        });
        poll.start(10);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    worker.join();
    result.get();  // passes on what the work threw
}
