// The high-start hook dialog: the hook's position. Its changes are not
// undoable.
#pragma once

#include "element_dialog.h"

class TForm11 : public TDialogForm {
public:
    explicit TForm11(QWidget* parent = nullptr, TModelData& model = ModelData);

    void FormActivate() override;
    void OkBtnClick() override;

    // Edit n, counted from 1.
    QLineEdit* Edit(int n) const { return Fields.Edit(n); }

protected:
    TChange OkChange() const override { return TChange::Element(ekHook, 0); }

private:
    TModelData& FModel;
    TFieldTable<Hook> Fields;
};
