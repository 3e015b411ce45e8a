// The model check window: the balance of the model on top, the check's
// findings below. Modeless; it follows the parameter set as it changes.
#pragma once

#include "model_check.h"
#include "model_data.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QTableWidget;
class QTimer;

class TModelCheckWindow : public QWidget {
public:
    // The mesh's box in model coordinates, when a mesh is loaded.
    using BoundsSource = std::function<std::optional<TModelBox>()>;
    // Selects an element in the model view: its kind and its 0-based index.
    using SelectElement = std::function<void(ElementKind kind, std::int32_t index)>;

    TModelCheckWindow(QWidget* parent, const TModelData& model, BoundsSource bounds, SelectElement select);

    // Checks the parameter set again; the grid and the summary change only
    // when the result does, so the row the user is on stays put.
    void Refresh();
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
    void hideEvent(QHideEvent* event) override;

private:
    void ShowFindings();

    const TModelData& FModel;
    BoundsSource FBounds;
    SelectElement FSelect;
    QTimer* FTimer = nullptr;
    std::vector<TFinding> FShown;
    QStringList FSummaryShown;
    bool FEverShown = false;
};
