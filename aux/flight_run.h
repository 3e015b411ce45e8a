// The flight analysis of a parameter set on another thread, one run at a
// time: a run that a later start overtakes is told to stop, its result is
// dropped, and the set is analysed again once it is back. The flight
// analysis window and the model view's lift bars both analyse this way.
#pragma once

#include "flight/flight_analysis.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class TFlightRun {
public:
    // done hears of each result that no later start overtook; progress,
    // when given, of each share done (0 to 1) on the owner's thread.
    TFlightRun(QObject* owner, std::function<void(TFlightAnalysis)> done,
               std::function<void(double)> progress = {});
    ~TFlightRun();
    TFlightRun(const TFlightRun&) = delete;
    TFlightRun& operator=(const TFlightRun&) = delete;

    // Analyses a copy of m.
    void Start(const TModelData& m);
    // Stops the run on its way, if any; its result is dropped.
    void Stop();
    bool Running() const { return FRunning; }

private:
    QObject* FOwner;
    std::function<void(TFlightAnalysis)> FDone;
    std::function<void(double)> FProgress;
    const TModelData* FSource = nullptr;
    bool FRunning = false;
    bool FOvertaken = false;
    bool FDropped = false;
    std::shared_ptr<std::atomic<bool>> FStop;
};
