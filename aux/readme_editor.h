// The ReadMe editor: the parameter set's free text block in a memo.
#pragma once

#include "document.h"
#include "model_data.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TForm13 : public QDialog {
public:
    explicit TForm13(QWidget* parent = nullptr, TModelData& model = ModelData);

    // Fills the memo with a copy of the text lines.
    void FormActivate();
    // Stores the memo's lines as the text block and closes with Ok. An
    // unedited memo leaves the lines exactly as they were. Characters the
    // file cannot hold, or a line that would end the block when the file is
    // read again, are named in a question first; No keeps the editor open
    // with the text as it is.
    void OkBtnClick();

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    // The document whose listeners hear of a stored text; none in an editor
    // shown on its own.
    TDocument* Document = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TModelData& FModel;
    QString FShownText;  // the memo's text as FormActivate filled it
};
