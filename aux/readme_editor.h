// The ReadMe editor: the parameter set's free text block in a memo.
#pragma once

#include "model_data.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TForm13 : public QDialog {
public:
    explicit TForm13(QWidget* parent = nullptr, TModelData& model = ModelData);

    // Fills the memo with a copy of the text lines.
    void FormActivate();
    // Stores the memo's lines as the text block and closes with Ok.
    void OkBtnClick();

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TModelData& FModel;
};
