// The main data dialog: mass, inertia and height over ground of the model,
// and whether it has a high-start hook. Its changes are not undoable.
#pragma once

#include "element_dialog.h"
#include "inertia/mass_properties.h"

#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;

class TForm10 : public TDialogForm {
public:
    explicit TForm10(QWidget* parent = nullptr, TModelData& model = ModelData);

    void FormActivate() override;
    // Stores the six values in order, then the hook flag; nothing is checked.
    void OkBtnClick() override;

    // Edit n, counted from 1.
    QLineEdit* Edit(int n) const { return Fields.Edit(n); }
    QCheckBox* CheckBox1 = nullptr;

    // The faces of the mesh the view shows, in model coordinates; empty when
    // no mesh is loaded. Set by the window that owns the mesh; while unset,
    // EstimateBtn is disabled.
    std::function<std::vector<TTriangle>()> MeshTriangles;
    // "Estimate from mesh…": shows the estimate for the mass typed in Edit1;
    // its Ok fills the inertia edits, which only this dialog's Ok stores.
    QPushButton* EstimateBtn = nullptr;
    void EstimateBtnClick();

protected:
    TChange OkChange() const override { return TChange::Of(TChangePart::MainData); }

private:
    TModelData& FModel;
    TFieldTable<TModelData> Fields;
};
