#include "flight_run.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

TFlightRun::TFlightRun(QObject* owner, std::function<void(TFlightAnalysis)> done,
                       std::function<void(double)> progress)
    : FOwner(owner), FDone(std::move(done)), FProgress(std::move(progress))
{
}

TFlightRun::~TFlightRun()
{
    if (FStop)
        FStop->store(true);
}

void TFlightRun::Stop()
{
    if (!FRunning)
        return;
    FStop->store(true);
    FOvertaken = false;
    FDropped = true;
}

void TFlightRun::Start(const TModelData& m)
{
    FSource = &m;
    FDropped = false;
    if (FRunning) {
        FOvertaken = true;
        FStop->store(true);
        return;
    }
    auto snapshot = std::make_shared<const TModelData>(m);
    FStop = std::make_shared<std::atomic<bool>>(false);
    FRunning = true;
    FOvertaken = false;
    TFlightOptions options;
    const QPointer<QObject> owner = FOwner;
    options.Progress = [stop = FStop, owner, progress = FProgress](double share) {
        if (progress)
            QMetaObject::invokeMethod(
                owner, [owner, progress, share] { if (owner) progress(share); }, Qt::QueuedConnection);
        return !stop->load();
    };
    auto* watcher = new QFutureWatcher<TFlightAnalysis>(FOwner);
    QObject::connect(watcher, &QFutureWatcher<TFlightAnalysis>::finished, FOwner, [this, watcher] {
        watcher->deleteLater();
        FRunning = false;
        if (FOvertaken) {
            FOvertaken = false;
            Start(*FSource);
            return;
        }
        if (!FDropped)
            FDone(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([snapshot, options] { return AnalyseFlight(*snapshot, options); }));
}
