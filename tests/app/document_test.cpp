// What every desktop editor does with its document: file names as the user
// picked them, no file replaced that was never read, a question before
// unsaved work is lost, the title, recent files, mesh errors in words.
#include "file_cutter.h"
#include "main_window_fixture.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QDragEnterEvent>
#include <QDropEvent>

#include <cmath>
#include <QTest>
#include <QToolButton>

namespace {

using namespace kestrix_test;

class DocumentTest : public MainWindowTest {
protected:
    // A mesh with a parameter file beside it, opened, and the mass changed.
    QString OpenEdited()
    {
        const QString mesh = Mesh(QStringLiteral("glider.x"));
        WriteBytes(folder.filePath(QStringLiteral("glider.par")), SmallPar);
        modal.OpenFiles.push_back(mesh);
        window->Open1Click();
        ModelData.Mass = 9;
        return mesh;
    }
    std::string Par() { return ReadBytes(folder.filePath(QStringLiteral("glider.par"))); }
    // Frames presented so far: a redraw shows as one more.
    int Presents()
    {
        int n = 0;
        for (const FakeCall& call : fake.calls())
            n += call.method == "Present";
        return n;
    }
};

TEST_F(DocumentTest, FileNamesAreKeptAsPickedAndTheParameterFileIsFoundInAnyCase)
{
    struct Case {
        const char* mesh;
        const char* existingPar;  // nullptr: none
        const char* documentPath;
    };
    const Case cases[] = {
        {"GLIDER.X", "GLIDER.par", "GLIDER.par"},
        {"glider.x", "glider.PAR", "glider.PAR"},
        {"Trainer.x", "Trainer.Par", "Trainer.Par"},
        {"plane.X", nullptr, "plane.par"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString mesh = dir.filePath(QString::fromLatin1(c.mesh));
        QFile::copy(QStringLiteral(KESTRIX_SAMPLES_X "/test_cube_text.x"), mesh);
        if (c.existingPar)
            WriteBytes(dir.filePath(QString::fromLatin1(c.existingPar)), SmallPar);
        modal.SaveChanges.push_back(TSaveChoice::Discard);  // in case the last case left changes
        modal.OpenFiles.push_back(mesh);
        window->Open1Click();
        EXPECT_TRUE(modal.Errors.isEmpty()) << c.mesh << ": " << modal.Errors.join('\n').toStdString();
        EXPECT_NE(window->ModelView->ModelFrame->FirstChild, nullptr) << c.mesh;
        EXPECT_EQ(window->Document->DocumentPath, dir.filePath(QString::fromLatin1(c.documentPath)).toStdString()) << c.mesh;
        EXPECT_EQ(ModelData.Mass, c.existingPar ? 2.5 : 1.0) << c.mesh;
        ModelData.Mass = 3;
        window->Save1Click();
        // Save writes back to the file that was read, or makes a ".par".
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.par"), QStringLiteral("*.PAR"), QStringLiteral("*.Par")},
                                             QDir::Files),
                  QStringList{QString::fromLatin1(c.documentPath)})
            << c.mesh;
        modal.Errors.clear();
        modal.SaveChanges.clear();
    }
}

TEST_F(DocumentTest, SaveAsksBeforeReplacingAParameterFileThatWasNotRead)
{
    // A mesh that is not a mesh: Open stops before reading the parameters.
    const QString mesh = folder.filePath(QStringLiteral("glider.x"));
    WriteBytes(mesh, "this is not a mesh\n");
    WriteBytes(folder.filePath(QStringLiteral("glider.par")), SmallPar);
    modal.OpenFiles.push_back(mesh);
    window->Open1Click();
    EXPECT_EQ(modal.Errors, QStringList{QStringLiteral("glider.x is not a DirectX mesh file (DXFILEERR_BADFILETYPE).")});

    modal.YesNo.push_back(false);
    window->Save1Click();
    EXPECT_EQ(modal.Questions, QStringList{QStringLiteral("glider.par exists and was not read. Replace it?")});
    EXPECT_EQ(Par(), SmallPar);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("glider.bak"))));

    // Once written with the user's consent it is the document's own file.
    modal.YesNo.push_back(true);
    window->Save1Click();
    EXPECT_NE(Par(), SmallPar);
    ModelData.Mass = 5;
    window->Save1Click();
    EXPECT_EQ(modal.Questions.size(), 2);
}

TEST_F(DocumentTest, SaveAsksBeforeReplacingAReadOnlyParameterFile)
{
    OpenEdited();
    const QString par = folder.filePath(QStringLiteral("glider.par"));
    QFile::setPermissions(par, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    modal.YesNo.push_back(false);
    window->Save1Click();
    EXPECT_EQ(modal.Questions, QStringList{QStringLiteral("glider.par is read-only. Replace it?")});
    EXPECT_EQ(Par(), SmallPar);
    EXPECT_TRUE(modal.Errors.isEmpty()) << modal.Errors.join('\n').toStdString();

    modal.YesNo.push_back(true);
    window->Save1Click();
    EXPECT_NE(Par(), SmallPar);
    EXPECT_EQ(ReadBytes(folder.filePath(QStringLiteral("glider.bak"))), SmallPar);
    EXPECT_FALSE(QFile::permissions(par) & QFile::WriteOwner);  // still read-only, as the user made it
}

TEST_F(DocumentTest, AParameterFileWithNothingOfOneIsNotTakenAsRead)
{
    // Empty: Open shows the version warning and nothing else; a Save that
    // replaced the file without asking would take it for the document's own.
    const QString mesh = Mesh(QStringLiteral("glider.x"));
    WriteBytes(folder.filePath(QStringLiteral("glider.par")), "");
    modal.OpenFiles.push_back(mesh);
    window->Open1Click();
    modal.YesNo.push_back(false);
    window->Save1Click();
    EXPECT_EQ(modal.Questions, QStringList{QStringLiteral("glider.par exists and was not read. Replace it?")});
    EXPECT_EQ(Par(), "");
}

TEST_F(DocumentTest, MeshErrorsNameTheFileAndSayWhatIsWrong)
{
    const std::string cube = ReadBytes(QStringLiteral(KESTRIX_SAMPLES_X "/test_cube_text.x"));
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"missing.x", "", "missing.x was not found (DXFILEERR_FILENOTFOUND)."},
        {"words.x", "Hello, world.\n", "words.x is not a DirectX mesh file (DXFILEERR_BADFILETYPE)."},
        {"future.x", "xof 0909txt 0032\n", "future.x has a DirectX file version that the editor cannot read"},
        {"cut.x", cube.substr(0, cube.size() / 2), "cut.x is cut short or damaged"},
        // The cube loads; the mesh after it is broken.
        {"partly.x", cube + "\nMesh broken { 3; 1.0; 2.0; }\n",
         "partly.x is cut short or damaged near line 274 (DXFILEERR_PARSEERROR).\nOnly the part before the damage is "
         "shown."},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        if (!c.bytes.empty())
            WriteBytes(path, c.bytes);
        modal.OpenFiles.push_back(path);
        window->Open1Click();
        ASSERT_EQ(modal.Errors.size(), 1) << c.name;
        EXPECT_TRUE(modal.Errors[0].startsWith(QString::fromLatin1(c.message))) << modal.Errors[0].toStdString();
        modal.Errors.clear();
    }
}

// A mesh exported again while the editor opens it: a second thread cuts the
// file short under the mapping at a point each case chooses (while the text
// or binary file is parsed, or while a binary file's arrays are read in place
// into the mesh). The editor says so, draws nothing of the half-read mesh, and
// opens the next file as usual.
TEST_F(DocumentTest, AMeshCutShortWhileItLoadsIsRefusedAndTheEditorGoesOn)
{
    for (const xtest::TCutCase& c : xtest::CutCases) {
        const std::string bytes = c.Bytes();
        const QString path = folder.filePath(QStringLiteral("glider.x"));
        WriteBytes(path, bytes);
        modal.OpenFiles.push_back(path);
        {
            const xtest::TFileCutter cutter(path.toStdString(), c, bytes.size());
            window->Open1Click();
            ASSERT_TRUE(cutter.Made()) << c.name;
        }
        EXPECT_EQ(modal.Errors,
                  QStringList{QStringLiteral(
                      "glider.x changed while it was being read; open it again (DXFILEERR_FILECHANGED).")})
            << c.name;
        EXPECT_FALSE(window->ModelView->ModelFrame->HasMesh()) << c.name;
        modal.Errors.clear();

        WriteBytes(path, bytes);
        modal.OpenFiles.push_back(path);
        window->Open1Click();
        EXPECT_TRUE(modal.Errors.isEmpty()) << c.name << ": " << modal.Errors.join('\n').toStdString();
        EXPECT_TRUE(window->ModelView->ModelFrame->HasMesh()) << c.name;
        modal.Errors.clear();
    }
}

// New and Open ask on the document alone (tests/document); here the
// window's own ways in: its commands and closing it.
TEST_F(DocumentTest, UnsavedChangesAreAskedAboutBeforeTheyAreLost)
{
    enum Command { New, Open, Exit };
    struct Case {
        const char* name;
        Command command;
        TSaveChoice answer;
        bool saved;       // the parameter file holds the change afterwards
        bool goesOn;      // the command went ahead
    };
    const Case cases[] = {
        {"New, Save", New, TSaveChoice::Save, true, true},
        {"Open, Cancel", Open, TSaveChoice::Cancel, false, false},
        {"Exit, Save", Exit, TSaveChoice::Save, true, true},
        {"Exit, Discard", Exit, TSaveChoice::Discard, false, true},
        {"Exit, Cancel", Exit, TSaveChoice::Cancel, false, false},
    };
    for (const Case& c : cases) {
        NewWindow();
        modal.Questions.clear();
        window->show();
        const QString mesh = OpenEdited();
        window->UpdateTitle();
        EXPECT_TRUE(window->isWindowModified()) << c.name;
        modal.SaveChanges.push_back(c.answer);
        if (c.command != Exit)
            modal.OpenFiles.push_back(mesh);
        switch (c.command) {
        case New: window->New1Click(); break;
        case Open: window->Open1Click(); break;
        case Exit: window->Exit1Click(); break;
        }
        EXPECT_EQ(modal.Questions, QStringList{QStringLiteral("Save changes to glider.par?")}) << c.name;
        EXPECT_EQ(Par().find("9                             //Masse") != std::string::npos, c.saved) << c.name;
        if (c.command == Exit)
            EXPECT_EQ(!window->isVisible(), c.goesOn) << c.name;
        else
            EXPECT_EQ(modal.OpenFiles.empty(), c.goesOn) << c.name;  // the file dialog came after the question
        // Open after Save reads the saved change back.
        const bool keptChange = !c.goesOn || c.command == Exit || (c.command == Open && c.saved);
        EXPECT_EQ(ModelData.Mass == 9, keptChange) << c.name;
        modal.OpenFiles.clear();
    }
}

TEST_F(DocumentTest, AFailedSaveKeepsTheDocumentOpen)
{
    window->show();
    OpenEdited();
    // The parameter file's place is taken by a folder: the write fails.
    QFile::remove(folder.filePath(QStringLiteral("glider.par")));
    QDir(folder.path()).mkdir(QStringLiteral("glider.par"));
    modal.SaveChanges.push_back(TSaveChoice::Save);
    window->Exit1Click();
    EXPECT_EQ(modal.Errors.size(), 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(ModelData.Mass, 9);
}

TEST_F(DocumentTest, TitleShowsTheDocumentAndItsUnsavedMark)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kestrix Model Parameter Editor"));
    OpenEdited();
    window->UpdateTitle();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("glider.par[*] - Kestrix Model Parameter Editor"));
    EXPECT_TRUE(window->isWindowModified());
    window->Save1Click();
    EXPECT_FALSE(window->isWindowModified());
    // Undoing back to the saved state clears the mark too.
    ModelData.DragElements[0].Position = {1, 1, 1};
    window->Document->AddUndo(MakeMoveRecord(ekDragElement, 0, Vector3d{0.1, 0, 0}));
    window->UpdateTitle();
    EXPECT_TRUE(window->isWindowModified());
    window->Undo1->trigger();
    EXPECT_FALSE(window->isWindowModified());
}

TEST_F(DocumentTest, AParameterFileGivenToOpenOpensItsMesh)
{
    // What a file manager passes when the user opens a ".par" file.
    const QString mesh = Mesh(QStringLiteral("glider.x"));
    WriteBytes(folder.filePath(QStringLiteral("glider.par")), SmallPar);
    ASSERT_TRUE(window->Document->OpenDocument(folder.filePath(QStringLiteral("glider.par")), true));
    EXPECT_TRUE(modal.Errors.isEmpty()) << modal.Errors.join('\n').toStdString();
    EXPECT_NE(window->ModelView->ModelFrame->FirstChild, nullptr);
    EXPECT_EQ(window->Document->DocumentPath, folder.filePath(QStringLiteral("glider.par")).toStdString());
    EXPECT_EQ(ModelData.Mass, 2.5);
    EXPECT_EQ(window->Document->RecentFiles().first(), QFileInfo(mesh).absoluteFilePath());
}

TEST_F(DocumentTest, RecentFilesKeepTheLastEightAndOpenThem)
{
    QStringList meshes;
    for (int i = 0; i < 10; ++i) {
        meshes << Mesh(QStringLiteral("m%1.x").arg(i));
        ASSERT_TRUE(window->Document->OpenDocument(meshes.last(), true));
    }
    const QStringList recent = window->Document->RecentFiles();
    ASSERT_EQ(recent.size(), 8);
    EXPECT_EQ(recent.first(), QFileInfo(meshes[9]).absoluteFilePath());
    EXPECT_EQ(recent.last(), QFileInfo(meshes[2]).absoluteFilePath());
    ASSERT_EQ(window->RecentFiles1->actions().size(), 8);

    window->RecentFiles1->actions()[3]->trigger();
    EXPECT_EQ(window->Document->DocumentPath, folder.filePath(QStringLiteral("m6.par")).toStdString());
    EXPECT_EQ(window->Document->RecentFiles().first(), QFileInfo(meshes[6]).absoluteFilePath());

    // A new window starts its open dialog where the last file came from.
    NewWindow();
    EXPECT_EQ(window->Document->OpenDialogInitialDir, QFileInfo(meshes[6]).absolutePath());
    EXPECT_EQ(window->RecentFiles1->actions().size(), 8);
}

TEST_F(DocumentTest, AMeshDroppedOnTheWindowIsOpened)
{
    const QString mesh = Mesh(QStringLiteral("dropped.x"));
    WriteBytes(folder.filePath(QStringLiteral("dropped.par")), SmallPar);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(mesh)});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->Document->DocumentPath, folder.filePath(QStringLiteral("dropped.par")).toStdString());
    EXPECT_EQ(ModelData.Mass, 2.5);

    // Anything but a mesh is not taken.
    QMimeData text;
    text.setUrls({QUrl::fromLocalFile(folder.filePath(QStringLiteral("dropped.par")))});
    QDragEnterEvent other(QPoint(100, 100), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    other.setAccepted(false);
    QCoreApplication::sendEvent(window.get(), &other);
    EXPECT_FALSE(other.isAccepted());
}

TEST_F(DocumentTest, UndoRedrawsAtOnce)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ModelData.DragCount = 1;
    ModelData.DragElements[0].Position = {1, 0, 0};
    window->Document->AddUndo(MakeMoveRecord(ekDragElement, 0, Vector3d{0, 0, 0}));
    const int before = Presents();
    window->Undo1->trigger();
    EXPECT_GT(Presents(), before);
}

TEST_F(DocumentTest, FullScreenShowsTheModelAndLeavingItRestoresTheWindow)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QRect viewBefore = window->D3DBase->geometry();
    const QRect panelBefore = window->Panel1->geometry();

    int before = Presents();
    window->FormKeyDown(Qt::Key_Space);
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->D3DBase->Fullscreen());
    EXPECT_GT(Presents(), before);  // drawn at once, not at some later paint
    EXPECT_EQ(window->D3DBase->geometry(), window->centralWidget()->rect());

    before = Presents();
    window->FormKeyDown(Qt::Key_Space);
    QCoreApplication::processEvents();
    ASSERT_FALSE(window->D3DBase->Fullscreen());
    EXPECT_GT(Presents(), before);
    EXPECT_EQ(window->D3DBase->geometry(), viewBefore);
    EXPECT_TRUE(window->Panel1->isVisible());
    EXPECT_EQ(window->Panel1->geometry(), panelBefore);
    // A back buffer of another size than the view would be stretched into it.
    const qreal ratio = window->D3DBase->devicePixelRatioF();
    EXPECT_EQ(window->D3DBase->PresentParams.BackBufferWidth, static_cast<UINT>(std::lround(viewBefore.width() * ratio)));
    EXPECT_EQ(window->D3DBase->PresentParams.BackBufferHeight, static_cast<UINT>(std::lround(viewBefore.height() * ratio)));
}

TEST_F(DocumentTest, WheelZoomKeepsThePointUnderTheMouse)
{
    window->D3DBase->setGeometry(0, 26, 800, 600);
    for (const int mode : {1, 2, 3}) {
        window->View.ViewMode = static_cast<std::uint8_t>(mode);
        window->View.PanOffset = {0.1, -0.2, 0.3};
        const QPoint mouse(610, 140);
        const TViewGeometry before{800, 600, window->View.Zoom, window->View.PanOffset};
        const std::string under = MouseStatusText(mode, mouse.x(), mouse.y(), before);
        bool handled = false;
        window->D3DBase->OnMouseWheel(window->D3DBase, TShiftState{}, 120, mouse, handled);
        const TViewGeometry after{800, 600, window->View.Zoom, window->View.PanOffset};
        EXPECT_LT(after.Zoom, before.Zoom) << mode;
        EXPECT_EQ(MouseStatusText(mode, mouse.x(), mouse.y(), after), under) << mode;
    }
}

TEST_F(DocumentTest, StandardShortcutsAndHints)
{
    EXPECT_EQ(window->Open1->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(window->Save1->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_EQ(window->Undo1->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(window->Exit1->shortcut(), QKeySequence(QKeySequence::Quit));
    EXPECT_EQ(window->Delete1->shortcut(), QKeySequence(Qt::Key_Delete));
    for (QToolButton* button : window->SpeedButton6->parentWidget()->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(button->toolTip().isEmpty()) << button->x();
}

}  // namespace
