// The model check window: the balance of the model on top, the check's
// findings below. Modeless; it checks again after each change the document
// tells of, on another thread when the parameter set is large, and shows the
// last result meanwhile.
#pragma once

#include "document.h"
#include "model_check.h"
#include "model_data.h"

#include <QStringList>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QTableWidget;

class TModelCheckWindow : public QWidget {
public:
    // The mesh's box in model coordinates, when a mesh is loaded.
    using BoundsSource = std::function<std::optional<TModelBox>()>;
    // Selects an element in the model view: its kind and its 0-based index.
    using SelectElement = std::function<void(ElementKind kind, std::int32_t index)>;
    // What one check found: the findings and the summary's texts.
    struct TResult {
        std::vector<TFinding> Findings;
        QStringList Summary;
    };

    TModelCheckWindow(QWidget* parent, TDocument& document, BoundsSource bounds, SelectElement select);
    ~TModelCheckWindow() override;

    // Checks the parameter set again: at once when it is small, else on
    // another thread with the result shown when it arrives (a result that a
    // later change has overtaken is dropped). The grid and the summary change
    // only when the result does, so the row the user is on stays put.
    void Refresh();
    // Whether a check runs on another thread and its result is still to come.
    bool Checking() const { return FRunning; }
    // Parameter sets of more records than this (elements, strips and polar
    // rows) are checked off the window's thread.
    std::size_t BackgroundRecords = 2000;
    // Selects the element of the finding in that row; findings about records
    // without a marker (main data, polars, V-mixers) select nothing.
    void FindingsGridDblClick(int row);

    // Value labels of the summary, in the order of SummaryCaptions.
    static const QStringList SummaryCaptions;
    std::vector<QLabel*> SummaryValues;
    QTableWidget* FindingsGrid = nullptr;
    QLabel* CountLabel = nullptr;
    const std::vector<TFinding>& Findings() const { return FShown; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void DocumentChanged(const TChange& change);
    void StartBackgroundCheck(const std::optional<TModelBox>& box);
    void ShowResult(TResult result);
    void ShowFindings();

    TDocument& FDocument;
    BoundsSource FBounds;
    SelectElement FSelect;
    // A check runs on another thread; another change came meanwhile.
    bool FRunning = false;
    bool FOvertaken = false;
    std::vector<TFinding> FShown;
    QStringList FSummaryShown;
    bool FEverShown = false;
};
