// The wing element dialog: where a wing sits, its span and strips (automatic
// from a few parameters, or strip by strip in the Edit Elements grid with a
// planform preview), the polar it uses and the shared list of polars.
#pragma once

#include "model_data.h"
#include "document.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPainter;
class QPushButton;
class QRadioButton;
class QToolButton;
class TForm12;

class TForm3 : public QDialog {
public:
    explicit TForm3(QWidget* parent = nullptr, TModelData& model = ModelData);

    // Fills every control and the working strips from wing ElementIndex;
    // runs each time the dialog is shown.
    void FormActivate();
    // Records the wing in the document's history, then stores the controls
    // and the working strips into it; an unreadable control stops the
    // storing with the conversion message, and the dialog closes either way.
    // A count outside 1..80 or a y-direction along the x-direction is refused
    // with a message before anything is stored: false, the dialog stays open.
    bool OkBtnClick();
    // Automatic mode: shows its group; the strips are left alone.
    void RadioButton1Click();
    // Editable mode: generates the strips from the stored wing's automatic
    // parameters and Edit15's count.
    void RadioButton2Click();
    void Edit12Change();
    // Takes Edit15's count as WorkCount, splitting the last valid strip when
    // the count passes FilledCount; a count outside 1..80 is refused with a
    // message and the field goes back to the last good count.
    void Edit15Change();
    // Keeps the polar number typed into the combo box within 1..PolarCount.
    void ComboBox1Change();
    void SpeedButton1Click();  // New polar (refused with a message at 50 polars)
    void SpeedButton2Click();  // Delete polar, after the question
    void SpeedButton3Click();  // Edit polar
    void SpeedButton4Click();  // Edit elements: the grid on the working strips
    void Copy1Click();
    void Paste1Click();
    void Mirror1Click();
    // Asks for the preview to be painted again.
    void FormPaint();
    // Paints the preview area of the client with canvas (client pixels).
    void DrawPreview(QPainter& canvas);

    // Appends the default polar; false, nothing changed, when the list is full.
    bool InitNewProfil();
    // Removes polar index (0-based; past the end removes the last one) and
    // keeps at least one polar. A negative index removes nothing.
    void DelProfil(std::int32_t index);

    // The wing being edited, a 0-based index into ModelData.Wings.
    std::int32_t ElementIndex = 0;
    // The working copy of the strips: the preview, the grid, Mirror, Copy
    // and Ok use it; the wing's own strips change only on Ok.
    WingElement WorkElements[MaxWingElements];
    std::int32_t WorkCount = 0;
    // How many leading WorkElements hold valid strips; only grows while the
    // dialog is open, so lowering the count and raising it again brings the
    // same strips back.
    std::int32_t FilledCount = 0;

    // The document whose history Ok records in and whose listeners hear of
    // Ok and of the polar list's changes; none in a dialog shown on its own.
    TDocument* Document = nullptr;
    // Set by the main window: opens the Edit Polar dialog on a 0-based polar.
    std::function<void(std::int32_t polarIndex)> EditPolar;
    // The Edit Elements grid that SpeedButton4 opens; set by its creator.
    TForm12* Form12 = nullptr;

    QMenuBar* MainMenu1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* Paste1 = nullptr;
    QAction* Mirror1 = nullptr;
    QWidget* Client = nullptr;  // the client area below the menu, 435 x 411
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;  // "Position"
    QGroupBox* GroupBox2 = nullptr;  // "x-direction vector"
    QGroupBox* GroupBox3 = nullptr;  // "y-direction vector"
    QGroupBox* GroupBox4 = nullptr;  // "Flap"
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QLineEdit* Edit6 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QLineEdit* Edit9 = nullptr;
    QLineEdit* Edit10 = nullptr;
    QLineEdit* Edit12 = nullptr;
    QLineEdit* Edit13 = nullptr;
    QLineEdit* Edit14 = nullptr;
    QLineEdit* Edit15 = nullptr;
    QLineEdit* Edit16 = nullptr;
    QLineEdit* Edit17 = nullptr;
    QLineEdit* Edit18 = nullptr;
    QLineEdit* Edit19 = nullptr;
    QLineEdit* Edit20 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The client pixels of the preview, right and bottom edges excluded.
    static constexpr int PreviewLeft = 195;
    static constexpr int PreviewTop = 133;
    static constexpr int PreviewRight = 425;
    static constexpr int PreviewBottom = 316;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Tells the document's listeners, when there is a document.
    void NotifyChanged(const TChange& change);
    void CreateControls();
    // A label, an edit with design text "0" and a unit label; automatic
    // rows join the automatic-mode group.
    QLineEdit* AddRow(QWidget* parent, int x, int y, int editX, const QString& caption, const QString& unit,
                      bool automatic = false);
    // The wing ElementIndex names, or nullptr when the index lies outside the list's capacity.
    Wing* EditedWing();
    void SetMode(bool automatic);
    void ShowAutomaticGroup(bool visible);
    void FillControls(const Wing& w);
    void FillPolarList(std::int32_t polarNumber);
    // Reads the controls into w in the order Ok stores them; throws
    // EConvertError at the first unreadable one, w keeping what was read.
    void ReadControls(Wing& w, bool perpendicularY);
    void NewStripsFromWing(std::int32_t from, std::int32_t to);
    void Report(const std::exception& error);
    // Why Ok cannot store the controls, or empty when it can.
    QString RefusalOfOk() const;
    static QString CountRangeMessage();

    TModelData& FModel;
    Wing CopyBuffer;
    // Set while the controls show a stored wing, which may have no strip.
    bool FFilling = false;
    // Wide enough for the widest number in the dialog's font.
    int FEditWidth = 0;
    // The automatic-mode group: Edit13, Edit14, Edit10, their labels and GroupBox4.
    QList<QWidget*> FAutomaticGroup;
};
