// The main window's start state, its document commands through the scripted
// modal seam, and the undo controls. The device is the recording fake; the
// host control is still an OpenGL widget, so these run on a (virtual) display.
#include "about_box.h"
#include "application.h"
#include "d3d_base.h"
#include "edit_polar_dialog.h"
#include "fake_d3d9.h"
#include "main_data_dialog.h"
#include "main_window.h"
#include "polar_plot.h"
#include "readme_editor.h"
#include "wing_dialog.h"
#include "scripted_modal.h"
#include "main_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cmath>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#ifndef KESTRIX_SAMPLES_X
#error "KESTRIX_SAMPLES_X must name the folder of the sample .x files"
#endif

namespace {

using namespace kestrix_test;

// A scripted showing of a dialog: it fills itself as on screen, gets the
// texts typed into its edits, and is closed with Ok or Cancel.
TScriptedModal::FormScript Answer(bool ok, std::vector<std::pair<int, QString>> texts = {})
{
    return [ok, texts](QDialog& form) {
        form.show();
        for (const auto& [n, text] : texts)
            form.findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(n))->setText(text);
        form.findChild<QPushButton*>(ok ? QStringLiteral("OkBtn") : QStringLiteral("CancelBtn"))->click();
        return form.result();
    };
}

TEST_F(MainWindowTest, StartsWithDefaultsAndUndoDisabled)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kestrix Model Parameter Editor"));
    EXPECT_FALSE(window->SpeedButton11->isEnabled());
    EXPECT_FALSE(window->Undo1->isEnabled());
    EXPECT_EQ(window->Undo1->text(), QStringLiteral("&Undo"));
    EXPECT_FALSE(window->Device1->isVisible());
    EXPECT_EQ(ModelData.Mass, 1.0);
    EXPECT_EQ(ModelData.Ixx, 0.001666666666666666);
    EXPECT_EQ(ModelData.GroundHeight, 0.1);
    EXPECT_EQ(ModelData.WingCount, 0);
    EXPECT_FALSE(ModelData.Hook.Present);
    EXPECT_EQ(window->View.ViewMode, 1);
    EXPECT_EQ(window->View.Zoom, 2.0f);
    EXPECT_EQ(window->View.TiltAngle, -0.31415927f);
    EXPECT_EQ(window->View.TurnAngle, 2.0420353f);
    EXPECT_TRUE(window->Document->DocumentPath.empty());
    EXPECT_EQ(window->Document->Selection.Kind, 0);
    // Device objects exist once the device does.
    EXPECT_NE(window->ModelView->ViewScene, nullptr);
    EXPECT_EQ(window->ModelView->ViewScene->Camera, window->ModelView->ViewCamera.get());
}

TEST_F(MainWindowTest, TheApplicationHasItsIcon)
{
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/kestrix.png")));
}

TEST_F(MainWindowTest, ALoadSaysSoOnceAllItsStepsTogetherPassHalfASecond)
{
    using namespace std::chrono_literals;
    const struct {
        int steps;
        std::chrono::milliseconds each;
        bool told;
    } cases[] = {{4, 200ms, true}, {1, 150ms, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.steps) + " steps");
        window->Document->DocumentPath = folder.filePath(QStringLiteral("big.x")).toStdString();
        window->Panel1->setText(QStringLiteral("x = 1.000 , z = 2.000"));
        window->Document->Loading = true;
        window->BeginLoadFeedback();
        for (int i = 0; i < c.steps; ++i)
            window->RunWhileResponsive([&] { std::this_thread::sleep_for(c.each); });
        EXPECT_EQ(window->Panel1->text(),
                  c.told ? QStringLiteral("Loading big.x ...") : QStringLiteral("x = 1.000 , z = 2.000"));
        window->Document->Loading = false;
        window->EndLoadFeedback();
        EXPECT_EQ(window->Panel1->text(), QStringLiteral("x = 1.000 , z = 2.000"));
    }
}

TEST_F(MainWindowTest, ToolbarButtonsSitWhereTheFormPutsThem)
{
    const std::pair<QToolButton*, int> buttons[] = {
        {window->SpeedButton6, 0},   {window->SpeedButton7, 25},  {window->SpeedButton8, 50},
        {window->SpeedButton11, 80}, {window->SpeedButton1, 110}, {window->SpeedButton2, 135},
        {window->SpeedButton3, 160}, {window->SpeedButton4, 185}, {window->SpeedButton5, 210},
        {window->SpeedButton10, 235}, {window->SpeedButton9, 265},
    };
    for (const auto& [button, x] : buttons) {
        EXPECT_EQ(button->geometry(), QRect(x, 0, 25, 25)) << x;
    }
    EXPECT_EQ(window->SpeedButton6->toolTip(), QStringLiteral("New parameter file"));
    EXPECT_EQ(window->SpeedButton8->toolTip(), QStringLiteral("Save to parameter file"));
    EXPECT_EQ(window->SpeedButton10->text(), QStringLiteral("3D"));
    EXPECT_EQ(window->D3DBase->y(), 26);
}

// The main data are reached from the Edit menu too, and a window too narrow
// for the toolbar shows the buttons it cuts off in an overflow menu.
TEST_F(MainWindowTest, MainDataStayReachableInANarrowWindow)
{
    window->show();
    QApplication::processEvents();
    EXPECT_FALSE(window->ToolbarOverflow->isVisible());
    modal.Forms.push_back([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
    window->MainData1->trigger();
    EXPECT_EQ(modal.FormsShown, QStringList{QStringLiteral("Form10")});

    window->resize(200, 400);
    QApplication::processEvents();
    ASSERT_LT(window->centralWidget()->width(), 265 + 25);
    EXPECT_FALSE(window->SpeedButton9->isVisible());
    ASSERT_TRUE(window->ToolbarOverflow->isVisible());
    EXPECT_LE(window->ToolbarOverflow->geometry().right(), window->centralWidget()->width() - 1);
    for (const QToolButton* b : {window->SpeedButton6, window->SpeedButton10, window->SpeedButton9})
        EXPECT_FALSE(b->isVisible() && b->geometry().intersects(window->ToolbarOverflow->geometry()));
    emit window->ToolbarOverflow->menu()->aboutToShow();
    QAction* mainData = nullptr;
    for (QAction* a : window->ToolbarOverflow->menu()->actions())
        if (a->text() == window->SpeedButton9->toolTip())
            mainData = a;
    ASSERT_NE(mainData, nullptr);
    modal.Forms.push_back([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
    mainData->trigger();
    EXPECT_EQ(modal.FormsShown, (QStringList{QStringLiteral("Form10"), QStringLiteral("Form10")}));

    window->resize(800, 600);
    QApplication::processEvents();
    EXPECT_TRUE(window->SpeedButton9->isVisible());
    EXPECT_FALSE(window->ToolbarOverflow->isVisible());
}

TEST_F(MainWindowTest, OpenDialogStartsInTheExecutablesFolderAndOffersMeshes)
{
    modal.OpenFiles.push_back(QString());
    window->Open1Click();
    ASSERT_EQ(modal.OpenDialogs.size(), 1u);
    EXPECT_EQ(modal.OpenDialogs[0].InitialDir, QCoreApplication::applicationDirPath());
    EXPECT_TRUE(modal.OpenDialogs[0].Filter.contains(QStringLiteral("*.x")));
    EXPECT_EQ(modal.OpenDialogs[0].DefaultExt, QStringLiteral("x"));
}

TEST_F(MainWindowTest, OpenReadsTheParameterFileBesideTheMeshAndSaveKeepsOneBackup)
{
    const QString mesh = Mesh(QStringLiteral("plane.x"));
    const QString par = folder.filePath(QStringLiteral("plane.par"));
    WriteBytes(par, SmallPar);
    modal.OpenFiles.push_back(mesh);
    window->Open1Click();
    EXPECT_TRUE(modal.Errors.isEmpty()) << modal.Errors.join('\n').toStdString();
    EXPECT_EQ(window->Document->DocumentPath, par.toStdString());
    EXPECT_EQ(ModelData.Mass, 2.5);
    EXPECT_EQ(ModelData.DragCount, 2);
    EXPECT_NE(window->ModelView->ModelFrame->FirstChild, nullptr);  // the cube's frame

    window->Save1Click();
    const QString bak = folder.filePath(QStringLiteral("plane.bak"));
    EXPECT_EQ(ReadBytes(bak), SmallPar);
    const std::string firstSave = ReadBytes(par);
    EXPECT_NE(firstSave.find("VERSION 1.0\r\n"), std::string::npos);

    ModelData.Mass = 4;
    window->Save1Click();
    EXPECT_EQ(ReadBytes(bak), SmallPar);  // the first backup stays
    EXPECT_NE(ReadBytes(par).find("4                             //Masse"), std::string::npos);
    EXPECT_TRUE(modal.SaveDialogs.empty());
}

TEST_F(MainWindowTest, OpenWithoutParameterFileKeepsInfoAndVMixers)
{
    ModelData.Info = {"", "kept"};
    ModelData.VMixerCount = 1;
    ModelData.WingCount = 2;
    ModelData.Mass = 7;
    modal.SaveChanges.push_back(TSaveChoice::Discard);
    modal.OpenFiles.push_back(Mesh(QStringLiteral("bare.x")));
    window->Open1Click();
    EXPECT_TRUE(modal.Errors.isEmpty());
    EXPECT_EQ(ModelData.Mass, 1.0);
    EXPECT_EQ(ModelData.Ixx, 0.2);
    EXPECT_EQ(ModelData.GroundHeight, 0.2);
    EXPECT_EQ(ModelData.WingCount, 0);
    EXPECT_EQ(ModelData.Info.size(), 2u);
    EXPECT_EQ(ModelData.VMixerCount, 1);
    EXPECT_EQ(window->Document->DocumentPath, folder.filePath(QStringLiteral("bare.par")).toStdString());
}

TEST_F(MainWindowTest, ParameterFileStartingWithOneOrZeroIsLeftUnread)
{
    for (const char* first : {"1", "0"}) {
        const QString mesh = Mesh(QStringLiteral("old%1.x").arg(first));
        WriteBytes(folder.filePath(QStringLiteral("old%1.par").arg(first)), std::string(first) + "\r\nMAIN 5 1 1 1 0 0 0 0 1\r\n");
        ModelData.Mass = 9;
        modal.SaveChanges.push_back(TSaveChoice::Discard);
        modal.OpenFiles.push_back(mesh);
        window->Open1Click();
        EXPECT_TRUE(modal.Errors.isEmpty()) << first;
        EXPECT_EQ(ModelData.Mass, 1.0) << first;  // Open's reset, nothing read
    }
}

TEST_F(MainWindowTest, ParameterFileProblemsAreShownInErrorBoxes)
{
    const QString mesh = Mesh(QStringLiteral("bad.x"));
    WriteBytes(folder.filePath(QStringLiteral("bad.par")), "MOTOR 0 0 0 1 0 0 0.2 0.1 2 0.02 CW\r\n");
    modal.OpenFiles.push_back(mesh);
    window->Open1Click();
    ASSERT_EQ(modal.Errors.size(), 2);
    EXPECT_EQ(modal.Errors[0], QStringLiteral("Error in file bad.par on line 1 :\nBad version information."));
    EXPECT_EQ(modal.Errors[1],
              QStringLiteral("Error in file bad.par\nSyntax error on line 1. LEFT or RIGHT expected.\n"
                             "Initializing with default values."));
    EXPECT_EQ(ModelData.MotorCount, 0);
}

TEST_F(MainWindowTest, NewDoesNotReadTheParameterFileAndSaveReplacesIt)
{
    const QString mesh = Mesh(QStringLiteral("glider.x"));
    const QString par = folder.filePath(QStringLiteral("glider.par"));
    WriteBytes(par, SmallPar);
    modal.OpenFiles.push_back(mesh);
    window->New1Click();
    EXPECT_EQ(ModelData.DragCount, 0);
    EXPECT_EQ(ModelData.Mass, 1.0);
    EXPECT_EQ(window->Document->DocumentPath, mesh.toStdString());
    modal.YesNo.push_back(true);
    window->Save1Click();
    EXPECT_EQ(modal.Questions, QStringList{QStringLiteral("glider.par exists and was not read. Replace it?")});
    EXPECT_EQ(ReadBytes(folder.filePath(QStringLiteral("glider.bak"))), SmallPar);
    EXPECT_EQ(ReadBytes(par).find("DRAG"), std::string::npos);
}

TEST_F(MainWindowTest, SaveWithoutDocumentAsksForAName)
{
    modal.SaveFiles.push_back(QString());
    window->Save1Click();
    EXPECT_EQ(modal.SaveDialogs.size(), 1u);
    EXPECT_TRUE(window->Document->DocumentPath.empty());
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());

    modal.SaveFiles.push_back(folder.filePath(QStringLiteral("model.txt")));
    window->Save1Click();
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("model.par"))));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("model.txt"))));
    EXPECT_EQ(window->Document->DocumentPath, folder.filePath(QStringLiteral("model.par")).toStdString());
}

TEST_F(MainWindowTest, CancelledOpenOnlyClearsTheSelection)
{
    ModelData.Mass = 3;
    window->Document->Selection = {ekWheel, 0};
    modal.SaveChanges.push_back(TSaveChoice::Discard);
    modal.OpenFiles.push_back(QString());
    window->Open1Click();
    EXPECT_EQ(window->Document->Selection.Kind, 0);
    EXPECT_EQ(ModelData.Mass, 3);
    EXPECT_TRUE(window->Document->DocumentPath.empty());
}

TEST_F(MainWindowTest, SaveIntoReadOnlyFolderIsReportedAndKeepsTheOldFile)
{
    const QString par = folder.filePath(QStringLiteral("locked.par"));
    WriteBytes(par, SmallPar);
    window->Document->DocumentPath = par.toStdString();
    window->Document->ReadParPath = par.toStdString();
    ::chmod(folder.path().toLocal8Bit().constData(), 0555);
    // Root ignores folder permissions; act as an ordinary user for the write.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::seteuid(65534), 0);
    }
    window->Save1Click();
    if (root) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    ::chmod(folder.path().toLocal8Bit().constData(), 0755);
    ASSERT_EQ(modal.Errors.size(), 1);
    EXPECT_TRUE(modal.Errors[0].startsWith(QStringLiteral("Error: Could not write file ") + par))
        << modal.Errors[0].toStdString();
    EXPECT_TRUE(modal.Errors[0].contains(QStringLiteral("Permission denied")));
    EXPECT_EQ(ReadBytes(par), SmallPar);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("locked.par")});
}

TEST_F(MainWindowTest, UndoControlsFollowTheHistory)
{
    ModelData.DragCount = 1;
    ModelData.DragElements[0].Position = {1, 0, 0};
    window->Document->AddUndo(MakeMoveRecord(ekDragElement, 0, ModelData.DragElements[0].Position));
    EXPECT_TRUE(window->SpeedButton11->isEnabled());
    EXPECT_TRUE(window->Undo1->isEnabled());
    ModelData.DragElements[0].Position = {2, 0, 0};
    window->Undo1->trigger();
    EXPECT_EQ(ModelData.DragElements[0].Position.x, 1);
    EXPECT_FALSE(window->SpeedButton11->isEnabled());
    EXPECT_FALSE(window->Undo1->isEnabled());
}

TEST_F(MainWindowTest, OpenClearsTheHistory)
{
    window->Document->AddUndo(MakeInsertRecord(ekWing));
    modal.OpenFiles.push_back(Mesh(QStringLiteral("fresh.x")));
    window->Open1Click();
    EXPECT_TRUE(window->Document->UndoHistory.Empty());
    EXPECT_FALSE(window->Undo1->isEnabled());
}

TEST_F(MainWindowTest, RestoreSetsTheLightStatesAndSamplersInOrder)
{
    fake.clearCalls();
    window->D3DBaseInvalidateDeviceObjects();
    window->D3DBaseRestoreDeviceObjects();
    const auto states = fake.callTexts({"SetRenderState", "SetSamplerState", "LightEnable"});
    const std::vector<std::string> expected = {
        "LightEnable(0, 1)",
        "SetRenderState(7, 1)",    // ZENABLE, TRUE
        "SetRenderState(22, 3)",   // CULLMODE, CCW
        "SetRenderState(29, 1)",   // SPECULARENABLE
        "SetRenderState(27, 1)",   // ALPHABLENDENABLE
        "SetRenderState(19, 5)",   // SRCBLEND, SRCALPHA
        "SetRenderState(20, 6)",   // DESTBLEND, INVSRCALPHA
        "SetSamplerState(0, 7, 2)", "SetSamplerState(1, 7, 2)", "SetSamplerState(0, 5, 2)",
        "SetSamplerState(1, 5, 2)", "SetSamplerState(0, 6, 2)", "SetSamplerState(1, 6, 2)",
    };
    EXPECT_EQ(states, expected);
    const FakeCall* light = nullptr;
    for (const FakeCall& call : fake.calls())
        if (call.method == "SetLight")
            light = &call;
    ASSERT_NE(light, nullptr);
    ASSERT_TRUE(light->light.has_value());
    EXPECT_EQ(light->light->Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(light->light->Diffuse.r, 0.8f);
    EXPECT_FLOAT_EQ(light->light->Specular.g, 0.6f);
    EXPECT_FLOAT_EQ(light->light->Ambient.b, 0.6f);
    EXPECT_FLOAT_EQ(light->light->Direction.x, 0.7071f);
    EXPECT_FLOAT_EQ(light->light->Direction.y, -0.7071f);
    EXPECT_FLOAT_EQ(light->light->Range, 100000.0f);
    EXPECT_FLOAT_EQ(light->light->Attenuation0, 1.0f);
}

TEST_F(MainWindowTest, ProjectionSurvivesAViewWithoutWidth)
{
    window->D3DBase->setGeometry(0, 26, 0, 300);
    for (std::uint8_t mode : {std::uint8_t(1), std::uint8_t(4)}) {
        window->View.ViewMode = mode;
        window->ModelView->SetProjection();
        const D3DXMATRIX& p = window->ModelView->ViewCamera->ProjectionMatrix;
        for (float v : {p._11, p._22, p._33, p._43})
            EXPECT_TRUE(std::isfinite(v)) << int(mode);
    }
}

TEST_F(MainWindowTest, AnExceptionLeavingAHandlerIsShownAndTheProgramGoesOn)
{
    QTimer::singleShot(0, [] { throw std::runtime_error("Something failed.\r\nDetails."); });
    QApplication::processEvents();
    ASSERT_EQ(modal.Errors.size(), 1);
    EXPECT_EQ(modal.Errors[0], QStringLiteral("Something failed.\nDetails."));
    EXPECT_TRUE(window->Open1->isEnabled());
}

TEST_F(MainWindowTest, ZoomingFiveTimesAndBack)
{
    for (int i = 0; i < 5; ++i)
        window->SpeedButton1->click();
    EXPECT_NEAR(window->View.Zoom, 0.8038, 1e-4);
    for (int i = 0; i < 5; ++i)
        window->SpeedButton2->click();
    EXPECT_FLOAT_EQ(window->View.Zoom, 2.0f);
}

TEST_F(MainWindowTest, ViewModesSetCameraAndProjectionAndKeepThePan)
{
    window->View.PanOffset = {0.5, 0, 0};
    struct Case {
        QToolButton* button;
        int mode;
        D3DXVECTOR3 eye;
        bool perspective;
    };
    const Case cases[] = {
        {window->SpeedButton4, 2, {0, 10, 0}, false},
        {window->SpeedButton5, 3, {0, 0, -10}, false},
        {window->SpeedButton10, 4, {-10, 0, 0}, true},
        {window->SpeedButton3, 1, {-10, 0, 0}, false},
    };
    for (const Case& c : cases) {
        fake.clearCalls();
        c.button->click();
        EXPECT_EQ(window->View.ViewMode, c.mode);
        const TD3DCamera& camera = *window->ModelView->ViewCamera;
        EXPECT_EQ(camera.Eye.x, c.eye.x) << c.mode;
        EXPECT_EQ(camera.Eye.y, c.eye.y) << c.mode;
        EXPECT_EQ(camera.Eye.z, c.eye.z) << c.mode;
        // A perspective projection divides by depth (_34 = 1), an orthographic one does not.
        EXPECT_EQ(camera.ProjectionMatrix._34, c.perspective ? 1.0f : 0.0f) << c.mode;
        EXPECT_EQ(fake.callTexts({"SetTransform"}).size(), 2u) << c.mode;  // view and projection applied
        EXPECT_EQ(window->View.PanOffset.x, 0.5);
    }
    // Zooming in the perspective view narrows the perspective projection.
    window->SpeedButton10->click();
    const float before = window->ModelView->ViewCamera->ProjectionMatrix._11;
    window->SpeedButton1->click();
    EXPECT_GT(window->ModelView->ViewCamera->ProjectionMatrix._11, before);
    EXPECT_EQ(window->ModelView->ViewCamera->ProjectionMatrix._34, 1.0f);
}

TEST_F(MainWindowTest, CameraKeysMoveTheEye)
{
    const std::pair<int, D3DXVECTOR3> keys[] = {
        {Qt::Key_PageUp, {0, 0.3f, 0}}, {Qt::Key_PageDown, {0, -0.3f, 0}}, {Qt::Key_Left, {-0.3f, 0, 0}},
        {Qt::Key_Up, {0, 0, 0.3f}},     {Qt::Key_Right, {0.3f, 0, 0}},     {Qt::Key_Down, {0, 0, -0.3f}},
    };
    for (const auto& [key, move] : keys) {
        window->SpeedButton3->click();  // back to the side view's eye
        const D3DXVECTOR3 lookAt = window->ModelView->ViewCamera->LookAt;
        window->FormKeyDown(key);
        const D3DXVECTOR3& eye = window->ModelView->ViewCamera->Eye;
        EXPECT_FLOAT_EQ(eye.x, -10 + move.x) << key;
        EXPECT_FLOAT_EQ(eye.y, move.y) << key;
        EXPECT_FLOAT_EQ(eye.z, move.z) << key;
        EXPECT_EQ(window->ModelView->ViewCamera->LookAt.x, lookAt.x);
    }
    const D3DXVECTOR3 eye = window->ModelView->ViewCamera->Eye;
    window->FormKeyDown(Qt::Key_A);  // other keys do nothing
    EXPECT_EQ(window->ModelView->ViewCamera->Eye.z, eye.z);
}

class MouseTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        window->D3DBase->setGeometry(0, 26, 800, 600);  // 400 pixels per metre at zoom 2
        ModelData.DragCount = 1;
        ModelData.DragElements[0].Position = {0, 0, 0};
    }
    void Press(Qt::MouseButtons buttons, int x, int y, bool doubleClick = false)
    {
        window->D3DBaseMouseDown(Qt::LeftButton, TShiftState{buttons, {}, doubleClick}, x, y);
    }
    void Move(Qt::MouseButtons buttons, int x, int y) { window->D3DBaseMouseMove(TShiftState{buttons, {}, false}, x, y); }
    void Release(int x, int y) { window->D3DBaseMouseUp(Qt::LeftButton, TShiftState{}, x, y); }
};

TEST_F(MouseTest, DraggingMovesTheShownCoordinatesAndIsUndoable)
{
    struct Case {
        int mode;
        QPoint start, end;
        Vector3d moved;
    };
    // Side: 100 pixels right is +0.25 in x. Top: up is +x. Front: right is -y.
    const Case cases[] = {
        {1, {400, 300}, {500, 300}, {0.25, 0, 0}},
        {1, {400, 300}, {400, 340}, {0, 0, 0.1}},
        {2, {400, 300}, {400, 260}, {0.1, 0, 0}},
        {2, {400, 300}, {440, 300}, {0, 0.1, 0}},
        {3, {400, 300}, {500, 300}, {0, -0.25, 0}},
    };
    for (const Case& c : cases) {
        window->View.ViewMode = static_cast<std::uint8_t>(c.mode);
        ModelData.DragElements[0].Position = {0, 0, 0};
        Press(Qt::LeftButton, c.start.x(), c.start.y());
        ASSERT_EQ(window->Document->Selection.Kind, ekDragElement) << c.mode;
        Move(Qt::LeftButton, c.end.x(), c.end.y());
        Release(c.end.x(), c.end.y());
        const Vector3d& p = ModelData.DragElements[0].Position;
        EXPECT_NEAR(p.x, c.moved.x, 1e-12) << c.mode;
        EXPECT_NEAR(p.y, c.moved.y, 1e-12) << c.mode;
        EXPECT_NEAR(p.z, c.moved.z, 1e-12) << c.mode;
        EXPECT_TRUE(window->Undo1->isEnabled());
        window->UndoFunction();
        EXPECT_EQ(ModelData.DragElements[0].Position, (Vector3d{0, 0, 0})) << c.mode;
        EXPECT_FALSE(window->Undo1->isEnabled());
    }
}

TEST_F(MouseTest, ClickOnEmptySpaceClearsTheSelectionAndMovesNothing)
{
    window->Document->Selection = {ekDragElement, 0};
    Press(Qt::LeftButton, 100, 100);
    EXPECT_EQ(window->Document->Selection.Kind, 0);
    Move(Qt::LeftButton, 150, 150);
    Release(150, 150);
    EXPECT_EQ(ModelData.DragElements[0].Position, (Vector3d{0, 0, 0}));
    EXPECT_TRUE(window->Document->UndoHistory.Empty());
}

TEST_F(MouseTest, ClickWithoutMovingRecordsNothing)
{
    Press(Qt::LeftButton, 400, 300);
    Release(400, 300);
    EXPECT_EQ(window->Document->Selection.Kind, ekDragElement);
    EXPECT_TRUE(window->Document->UndoHistory.Empty());
}

TEST_F(MouseTest, HoverShowsTheModelCoordinatesUnderThePointerAndDrawsNothing)
{
    fake.clearCalls();
    Move(Qt::NoButton, 400, 300);
    EXPECT_EQ(window->Panel1->text(), QStringLiteral("x = 0.000 , z = 0.000"));
    window->View.ViewMode = 2;
    Move(Qt::NoButton, 500, 200);
    EXPECT_EQ(window->Panel1->text(), QStringLiteral("y = 0.250 , x = 0.250"));
    window->View.ViewMode = 4;
    Move(Qt::NoButton, 0, 0);
    EXPECT_EQ(window->Panel1->text(), QStringLiteral("y = 0.250 , x = 0.250"));
    EXPECT_EQ(fake.callTexts({"Clear", "BeginScene", "StretchRect", "Present"}), std::vector<std::string>{});
}

TEST_F(MouseTest, PanStepsKeepNoPictureAndDragStepsPutTheKeptOneBack)
{
    modal.SaveChanges.push_back(TSaveChoice::Discard);  // the element the fixture placed
    modal.OpenFiles.push_back(Mesh(QStringLiteral("cube.x")));
    window->New1Click();
    ModelData.DragCount = 1;
    ModelData.DragElements[0].Position = {0, 0, 0};
    const auto copies = [this] { return fake.callTexts({"StretchRect"}).size(); };
    const std::uint64_t draws = window->ModelView->MeshDraws();
    fake.clearCalls();
    // Each pan step has a camera of its own: drawn whole, nothing copied.
    window->D3DBaseMouseDown(Qt::RightButton, TShiftState{Qt::RightButton, {}, false}, 400, 300);
    for (int i = 1; i <= 3; ++i)
        Move(Qt::RightButton, 400 + 10 * i, 300);
    EXPECT_EQ(window->ModelView->MeshDraws(), draws + 3);
    EXPECT_EQ(copies(), 0u);
    // The click that selects repeats the last camera: its picture is kept
    // (colour and depth), and every drag step puts it back.
    Press(Qt::LeftButton, 430, 300);
    ASSERT_EQ(window->Document->Selection.Kind, ekDragElement);
    EXPECT_EQ(window->ModelView->MeshDraws(), draws + 4);
    EXPECT_EQ(copies(), 2u);
    for (int i = 1; i <= 3; ++i)
        Move(Qt::LeftButton, 430 + 10 * i, 300);
    EXPECT_EQ(window->ModelView->MeshDraws(), draws + 4);
    EXPECT_EQ(copies(), 8u);
    EXPECT_DOUBLE_EQ(ModelData.DragElements[0].Position.x, 0.075);
}

TEST_F(MouseTest, RightDragPansSoTheModelFollowsTheMouse)
{
    Press(Qt::RightButton, 400, 300);
    Move(Qt::RightButton, 300, 260);
    EXPECT_DOUBLE_EQ(window->View.PanOffset.z, 0.25);
    EXPECT_DOUBLE_EQ(window->View.PanOffset.y, 0.1);
    // The element now lies under the mouse.
    Press(Qt::LeftButton, 300, 260);
    EXPECT_EQ(window->Document->Selection.Kind, ekDragElement);
    EXPECT_TRUE(window->Document->UndoHistory.Empty());
}

TEST_F(MouseTest, PerspectiveLeftDragTurnsAndNeverSelects)
{
    window->View.ViewMode = 4;
    const float tilt = window->View.TiltAngle;
    const float turn = window->View.TurnAngle;
    Press(Qt::LeftButton, 400, 300);
    EXPECT_EQ(window->Document->Selection.Kind, 0);
    Move(Qt::LeftButton, 390, 320);
    EXPECT_FLOAT_EQ(window->View.TurnAngle, turn + 0.1f);
    EXPECT_FLOAT_EQ(window->View.TiltAngle, tilt - 0.2f);
    Release(390, 320);
    EXPECT_TRUE(window->Document->UndoHistory.Empty());
    EXPECT_EQ(ModelData.DragElements[0].Position, (Vector3d{0, 0, 0}));
}

TEST_F(MainWindowTest, InsertingAWingCreatesItsPolarAndIsOneUndoStep)
{
    ASSERT_EQ(ModelData.PolarCount, 0);
    modal.Forms.push_back([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
    window->Newwingelement1Click();
    EXPECT_EQ(modal.FormsShown, QStringList{QStringLiteral("Form3")});
    ASSERT_EQ(ModelData.WingCount, 1);
    EXPECT_EQ(ModelData.PolarCount, 1);
    EXPECT_EQ(ModelData.Polars[0].RowCount, 20);
    const Wing& w = ModelData.Wings[0];
    EXPECT_EQ(w.PolarNumber, 1);
    EXPECT_EQ(w.Span, 0.5);
    EXPECT_EQ(w.ElementCount, 3);
    EXPECT_TRUE(w.AutoElements);
    EXPECT_EQ(w.ChordDirection, w.XDirection);
    EXPECT_EQ(window->Document->Selection.Kind, ekWing);
    EXPECT_EQ(window->Document->Selection.Index, 0);
    ASSERT_EQ(window->Document->UndoHistory.Count(), 1u);
    EXPECT_EQ(window->Document->UndoHistory.Last().Action, UndoInsert);
    window->UndoFunction();
    EXPECT_EQ(ModelData.WingCount, 0);
    EXPECT_EQ(window->Document->Selection.Kind, 0);
}

TEST_F(MainWindowTest, InsertedElementsGetTheirDefaults)
{
    // An earlier edit stays undoable after the insert is taken back.
    ModelData.WheelCount = 1;
    ModelData.Wheels[0].Damping = 5;
    window->Document->AddUndo(MakeEditRecord(ModelData, ekWheel, 0));
    ModelData.Wheels[0].Damping = 6;

    // Every new element's dialog is cancelled: the element keeps its defaults.
    for (int i = 0; i < 4; ++i)
        modal.Forms.push_back(Answer(false));
    window->NewDragelement1Click();
    window->NewDragpoint1Click();
    window->NewWheel1Click();
    window->NewMotor1Click();
    const DragElement& d = ModelData.DragElements[0];
    EXPECT_EQ(d.ReferenceArea, 0.01);
    EXPECT_EQ(d.DragCoefficient, 1.2);
    EXPECT_EQ(d.Position, (Vector3d{0, 0, 0}));
    const CollisionPoint& c = ModelData.CollisionPoints[0];
    EXPECT_EQ(c.Damping, 30.0);
    EXPECT_EQ(c.SpringConstant, 1000.0);
    const Wheel& wheel = ModelData.Wheels[1];
    EXPECT_EQ(wheel.Axis, (Vector3d{0, 1, 0}));
    EXPECT_EQ(wheel.FrictionAcross, 1.2);
    const Motor& m = ModelData.Motors[0];
    EXPECT_EQ(m.MotorType, mtElectro);
    EXPECT_EQ(m.Channel, 4);
    EXPECT_TRUE(m.RightHanded);
    EXPECT_EQ(m.FrictionConstant, 150000.0);
    EXPECT_EQ(window->Document->Selection.Kind, ekMotor);
    EXPECT_EQ(modal.FormsShown, (QStringList{QStringLiteral("Form5"), QStringLiteral("Form6"),
                                             QStringLiteral("Form7"), QStringLiteral("Form2")}));

    for (int i = 0; i < 4; ++i)
        window->UndoFunction();
    EXPECT_EQ(ModelData.DragCount + ModelData.PointCount + ModelData.MotorCount, 0);
    EXPECT_EQ(ModelData.WheelCount, 1);
    window->UndoFunction();
    EXPECT_EQ(ModelData.Wheels[0].Damping, 5);
}

TEST_F(MainWindowTest, InsertIntoAFullListIsRefused)
{
    ModelData.MotorCount = MaxMotors;
    window->NewMotor1Click();
    EXPECT_EQ(ModelData.MotorCount, MaxMotors);
    ASSERT_EQ(modal.Errors.size(), 1);
    EXPECT_TRUE(modal.Errors[0].contains(QStringLiteral("6 motors")));
    EXPECT_TRUE(window->Document->UndoHistory.Empty());
}

TEST_F(MainWindowTest, DeleteAndUndo)
{
    ModelData.WheelCount = 3;
    for (int i = 0; i < 3; ++i)
        ModelData.Wheels[i].Damping = i + 1;
    window->Document->Selection = {ekWheel, 0};
    window->Delete1Click();
    ASSERT_EQ(ModelData.WheelCount, 2);
    EXPECT_EQ(ModelData.Wheels[0].Damping, 2);
    EXPECT_EQ(window->Document->Selection.Kind, 0);
    EXPECT_TRUE(window->Undo1->isEnabled());
    window->UndoFunction();
    ASSERT_EQ(ModelData.WheelCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ModelData.Wheels[i].Damping, i + 1);

    ModelData.Hook = {true, {0.1, 0, 0.05}};
    window->Document->Selection = {ekHook, 0};
    window->Delete1Click();
    EXPECT_FALSE(ModelData.Hook.Present);
    window->UndoFunction();
    EXPECT_TRUE(ModelData.Hook.Present);
    EXPECT_EQ(ModelData.Hook.Position, (Vector3d{0.1, 0, 0.05}));

    window->Document->Selection = {0, 0};
    window->Delete1Click();
    EXPECT_TRUE(window->Document->UndoHistory.Empty());
}

TEST_F(MouseTest, DoubleClickOnOverlappingMarkersOpensEachDialogInTurn)
{
    ModelData.WheelCount = 1;
    ModelData.Wheels[0] = {};
    ModelData.Hook = {true, {0, 0, 0}};
    modal.Forms.push_back(Answer(true, {{4, QStringLiteral("0.02")}}));
    modal.Forms.push_back(Answer(false, {{1, QStringLiteral("9")}}));
    modal.Forms.push_back(Answer(true, {{3, QStringLiteral("-0.05")}}));
    Press(Qt::LeftButton, 400, 300);
    Press(Qt::LeftButton, 400, 300, true);
    EXPECT_EQ(modal.FormsShown, (QStringList{QStringLiteral("Form5"), QStringLiteral("Form7"),
                                             QStringLiteral("Form11")}));
    EXPECT_EQ(ModelData.DragElements[0].ReferenceArea, 0.02);
    EXPECT_EQ(ModelData.Wheels[0].Position.x, 0);
    EXPECT_EQ(ModelData.Hook.Position.z, -0.05);
    // Only the drag element's Ok is undoable; the hook's position is not.
    ASSERT_EQ(window->Document->UndoHistory.Count(), 1u);
    EXPECT_EQ(window->Document->UndoHistory.Last().Kind, ekDragElement);
    window->UndoFunction();
    EXPECT_NE(ModelData.DragElements[0].ReferenceArea, 0.02);
    EXPECT_EQ(ModelData.Hook.Position.z, -0.05);
    EXPECT_TRUE(modal.Errors.isEmpty());
}

TEST_F(MouseTest, MainDataButtonSwitchesTheHookOnWhereItWas)
{
    ModelData.DragCount = 0;
    ModelData.Hook = {false, {0, 0, 0}};
    modal.Forms.push_back([](QDialog& form) {
        form.show();
        dynamic_cast<TForm10&>(form).CheckBox1->setChecked(true);
        dynamic_cast<TForm10&>(form).OkBtn->click();
        return form.result();
    });
    window->SpeedButton9->click();
    EXPECT_EQ(modal.FormsShown, QStringList{QStringLiteral("Form10")});
    EXPECT_TRUE(ModelData.Hook.Present);
    EXPECT_TRUE(window->Document->UndoHistory.Empty());
    // The hook's marker is there now: a double click on it opens its dialog.
    modal.Forms.push_back(Answer(false));
    Press(Qt::LeftButton, 400, 300, true);
    EXPECT_EQ(modal.FormsShown.last(), QStringLiteral("Form11"));
}

TEST_F(MainWindowTest, InsertingThroughTheDialogIsOneUndoStep)
{
    struct Case {
        const char* form;
        void (TForm1::*command)();
        std::function<double()> edited;  // the element's first field as stored
        std::function<int()> count;
    };
    const Case cases[] = {
        {"Form5", &TForm1::NewDragelement1Click, [] { return ModelData.DragElements[0].Position.x; },
         [] { return ModelData.DragCount; }},
        {"Form6", &TForm1::NewDragpoint1Click, [] { return ModelData.CollisionPoints[0].Position.x; },
         [] { return ModelData.PointCount; }},
        {"Form7", &TForm1::NewWheel1Click, [] { return ModelData.Wheels[0].Position.x; },
         [] { return ModelData.WheelCount; }},
        {"Form2", &TForm1::NewMotor1Click, [] { return ModelData.Motors[0].Position.x; },
         [] { return ModelData.MotorCount; }},
    };
    for (const Case& c : cases) {
        modal.Forms.push_back(Answer(true, {{1, QStringLiteral("0.75")}}));
        (window.get()->*c.command)();
        EXPECT_EQ(modal.FormsShown.last(), QString::fromLatin1(c.form));
        EXPECT_EQ(c.edited(), 0.75) << c.form;
        ASSERT_EQ(window->Document->UndoHistory.Count(), 1u) << c.form;
        EXPECT_EQ(window->Document->UndoHistory.Last().Action, UndoInsert) << c.form;
        window->UndoFunction();
        EXPECT_EQ(c.count(), 0) << c.form;
        EXPECT_EQ(window->Document->Selection.Kind, 0) << c.form;
        EXPECT_FALSE(window->Undo1->isEnabled()) << c.form;
    }
    EXPECT_TRUE(modal.Errors.isEmpty());
}

TEST_F(MainWindowTest, ReadMeEditorIsShownModallyThroughTheSeam)
{
    ModelData.Info = {"", "old"};
    modal.Forms.push_back([](QDialog& form) {
        auto& editor = dynamic_cast<TForm13&>(form);
        editor.show();  // what a modal showing does first
        editor.Memo1->setPlainText(QStringLiteral("\nnew text"));
        editor.OkBtnClick();
        return static_cast<int>(QDialog::Accepted);
    });
    window->ReadMeEditor1->trigger();
    EXPECT_EQ(modal.FormsShown, QStringList{QStringLiteral("Form13")});
    EXPECT_EQ(ModelData.Info, (InfoLines{"", "new text"}));
    EXPECT_TRUE(window->Document->UndoHistory.Empty());
}

TEST_F(MainWindowTest, AboutBoxFindsItsPictureAndIsShownFromTheHelpMenu)
{
    // The window was made in SetUp: its About box found the picture beside
    // the executable without a word.
    EXPECT_TRUE(modal.Errors.isEmpty()) << modal.Errors.join('\n').toStdString();
    EXPECT_FALSE(window->AboutBox->Picture().isNull());
    modal.Forms.push_back([](QDialog& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("About"));
        return static_cast<int>(QDialog::Accepted);
    });
    window->About1->trigger();
    EXPECT_EQ(modal.FormsShown, QStringList{QStringLiteral("AboutBox")});
}

TEST_F(MainWindowTest, EditPolarOpensThePolarDialogOnTheGivenPolar)
{
    ModelData.PolarCount = 0;
    InitNewProfil(ModelData);
    InitNewProfil(ModelData);
    ModelData.Polars[1].Hysteresis = 4;
    modal.Forms.push_back([](QDialog& form) {
        auto& dialog = dynamic_cast<TForm8&>(form);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Polare No. 2"));
        dialog.Edit3->setText(QStringLiteral("3"));
        dialog.Button1Click();
        EXPECT_TRUE(dialog.Form9->isVisible());
        dialog.OkBtnClick();
        return dialog.result();
    });
    window->EditPolar(1);
    EXPECT_EQ(modal.FormsShown, QStringList{QStringLiteral("Form8")});
    EXPECT_EQ(ModelData.Polars[1].Hysteresis, 3);
    EXPECT_FALSE(window->Form9->isVisible());
    EXPECT_TRUE(modal.Errors.isEmpty());
}

TEST_F(MainWindowTest, WingDialogOpensItsPolarInThePolarDialog)
{
    modal.Forms.push_back([](QDialog& form) {
        auto& wing = dynamic_cast<TForm3&>(form);
        wing.show();
        wing.SpeedButton3Click();  // "Edit polar" on the polar the combo box shows
        wing.reject();
        return wing.result();
    });
    modal.Forms.push_back([](QDialog& form) {
        auto& polar = dynamic_cast<TForm8&>(form);
        polar.show();
        EXPECT_EQ(polar.windowTitle(), QStringLiteral("Polare No. 1"));
        polar.Edit3->setText(QStringLiteral("4"));
        polar.OkBtnClick();
        return polar.result();
    });
    window->Newwingelement1Click();
    EXPECT_EQ(modal.FormsShown, (QStringList{QStringLiteral("Form3"), QStringLiteral("Form8")}));
    EXPECT_EQ(ModelData.Polars[0].Hysteresis, 4);
    EXPECT_TRUE(modal.Errors.isEmpty()) << modal.Errors.join('\n').toStdString();
}

}  // namespace
