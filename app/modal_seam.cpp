#include "modal_seam.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

class TQtModalSeam final : public TModalSeam {
public:
    void ShowError(QWidget* parent, const QString& text) override
    {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok, parent);
        box.exec();
    }

    bool AskYesNo(QWidget* parent, const QString& text) override
    {
        QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                        QMessageBox::Yes | QMessageBox::No, parent);
        return box.exec() == QMessageBox::Yes;
    }

    int ShowModal(QDialog& form) override { return form.exec(); }

    QString OpenFileName(QWidget* parent, const TFileDialogOptions& options) override
    {
        return Run(parent, options, QFileDialog::AcceptOpen);
    }

    QString SaveFileName(QWidget* parent, const TFileDialogOptions& options) override
    {
        return Run(parent, options, QFileDialog::AcceptSave);
    }

private:
    static QString Run(QWidget* parent, const TFileDialogOptions& options, QFileDialog::AcceptMode mode)
    {
        QFileDialog dialog(parent, options.Title, options.InitialDir, options.Filter);
        dialog.setAcceptMode(mode);
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        if (!options.DefaultExt.isEmpty())
            dialog.setDefaultSuffix(options.DefaultExt);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().first();
    }
};

TQtModalSeam RealSeam;
TModalSeam* Current = &RealSeam;

}  // namespace

TModalSeam& Modal() { return *Current; }

void SetModalSeam(TModalSeam* seam) { Current = seam ? seam : &RealSeam; }
