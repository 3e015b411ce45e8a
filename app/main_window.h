// The main window: menus, toolbar, status panel, the host control of the
// model view with its mouse and keys, and the wiring of the windows to the
// document, whose change signal they all follow.
#pragma once

#include "document.h"
#include "flight_run.h"
#include "model_data.h"
#include "model_view.h"
#include "picking.h"
#include "shipped_files.h"
#include "view_state.h"
#include "d3d_base.h"

#include <QMainWindow>
#include <QPoint>

#include <cstdint>
#include <chrono>
#include <functional>
#include <vector>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class TAboutBox;
class TD3DBase;
class TForm3;
class TForm12;
class TElementForm;
class TForm2;
class TForm4;
class TForm5;
class TForm6;
class TForm7;
class TForm10;
class TForm11;
class TForm13;
class TForm8;
class TForm9;
class TModelCheckWindow;
class TFlightAnalysisWindow;

class TForm1 : public QMainWindow {
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The window's own events.
    void FormCreate();
    void FormDestroy();
    void FormPaint();
    void FormResize();
    // Space toggles full-screen rendering; the six camera keys move the eye.
    void FormKeyDown(int key);

    // Commands.
    void New1Click();
    void Open1Click();
    void Save1Click();
    void Exit1Click();
    void About1Click();
    void ReadMeEditor1Click();
    // Shows the modeless model check window, made on first use.
    void ModelCheck1Click();
    // Shows the modeless flight analysis window, made on first use.
    void FlightAnalysis1Click();
    // View > Lift bars: the lift of each wing strip drawn over the model at
    // the flight analysis window's speed, or at best glide when that window
    // never showed one; they follow each change and the window's slider.
    void LiftBars1Click();
    // Whether the bars' own analysis (the window's being hidden) is running.
    bool LiftAnalysing() const { return FLiftRun.Running(); }
    void SpeedButton9Click();
    // Zooms and pans the current view onto the mesh and the elements.
    void FitModel1Click();
    void Device1Click();
    void UndoFunction();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton10Click();
    void Newwingelement1Click();
    void NewDragelement1Click();
    void NewDragpoint1Click();
    void NewWheel1Click();
    void NewMotor1Click();
    void Delete1Click();

    // The window title and its unsaved-changes mark, from the document.
    void UpdateTitle();

    // The mouse in the model view: select, open dialogs, drag, pan, turn.
    void D3DBaseMouseDown(Qt::MouseButton button, TShiftState shift, int x, int y);
    void D3DBaseMouseMove(TShiftState shift, int x, int y);
    void D3DBaseMouseUp(Qt::MouseButton button, TShiftState shift, int x, int y);
    // Shows the dialog of an element (kinds 1 to 7) for its index; answers
    // the dialog's result.
    int ShowElementDialog(const TSelection& element);

    // The device-object events of the host control.
    void D3DBaseInitDeviceObjects();
    void D3DBaseRestoreDeviceObjects();
    void D3DBaseInvalidateDeviceObjects();
    void D3DBaseDeleteDeviceObjects();

    TD3DBase* D3DBase = nullptr;
    QLabel* Panel1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QToolButton* SpeedButton6 = nullptr;
    QToolButton* SpeedButton7 = nullptr;
    QToolButton* SpeedButton8 = nullptr;
    QToolButton* SpeedButton9 = nullptr;
    QToolButton* SpeedButton10 = nullptr;
    QToolButton* SpeedButton11 = nullptr;
    QAction* New1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* Device1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Undo1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* ReadMeEditor1 = nullptr;
    QAction* ModelCheck1 = nullptr;
    QAction* FlightAnalysis1 = nullptr;
    QAction* LiftBars1 = nullptr;  // checkable
    QAction* About1 = nullptr;
    QAction* FitModel1 = nullptr;  // View > Fit model, key Home
    QAction* MainData1 = nullptr;  // Edit > Main data..., as SpeedButton9
    // At the toolbar's right end when the window is too narrow for every
    // button: its menu holds the buttons cut off.
    QToolButton* ToolbarOverflow = nullptr;

    // The document: parameter set, history, selection and files; a child
    // of this window, made first.
    TDocument* Document = nullptr;
    QMenu* RecentFiles1 = nullptr;
    TViewState View;
    bool MovedFlag = false;
    // Mouse state of the model view.
    QPoint PanStart;
    TPanOffset PanStartOffset;
    QPoint DragStart;
    Vector3d DragOrigin;
    float TiltStart = 0;
    float TurnStart = 0;
    std::unique_ptr<TModelView> ModelView;
    // Runs the long steps of a mesh load on another thread (see TD3DFile::SetWorkRunner).
    void RunWhileResponsive(const std::function<void()>& work);
    // A load that runs past half a second, over all its steps, says so in
    // the status panel until it ends; then the panel shows what it showed.
    void BeginLoadFeedback();
    void EndLoadFeedback();
    std::chrono::steady_clock::time_point LoadStart;
    bool LoadTold = false;
    QString StatusBeforeLoad;
    TForm13* Form13 = nullptr;  // the ReadMe editor, a child of this window
    TForm3* Form3 = nullptr;    // the wing element dialog
    TForm12* Form12 = nullptr;  // its Edit Elements grid, a child of Form3
    // The element, main data and hook dialogs, made once with this window.
    TForm2* Form2 = nullptr;
    TForm5* Form5 = nullptr;
    TForm6* Form6 = nullptr;
    TForm11* Form11 = nullptr;
    TForm7* Form7 = nullptr;
    TForm10* Form10 = nullptr;
    TForm4* Form4 = nullptr;
    TForm8* Form8 = nullptr;    // the Edit Polar dialog
    TForm9* Form9 = nullptr;    // the polar plot, a window of the Edit Polar dialog
    TAboutBox* AboutBox = nullptr;
    // Shows the Edit Polar dialog modally on the polar with this 0-based
    // index; the wing dialog opens polars through it.
    std::function<void(std::int32_t polarIndex)> EditPolar;
    TModelCheckWindow* ModelCheckWindow = nullptr;  // a child of this window once shown
    TFlightAnalysisWindow* FlightAnalysisWindow = nullptr;  // likewise

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateLiftBars();
    void ShowLift(const TFlightAnalysis& result);
    // The bars' own analysis, while the flight analysis window is hidden.
    TFlightRun FLiftRun;
    void CreateMenus();
    void CreateToolbar();
    void ListenToDocument();
    bool LoadMeshOfDocument(const std::string& meshPath);
    void UpdateRecentFilesMenu();
    void ZoomAt(bool in, QPoint mouse);
    void CreateWingDialogs();
    void CreateElementDialogs();
    void UpdateUndoEnabled();
    void ApplyCamera();
    void Zoom(bool in);
    void SetViewMode(std::uint8_t mode);
    TViewGeometry Geometry() const;
    void SetStatusText(const QString& text);
    void InsertElement(int kind);
    QWidget* FClient = nullptr;
    // The toolbar's buttons from left to right.
    std::vector<QToolButton*> ToolbarButtons() const;
    // Shows the toolbar's buttons that fit and moves the rest into the overflow.
    void LayoutToolbar();
    // The buttons the toolbar does not show, in their order.
    void FillToolbarOverflow();
};
