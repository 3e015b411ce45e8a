// View › Flight analysis: the glide polar of the model (sink and glide ratio
// against speed, best glide and least sink marked) and the lift along the
// span at a chosen speed, strips coloured by how near they are to stall.
// Modeless; it analyses again after each change the document tells of, on
// another thread with a progress bar, and shows the last result meanwhile.
#pragma once

#include "document.h"
#include "flight/flight_analysis.h"
#include "flight_run.h"

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QSlider;

class TFlightAnalysisWindow : public QWidget {
public:
    TFlightAnalysisWindow(QWidget* parent, TDocument& document);
    ~TFlightAnalysisWindow() override;

    // Analyses a copy of the parameter set on another thread; a run that a
    // later change overtakes is stopped and its result dropped.
    void Refresh();
    // Whether a run is on its way.
    bool Analysing() const { return FRun.Running(); }
    // The result shown: empty until the first run is back.
    const TFlightAnalysis& Result() const { return FResult; }
    // Shows the lift along the span at the table's row (clamped to the table).
    void ShowSpeed(int row);
    int ShownRow() const { return FRow; }
    // Told after each result and each speed shown, for whoever draws the
    // same lift elsewhere.
    std::function<void()> Shown;

    QLabel* Summary = nullptr;
    QProgressBar* Progress = nullptr;
    QSlider* SpeedSlider = nullptr;
    QLabel* SpeedText = nullptr;
    QWidget* GlidePlot = nullptr;
    QWidget* SpanPlot = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void DocumentChanged(const TChange& change);
    void ShowResult(TFlightAnalysis result);

    TDocument& FDocument;
    TFlightAnalysis FResult;
    int FRow = 0;
    TFlightRun FRun;
};
