// Everything modal the editor shows goes through one seam: error boxes, the
// one yes/no question, forms shown modally, and the file dialogs. The
// program uses the real Qt dialogs; tests install a scripted seam that
// answers them and records what was shown, so no test waits for a user.
#pragma once

#include <QString>

#include <string>

class QDialog;
class QShowEvent;
class QWidget;

struct TFileDialogOptions {
    QString Title;
    QString InitialDir;
    QString Filter;      // Qt filter text, e.g. "*.x (*.x)"; empty for none
    QString DefaultExt;  // without the point; empty for none
};

// The answers to the question about unsaved changes.
enum class TSaveChoice { Save, Discard, Cancel };

class TModalSeam {
public:
    virtual ~TModalSeam() = default;

    // An error box: error icon, one OK button.
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
    // The confirmation question: Yes answers true.
    virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
    // The unsaved-changes question with Save, Discard and Cancel buttons.
    virtual TSaveChoice AskSaveChanges(QWidget* parent, const QString& text) = 0;
    // Shows form modally; answers QDialog::Accepted or QDialog::Rejected.
    virtual int ShowModal(QDialog& form) = 0;
    // The chosen file, or an empty string when the user cancelled.
    virtual QString OpenFileName(QWidget* parent, const TFileDialogOptions& options) = 0;
    virtual QString SaveFileName(QWidget* parent, const TFileDialogOptions& options) = 0;
};

// The seam in use.
TModalSeam& Modal();
// An error box for a message of the lower layers, whose lines end in CR LF
// as the parameter file's messages do.
void ShowErrorMessage(QWidget* parent, const std::string& text);
// Installs seam (not owned) in place of the real dialogs; nullptr restores them.
void SetModalSeam(TModalSeam* seam);

// A dialog fills itself from the model when the program opens it, never when
// the window system shows it again (restored after a minimise, back from
// another desktop): that would throw away what the user has typed.
bool OpensAfresh(const QShowEvent& event);
