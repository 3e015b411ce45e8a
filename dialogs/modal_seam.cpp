#include "modal_seam.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <cstdio>

namespace {

// A modal box that closes exposes the window under it; the model view draws
// with OpenGL and is only recomposed, not repainted, so ask it to paint.
void RepaintViewsOf(QWidget* parent)
{
    QWidget* top = parent ? parent->window() : QApplication::activeWindow();
    if (!top)
        return;
    for (QOpenGLWidget* view : top->findChildren<QOpenGLWidget*>())
        view->update();
}

// Only tests that start the program as a process set this variable: an
// error box then presses its own Ok after that many milliseconds and leaves
// its text on the error stream, where the test reads it. The box is still
// shown, with its event loop, as a user would see it.
void CloseByItselfInTests(QMessageBox& box, const QString& text)
{
    bool set = false;
    const int milliseconds = qEnvironmentVariableIntValue("KESTRIX_TEST_ERROR_BOX_MS", &set);
    if (!set)
        return;
    std::fputs(QStringLiteral("error box: %1\n").arg(text).toUtf8().constData(), stderr);
    std::fflush(stderr);
    QTimer::singleShot(milliseconds, &box, [&box] { box.button(QMessageBox::Ok)->click(); });
}

class TQtModalSeam final : public TModalSeam {
public:
    void ShowError(QWidget* parent, const QString& text) override
    {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok, parent);
        CloseByItselfInTests(box, text);
        box.exec();
        RepaintViewsOf(parent);
    }

    bool AskYesNo(QWidget* parent, const QString& text) override
    {
        QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                        QMessageBox::Yes | QMessageBox::No, parent);
        const bool yes = box.exec() == QMessageBox::Yes;
        RepaintViewsOf(parent);
        return yes;
    }

    TSaveChoice AskSaveChanges(QWidget* parent, const QString& text) override
    {
        QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text,
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
        box.setDefaultButton(QMessageBox::Save);
        const int answer = box.exec();
        RepaintViewsOf(parent);
        return answer == QMessageBox::Save      ? TSaveChoice::Save
               : answer == QMessageBox::Discard ? TSaveChoice::Discard
                                                : TSaveChoice::Cancel;
    }

    int ShowModal(QDialog& form) override
    {
        const int result = form.exec();
        RepaintViewsOf(form.parentWidget());
        return result;
    }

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
        const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
        RepaintViewsOf(parent);
        return accepted ? dialog.selectedFiles().first() : QString();
    }
};

TQtModalSeam RealSeam;
TModalSeam* Current = &RealSeam;

}  // namespace

TModalSeam& Modal() { return *Current; }

void SetModalSeam(TModalSeam* seam) { Current = seam ? seam : &RealSeam; }

void ShowErrorMessage(QWidget* parent, const std::string& text)
{
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Modal().ShowError(parent, shown);
}

bool OpensAfresh(const QShowEvent& event) { return !event.spontaneous(); }
