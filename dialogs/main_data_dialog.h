// The main data dialog: mass, inertia and height over ground of the model,
// and whether it has a high-start hook. Its changes are not undoable.
#pragma once

#include "element_dialog.h"

class QCheckBox;

class TForm10 : public TDialogForm {
public:
    explicit TForm10(QWidget* parent = nullptr, TModelData& model = ModelData);

    void FormActivate() override;
    // Stores the six values in order, then the hook flag; nothing is checked.
    void OkBtnClick() override;

    // Edit n, counted from 1.
    QLineEdit* Edit(int n) const { return Fields.Edit(n); }
    QCheckBox* CheckBox1 = nullptr;

protected:
    TChange OkChange() const override { return TChange::Of(TChangePart::MainData); }

private:
    TModelData& FModel;
    TFieldTable<TModelData> Fields;
};
