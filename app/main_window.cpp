#include "main_window.h"

#include "collision_point_dialog.h"
#include "about_box.h"
#include "d3d_base.h"
#include "drag_dialog.h"
#include "edit_elements_grid.h"
#include "fuselage_dialog.h"
#include "hook_dialog.h"
#include "main_data_dialog.h"
#include "mesh_bounds.h"
#include "edit_polar_dialog.h"
#include "modal_seam.h"
#include "flight_analysis_window.h"
#include "model_check_window.h"
#include "propulsion_dialog.h"
#include "wheel_dialog.h"
#include "readme_editor.h"
#include "responsive_work.h"
#include "polar_plot.h"
#include "toolbar_pictures.h"
#include "wing_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSessionManager>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QDialog>
#include <QKeyEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <iterator>

namespace {

constexpr int ToolbarHeight = 26;

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), FLiftRun(this, [this](TFlightAnalysis result) { ShowLift(result); })
{
    setWindowTitle(QStringLiteral("Kestrix Model Parameter Editor"));
    FClient = new QWidget(this);
    setCentralWidget(FClient);
    Document = new TDocument(ModelData, this);
    Document->DialogParent = this;
    Document->LoadMesh = [this](const std::string& meshPath) { return LoadMeshOfDocument(meshPath); };
    // The form's own font, 11 pixels high: the status panel is sized for it.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    FClient->setFont(font);

    D3DBase = new TD3DBase(FClient);
    D3DBase->setObjectName(QStringLiteral("D3DBase"));
    D3DBase->setGeometry(0, ToolbarHeight, 792, 568);
    D3DBase->AutoInitialize = false;
    D3DBase->MinStencilBits = 1;

    Panel1 = new QLabel(QStringLiteral("y = 0.000 , z = 0.000"), FClient);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAutoFillBackground(true);
    Panel1->setGeometry(0, 578, 113, 16);
    SetStatusText(Panel1->text());

    CreateMenus();
    CreateToolbar();
    CreateElementDialogs();
    Form13 = new TForm13(this);
    CreateWingDialogs();
    // The plot is a window of the polar dialog, so that it takes input while
    // the dialog is modal. The About box reports a missing picture here.
    Form8 = new TForm8(this);
    Form9 = new TForm9(Form8);
    Form8->Form9 = Form9;
    Form8->Document = Document;
    Form13->Document = Document;
    AboutBox = new TAboutBox(this, ShippedFile(QStringLiteral("About.jpg")));
    EditPolar = [this](std::int32_t polarIndex) {
        Form8->PolarIndex = polarIndex;
        Modal().ShowModal(*Form8);
    };
    Form3->EditPolar = EditPolar;

    ModelView = std::make_unique<TModelView>(Document->ModelData, View, Document->Selection);
    ModelView->SetHost(D3DBase);
    ModelView->Follow(*Document);
    ModelView->SymbolFile = BesideExecutable(QStringLiteral("Symbol.png"));
    D3DBase->OnInitDeviceObjects = [this](TCustomD3DBase*) { D3DBaseInitDeviceObjects(); };
    D3DBase->OnRestoreDeviceObjects = [this](TCustomD3DBase*) { D3DBaseRestoreDeviceObjects(); };
    D3DBase->OnInvalidateDeviceObjects = [this](TCustomD3DBase*) { D3DBaseInvalidateDeviceObjects(); };
    D3DBase->OnDeleteDeviceObjects = [this](TCustomD3DBase*) { D3DBaseDeleteDeviceObjects(); };
    D3DBase->OnPaint = [this](TCustomD3DBase*) { FormPaint(); };
    D3DBase->OnMouseDown = [this](TCustomD3DBase*, Qt::MouseButton button, TShiftState shift, int x, int y) {
        D3DBaseMouseDown(button, shift, x, y);
    };
    D3DBase->OnMouseMove = [this](TCustomD3DBase*, TShiftState shift, int x, int y) { D3DBaseMouseMove(shift, x, y); };
    D3DBase->OnMouseUp = [this](TCustomD3DBase*, Qt::MouseButton button, TShiftState shift, int x, int y) {
        D3DBaseMouseUp(button, shift, x, y);
    };
    D3DBase->OnMouseWheel = [this](TCustomD3DBase*, TShiftState, int delta, QPoint at, bool& handled) {
        if (delta != 0)
            ZoomAt(delta > 0, at);
        handled = true;
    };

    resize(800, 640);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    restoreGeometry(EditorSettings()->value(QStringLiteral("WindowGeometry")).toByteArray());

    setAcceptDrops(true);
    FClient->installEventFilter(this);
    ListenToDocument();
    // Logging out asks about unsaved work like closing the window does.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (!Document->IsModified())
            return;
        if (!manager.allowsInteraction() || !Document->ConfirmDiscard())
            manager.cancel();
        manager.release();
    });
}

void TForm1::ListenToDocument()
{
    // The title and its mark, the Undo controls and the recent files follow
    // the document; the model view and the model check window listen on
    // their own.
    connect(Document, &TDocument::Changed, this, [this] {
        // Working out the mark writes the whole file text: a drag shows it
        // once, when the button is released, not at every step.
        if (!MovedFlag)
            UpdateTitle();
    });
    connect(Document, &TDocument::Changed, this, [this](const TChange& change) {
        if (change.TouchesData() && LiftBars1->isChecked())
            UpdateLiftBars();
    });
    connect(Document, &TDocument::HistoryChanged, this, &TForm1::UpdateUndoEnabled);
    connect(Document, &TDocument::RecentFilesChanged, this, &TForm1::UpdateRecentFilesMenu);
}

TForm1::~TForm1()
{
    TD3DFile::SetWorkRunner({});
    // The host control raises its last events into the model view, which
    // must still exist then.
    D3DBase->ReleaseDirect3D();
    FormDestroy();
}

void TForm1::CreateMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    New1 = file->addAction(QStringLiteral("New"), this, &TForm1::New1Click);
    New1->setShortcut(QKeySequence::New);
    Open1 = file->addAction(QStringLiteral("Open"), this, &TForm1::Open1Click);
    Open1->setShortcut(QKeySequence::Open);
    Save1 = file->addAction(QStringLiteral("Save"), this, &TForm1::Save1Click);
    Save1->setShortcut(QKeySequence::Save);
    RecentFiles1 = file->addMenu(QStringLiteral("Recent files"));
    file->addSeparator();
    Device1 = file->addAction(QStringLiteral("Device..."), this, &TForm1::Device1Click);
    Device1->setVisible(false);
    QAction* n2 = file->addSeparator();
    n2->setVisible(false);
    Exit1 = file->addAction(QStringLiteral("Exit"), this, &TForm1::Exit1Click);
    Exit1->setShortcut(QKeySequence::Quit);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("Edit"));
    Undo1 = edit->addAction(QStringLiteral("&Undo"), this, &TForm1::UndoFunction);
    Undo1->setEnabled(false);
    Undo1->setShortcut(QKeySequence::Undo);
    edit->addSeparator();
    QMenu* insert = edit->addMenu(QStringLiteral("Insert"));
    insert->addAction(QStringLiteral("New Wing-element"), this, &TForm1::Newwingelement1Click);
    insert->addAction(QStringLiteral("New Drag-element"), this, &TForm1::NewDragelement1Click);
    insert->addAction(QStringLiteral("New Collision-point"), this, &TForm1::NewDragpoint1Click);
    insert->addAction(QStringLiteral("New Wheel"), this, &TForm1::NewWheel1Click);
    insert->addAction(QStringLiteral("New Motor"), this, &TForm1::NewMotor1Click);
    Delete1 = edit->addAction(QStringLiteral("Delete"), this, &TForm1::Delete1Click);
    Delete1->setShortcut(QKeySequence(Qt::Key_Delete));
    edit->addSeparator();
    // Also on the toolbar's last button, which a narrow window cuts off.
    MainData1 = edit->addAction(QStringLiteral("Main data..."), this, &TForm1::SpeedButton9Click);

    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    view->addAction(QStringLiteral("Zoom in"), this, &TForm1::SpeedButton1Click)->setShortcut(QKeySequence::ZoomIn);
    view->addAction(QStringLiteral("Zoom out"), this, &TForm1::SpeedButton2Click)->setShortcut(QKeySequence::ZoomOut);
    FitModel1 = view->addAction(QStringLiteral("Fit model"), this, &TForm1::FitModel1Click);
    FitModel1->setShortcut(QKeySequence(Qt::Key_Home));
    view->addSeparator();
    ReadMeEditor1 = view->addAction(QStringLiteral("ReadMe Editor"), this, &TForm1::ReadMeEditor1Click);
    ModelCheck1 = view->addAction(QStringLiteral("Model check"), this, &TForm1::ModelCheck1Click);
    FlightAnalysis1 = view->addAction(QStringLiteral("Flight analysis"), this, &TForm1::FlightAnalysis1Click);
    LiftBars1 = view->addAction(QStringLiteral("Lift bars"), this, &TForm1::LiftBars1Click);
    LiftBars1->setCheckable(true);

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    About1 = help->addAction(QStringLiteral("About..."), this, &TForm1::About1Click);
}

void TForm1::CreateToolbar()
{
    auto button = [this](int x, TToolbarPicture picture, const QString& hint, void (TForm1::*handler)()) {
        auto* b = new QToolButton(FClient);
        b->setGeometry(x, 0, 25, 25);
        b->setAutoRaise(true);
        b->setIcon(ToolbarPicture(picture));
        b->setIconSize(QSize(18, 18));
        b->setToolTip(hint);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, handler);
        return b;
    };
    SpeedButton6 = button(0, TToolbarPicture::New, QStringLiteral("New parameter file"), &TForm1::New1Click);
    SpeedButton7 = button(25, TToolbarPicture::Open, QStringLiteral("Open"), &TForm1::Open1Click);
    SpeedButton8 = button(50, TToolbarPicture::Save, QStringLiteral("Save to parameter file"), &TForm1::Save1Click);
    SpeedButton11 = button(80, TToolbarPicture::Undo, QStringLiteral("Undo"), &TForm1::UndoFunction);
    SpeedButton11->setEnabled(false);
    SpeedButton1 = button(110, TToolbarPicture::ZoomIn, QStringLiteral("Zoom in"), &TForm1::SpeedButton1Click);
    SpeedButton2 = button(135, TToolbarPicture::ZoomOut, QStringLiteral("Zoom out"), &TForm1::SpeedButton2Click);
    SpeedButton3 = button(160, TToolbarPicture::SideView, QStringLiteral("Side view"), &TForm1::SpeedButton3Click);
    SpeedButton4 = button(185, TToolbarPicture::TopView, QStringLiteral("Top view"), &TForm1::SpeedButton4Click);
    SpeedButton5 = button(210, TToolbarPicture::FrontView, QStringLiteral("Front view"), &TForm1::SpeedButton5Click);
    SpeedButton10 = button(235, TToolbarPicture::None, QStringLiteral("Perspective view"), &TForm1::SpeedButton10Click);
    SpeedButton10->setText(QStringLiteral("3D"));
    SpeedButton9 = button(265, TToolbarPicture::MainData, QStringLiteral("Main data: mass, inertia, ground height"),
                          &TForm1::SpeedButton9Click);
    ToolbarOverflow = new QToolButton(FClient);
    ToolbarOverflow->setObjectName(QStringLiteral("ToolbarOverflow"));
    ToolbarOverflow->setText(QStringLiteral("\u00BB"));
    ToolbarOverflow->setToolTip(QStringLiteral("More buttons"));
    ToolbarOverflow->setAutoRaise(true);
    ToolbarOverflow->setFocusPolicy(Qt::NoFocus);
    ToolbarOverflow->setPopupMode(QToolButton::InstantPopup);
    ToolbarOverflow->setMenu(new QMenu(ToolbarOverflow));
    // Filled as it opens, so that each entry is enabled as its button is then.
    connect(ToolbarOverflow->menu(), &QMenu::aboutToShow, this, &TForm1::FillToolbarOverflow);
    ToolbarOverflow->hide();
}

namespace {

constexpr int ToolbarButton = 25;

}  // namespace

std::vector<QToolButton*> TForm1::ToolbarButtons() const
{
    return {SpeedButton6, SpeedButton7, SpeedButton8, SpeedButton11, SpeedButton1, SpeedButton2,
            SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton10, SpeedButton9};
}

void TForm1::LayoutToolbar()
{
    const QToolButton* last = SpeedButton9;
    const int room = FClient->width();
    const bool overflow = last->x() + ToolbarButton > room;
    const int limit = overflow ? room - ToolbarButton : room;
    for (QToolButton* b : ToolbarButtons())
        b->setVisible(b->x() + ToolbarButton <= limit);
    ToolbarOverflow->setVisible(overflow);
    if (overflow) {
        ToolbarOverflow->setGeometry(std::max(0, limit), 0, ToolbarButton, ToolbarButton);
        ToolbarOverflow->raise();
    }
}

void TForm1::FillToolbarOverflow()
{
    QMenu* menu = ToolbarOverflow->menu();
    menu->clear();
    for (QToolButton* b : ToolbarButtons()) {
        if (b->isVisibleTo(FClient))
            continue;
        QAction* entry = menu->addAction(b->icon(), b->toolTip(), b, &QToolButton::click);
        entry->setEnabled(b->isEnabled());
    }
}

void TForm1::FormCreate()
{
    TD3DFile::SetWorkRunner([this](const std::function<void()>& work) { RunWhileResponsive(work); });
    // The camera exists before the device: its creation hands it to the scene.
    D3DBase->Loaded();
    D3DBase->Initialize();
    View.TiltAngle = -0.31415927f;
    View.TurnAngle = 2.0420353f;
    MovedFlag = false;
    // The open dialog starts in the folder last opened from, at first in
    // the folder of the sample.
    Document->Start(QFileInfo(ShippedFile(QStringLiteral("trainer.x"))).absolutePath());
    UpdateRecentFilesMenu();
}

void TForm1::FormDestroy()
{
    Document->ModelData.Info.clear();
    Document->UndoHistory.Clear();
}

void TForm1::FormPaint()
{
    if (ModelView)
        ModelView->FormPaint();
}

void TForm1::FormResize()
{
    const int w = FClient->width();
    const int h = FClient->height();
    if (D3DBase->Fullscreen()) {
        // Full-screen rendering owns the whole screen, as an exclusive
        // display mode would.
        D3DBase->setGeometry(0, 0, w, h);
        D3DBase->raise();
        Panel1->hide();
    } else {
        D3DBase->setGeometry(0, ToolbarHeight, w, h - ToolbarHeight > 0 ? h - ToolbarHeight : 0);
        LayoutToolbar();
        Panel1->move(0, h - Panel1->height());
        Panel1->show();
        Panel1->raise();
    }
    FormPaint();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (!Document->ConfirmDiscard()) {
        event->ignore();
        return;
    }
    EditorSettings()->setValue(QStringLiteral("WindowGeometry"), saveGeometry());
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // The window's resize reaches the view through its client area, which
    // also changes alone, when full-screen rendering hides and shows the
    // menu bar: laid out once, from there.
    if (watched == FClient && event->type() == QEvent::Resize)
        FormResize();
    return QMainWindow::eventFilter(watched, event);
}
void TForm1::Exit1Click() { close(); }

void TForm1::About1Click() { Modal().ShowModal(*AboutBox); }

void TForm1::ReadMeEditor1Click() { Modal().ShowModal(*Form13); }

void TForm1::SpeedButton9Click() { Modal().ShowModal(*Form10); }

void TForm1::ModelCheck1Click()
{
    if (!ModelCheckWindow) {
        const auto bounds = [this] { return ModelView->MeshBounds; };
        const auto select = [this](ElementKind kind, std::int32_t index) {
            Document->Selection = {static_cast<std::uint8_t>(kind), index};
            FormPaint();
        };
        ModelCheckWindow = new TModelCheckWindow(this, *Document, bounds, select);
    }
    ModelCheckWindow->show();
    ModelCheckWindow->raise();
    ModelCheckWindow->activateWindow();
}

void TForm1::FlightAnalysis1Click()
{
    if (!FlightAnalysisWindow) {
        FlightAnalysisWindow = new TFlightAnalysisWindow(this, *Document);
        FlightAnalysisWindow->Shown = [this] {
            if (LiftBars1->isChecked())
                UpdateLiftBars();
        };
    }
    FlightAnalysisWindow->show();
    FlightAnalysisWindow->raise();
    FlightAnalysisWindow->activateWindow();
}

void TForm1::LiftBars1Click()
{
    if (LiftBars1->isChecked()) {
        UpdateLiftBars();
        return;
    }
    FLiftRun.Stop();
    ModelView->Lift.clear();
    D3DBase->update();
}

void TForm1::UpdateLiftBars()
{
    // The window, while shown, analyses each change itself and tells of each
    // result and speed; its result is the one to draw.
    if (FlightAnalysisWindow && FlightAnalysisWindow->isVisible()) {
        const TFlightAnalysis& a = FlightAnalysisWindow->Result();
        ModelView->Lift = LiftBars(a, FlightAnalysisWindow->ShownRow());
        D3DBase->update();
        return;
    }
    FLiftRun.Start(Document->ModelData);
}

void TForm1::ShowLift(const TFlightAnalysis& result)
{
    if (!LiftBars1->isChecked())
        return;
    // The speed the window's slider last showed, else best glide.
    double speed = result.BestGlideSpeed.value_or(0);
    if (FlightAnalysisWindow) {
        const TFlightAnalysis& shown = FlightAnalysisWindow->Result();
        const int row = FlightAnalysisWindow->ShownRow();
        if (row < static_cast<int>(shown.Table.size()))
            speed = shown.Table[row].Speed;
    }
    ModelView->Lift = LiftBars(result, NearestRow(result, speed));
    D3DBase->update();
}

void TForm1::Device1Click() { D3DBase->ChangeDevice(); }

// ---------------------------------------------------------------- documents

void TForm1::RunWhileResponsive(const std::function<void()>& work)
{
    // A load that takes long says what it does once all its steps (not this
    // one alone) have taken half a second.
    using namespace std::chrono_literals;
    if (LoadTold) {
        RunWhileWindowsPaint(work);
        return;
    }
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - LoadStart);
    RunWhileWindowsPaint(work, 500ms - spent, [this] {
        LoadTold = true;
        StatusBeforeLoad = Panel1->text();
        SetStatusText(QStringLiteral("Loading ") +
                      QFileInfo(QString::fromStdString(Document->DocumentPath)).fileName() + QStringLiteral(" ..."));
    });
}

void TForm1::BeginLoadFeedback()
{
    LoadStart = std::chrono::steady_clock::now();
    LoadTold = false;
}

void TForm1::EndLoadFeedback()
{
    if (LoadTold)
        SetStatusText(StatusBeforeLoad);
    LoadTold = false;
}

bool TForm1::LoadMeshOfDocument(const std::string& meshPath)
{
    bool loaded = true;
    BeginLoadFeedback();
    struct Done {
        TForm1& form;
        ~Done() { form.EndLoadFeedback(); }
    } done{*this};
    try {
        ModelView->LoadMesh(meshPath);
        EndLoadFeedback();
        if (const TD3DFile* frame = ModelView->ModelFrame.get()) {
            const HRESULT stop = frame->LoadStopError();
            if (FAILED(stop)) {
                const QString what = QString::fromStdString(MeshFileErrorText(meshPath, stop, frame->LoadStopLine()));
                Modal().ShowError(this, frame->HasMesh()
                                            ? what + QStringLiteral(".\nOnly the part before the damage is shown.")
                                            : what + QStringLiteral(".\nNo part of the mesh could be shown."));
            }
        }
    } catch (const EDirectXError& error) {
        EndLoadFeedback();
        // Said in words that name the file; the DirectX code follows for
        // whoever has to look into it.
        Modal().ShowError(this, QString::fromStdString(MeshFileErrorText(meshPath, error.Code)) + u'.');
        loaded = false;
    }
    View.PanOffset = {};
    return loaded;
}

void TForm1::New1Click() { Document->New(); }

void TForm1::Open1Click() { Document->Open(); }

void TForm1::Save1Click() { Document->SaveDocument(); }

void TForm1::UpdateTitle()
{
    const bool modified = Document->IsModified();
    const QString app = QStringLiteral("Kestrix Model Parameter Editor");
    if (!Document->DocumentName.isEmpty())
        setWindowTitle(Document->DocumentName + QStringLiteral("[*] - ") + app);
    else if (modified)
        setWindowTitle(QStringLiteral("Untitled[*] - ") + app);
    else
        setWindowTitle(app);
    setWindowModified(modified);
}

void TForm1::UpdateRecentFilesMenu()
{
    if (!RecentFiles1)
        return;
    RecentFiles1->clear();
    const QStringList files = Document->RecentFiles();
    int number = 0;
    for (const QString& file : files) {
        ++number;
        QAction* action = RecentFiles1->addAction(QStringLiteral("&%1 %2").arg(number).arg(QDir::toNativeSeparators(file)));
        connect(action, &QAction::triggered, this, [this, file] { Document->OpenRecentFile(file); });
    }
    RecentFiles1->setEnabled(!files.isEmpty());
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls[0].isLocalFile() &&
        QFileInfo(urls[0].toLocalFile()).suffix().compare(QStringLiteral("x"), Qt::CaseInsensitive) == 0)
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls[0].isLocalFile())
        return;
    event->acceptProposedAction();
    const QString file = urls[0].toLocalFile();
    // Not inside the drop: the question and the load would run while the
    // dragging application still waits for an answer.
    QTimer::singleShot(0, this, [this, file] { Document->OpenDocument(file, true); });
}

// ---------------------------------------------------------------- undo

void TForm1::UpdateUndoEnabled()
{
    const bool enabled = !Document->UndoHistory.Empty();
    SpeedButton11->setEnabled(enabled);
    Undo1->setEnabled(enabled);
}

void TForm1::UndoFunction() { Document->Undo(); }

// ---------------------------------------------------------------- view

void TForm1::D3DBaseInitDeviceObjects() { ModelView->D3DBaseInitDeviceObjects(); }
void TForm1::D3DBaseRestoreDeviceObjects() { ModelView->D3DBaseRestoreDeviceObjects(); }
void TForm1::D3DBaseInvalidateDeviceObjects() { ModelView->D3DBaseInvalidateDeviceObjects(); }
void TForm1::D3DBaseDeleteDeviceObjects() { ModelView->D3DBaseDeleteDeviceObjects(); }

// ---------------------------------------------------------------- view modes, zoom and keys

void TForm1::ApplyCamera()
{
    if (D3DBase->Device)
        ModelView->ViewCamera->Apply(D3DBase->Device);
    // On Windows the button's or menu's own repaint repaints the form under
    // it; here the view must be asked to paint its next frame.
    D3DBase->update();
}

void TForm1::Zoom(bool in)
{
    const long double zoom = View.Zoom;
    View.Zoom = static_cast<float>(in ? zoom / 1.2L : zoom * 1.2L);
    ModelView->SetProjection();
    ApplyCamera();
}

void TForm1::SetViewMode(std::uint8_t mode)
{
    View.ViewMode = mode;
    ModelView->SetProjection();
    ModelView->SetViewForMode();
    ApplyCamera();
}

void TForm1::ZoomAt(bool in, QPoint mouse)
{
    const double before = View.Zoom;
    Zoom(in);
    if (View.ViewMode == vmPerspective || D3DBase->Width() <= 0)
        return;
    // The model point under the mouse stays under it.
    View.PanOffset = PanKeepingPoint(View.ViewMode, before, mouse.x(), mouse.y(), Geometry());
    FormPaint();
}

void TForm1::FitModel1Click()
{
    if (!ModelView->FitModel())
        return;
    ModelView->SetProjection();
    ApplyCamera();
    FormPaint();
}

void TForm1::SpeedButton1Click() { Zoom(true); }
void TForm1::SpeedButton2Click() { Zoom(false); }
void TForm1::SpeedButton3Click() { SetViewMode(vmSide); }
void TForm1::SpeedButton4Click() { SetViewMode(vmTop); }
void TForm1::SpeedButton5Click() { SetViewMode(vmFront); }
void TForm1::SpeedButton10Click() { SetViewMode(vmPerspective); }

void TForm1::FormKeyDown(int key)
{
    if (key == Qt::Key_Space) {
        D3DBase->SetFullscreen(!D3DBase->Fullscreen());
        // The switch resizes nothing while it runs; lay out and draw now.
        FormResize();
        return;
    }
    TD3DCamera& camera = *ModelView->ViewCamera;
    D3DXVECTOR3 eye = camera.Eye;
    constexpr float step = 0.3f;
    switch (key) {
    case Qt::Key_PageUp: eye.y += step; break;
    case Qt::Key_PageDown: eye.y -= step; break;
    case Qt::Key_Left: eye.x -= step; break;
    case Qt::Key_Up: eye.z += step; break;
    case Qt::Key_Right: eye.x += step; break;
    case Qt::Key_Down: eye.z -= step; break;
    default: return;
    }
    camera.SetView(eye, camera.LookAt, camera.Up);
    ApplyCamera();
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    FormKeyDown(event->key());
    QMainWindow::keyPressEvent(event);
}

// ---------------------------------------------------------------- picking and dragging

void TForm1::SetStatusText(const QString& text)
{
    Panel1->setText(text);
    // The panel is sized for a narrower font than the system's; it grows so
    // that the coordinates are never cut off.
    Panel1->resize(std::max(113, Panel1->sizeHint().width()), Panel1->height());
}

TViewGeometry TForm1::Geometry() const
{
    return {static_cast<double>(D3DBase->Width()), static_cast<double>(D3DBase->Height()), View.Zoom,
            View.PanOffset};
}

void TForm1::D3DBaseMouseDown(Qt::MouseButton, TShiftState shift, int x, int y)
{
    if (shift.Buttons & Qt::RightButton) {
        PanStart = {x, y};
        PanStartOffset = View.PanOffset;
    }
    if (shift.DoubleClick && View.ViewMode != vmPerspective) {
        for (const TSelection& hit : HitElements(Document->ModelData, View.ViewMode, x, y, Geometry())) {
            ShowElementDialog(hit);
            FormPaint();
        }
    }
    if (!(shift.Buttons & Qt::LeftButton) || shift.DoubleClick)
        return;
    if (View.ViewMode == vmPerspective) {
        DragStart = {x, y};
        TiltStart = View.TiltAngle;
        TurnStart = View.TurnAngle;
        return;
    }
    TSelection& selection = Document->Selection;
    selection = PickElement(Document->ModelData, View.ViewMode, x, y, Geometry());
    FormPaint();
    if (const Vector3d* position = SelectedPosition(Document->ModelData, selection)) {
        DragStart = {x, y};
        DragOrigin = *position;
    }
}

void TForm1::D3DBaseMouseMove(TShiftState shift, int x, int y)
{
    const TViewGeometry g = Geometry();
    if (View.ViewMode != vmPerspective)
        SetStatusText(QString::fromStdString(MouseStatusText(View.ViewMode, x, y, g)));
    if (g.Width <= 0)
        return;
    const double scale = g.Zoom / g.Width;  // metres per pixel
    if (shift.Buttons & Qt::RightButton) {
        View.PanOffset = PannedOffset(View.ViewMode, PanStartOffset, PanStart.x() - x, PanStart.y() - y, scale);
        FormPaint();
    }
    if (shift.Buttons & Qt::LeftButton) {
        const double dx = x - DragStart.x();
        const double dy = DragStart.y() - y;
        if (View.ViewMode == vmPerspective) {
            View.TurnAngle = static_cast<float>(-dx * 0.01 + TurnStart);
            View.TiltAngle = static_cast<float>(dy * 0.01 + TiltStart);
        } else if (Vector3d* p = SelectedPosition(Document->ModelData, Document->Selection)) {
            *p = DraggedPosition(View.ViewMode, DragOrigin, dx, dy, scale);
            MovedFlag = true;
            // Each step is a change: the view draws it, the model check follows.
            Document->NotifyChanged(TChange::Element(Document->Selection.Kind, Document->Selection.Index));
            return;
        }
        FormPaint();
    }
}

void TForm1::D3DBaseMouseUp(Qt::MouseButton, TShiftState, int, int)
{
    if (!MovedFlag)
        return;
    const TSelection& selection = Document->Selection;
    Document->AddUndo(MakeMoveRecord(selection.Kind, selection.Index, DragOrigin));
    MovedFlag = false;
    UpdateTitle();
}

// ---------------------------------------------------------------- element dialogs

void TForm1::CreateElementDialogs()
{
    Form2 = new TForm2(this);
    Form5 = new TForm5(this);
    Form6 = new TForm6(this);
    Form11 = new TForm11(this);
    Form7 = new TForm7(this);
    Form10 = new TForm10(this);
    Form10->MeshTriangles = [this] {
        const TD3DFile* frame = ModelView->ModelFrame.get();
        return frame ? FrameTreeTriangles(*frame) : std::vector<TTriangle>{};
    };
    Form4 = new TForm4(this);
    for (TDialogForm* dialog : std::initializer_list<TDialogForm*>{Form2, Form5, Form6, Form7, Form4, Form10, Form11})
        dialog->Document = Document;
}

int TForm1::ShowElementDialog(const TSelection& element)
{
    if (element.Kind == ekHook)
        return Modal().ShowModal(*Form11);
    if (element.Kind == ekWing) {
        Form3->ElementIndex = element.Index;
        return Modal().ShowModal(*Form3);
    }
    TElementForm* const dialogs[] = {nullptr, Form2, nullptr, Form4, Form5, Form6, Form7};
    if (element.Kind >= std::size(dialogs) || !dialogs[element.Kind])
        return QDialog::Rejected;
    dialogs[element.Kind]->ElementIndex = element.Index;
    return Modal().ShowModal(*dialogs[element.Kind]);
}

void TForm1::CreateWingDialogs()
{
    Form3 = new TForm3(this);
    Form12 = new TForm12(*Form3, Form3);
    Form3->Form12 = Form12;
    Form3->Document = Document;
}

// ---------------------------------------------------------------- inserting and deleting

void TForm1::InsertElement(int kind)
{
    if (const std::optional<TSelection> inserted = Document->BeginInsert(kind))
        Document->EndInsert(*inserted, ShowElementDialog(*inserted) == QDialog::Accepted);
}

void TForm1::Newwingelement1Click() { InsertElement(ekWing); }
void TForm1::NewDragelement1Click() { InsertElement(ekDragElement); }
void TForm1::NewDragpoint1Click() { InsertElement(ekCollisionPoint); }
void TForm1::NewWheel1Click() { InsertElement(ekWheel); }
void TForm1::NewMotor1Click() { InsertElement(ekMotor); }

void TForm1::Delete1Click() { Document->DeleteSelected(); }
