// View > Model check in the editor: a document opened through the modal seam,
// a mistake made by a recorded change, the finding selecting its element, and
// the undo that takes the mistake and its finding away. The device is the
// recording fake; the host control still needs a (virtual) display.
#include "application.h"
#include "fake_d3d9.h"
#include "main_window.h"
#include "model_check_window.h"
#include "scripted_modal.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>

#ifndef KESTRIX_SAMPLES_X
#error "KESTRIX_SAMPLES_X must name the folder of the test meshes"
#endif

namespace {

// Runs the event loop until done() holds or two seconds have passed.
template <class Done>
bool WaitFor(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

// One drag element at the origin, where the Insert command puts a new one.
const char* const PlanePar = "VERSION 1.0\r\nMAIN 2 0.1 0.1 0.2 0 0 0 0 0.1\r\nDRAG 0 0 0 0.01 1 0\r\n";

class ModelCheckCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        window = std::make_unique<TForm1>();
        window->D3DBase->Direct3DCreator = [this](UINT) { return fake.createDirect3D(); };
        window->FormCreate();
        const QString mesh = folder.filePath(QStringLiteral("plane.x"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRIX_SAMPLES_X "/test_cube_text.x"), mesh));
        std::ofstream(folder.filePath(QStringLiteral("plane.par")).toStdString(), std::ios::binary) << PlanePar;
        modal.OpenFiles.push_back(mesh);
        window->Open1Click();
        ASSERT_TRUE(modal.Errors.isEmpty()) << modal.Errors.join('\n').toStdString();
    }
    void TearDown() override { window.reset(); }

    int Rows() const { return window->ModelCheckWindow->FindingsGrid->rowCount(); }
    QString Cell(int row, int column) const
    {
        const QTableWidgetItem* item = window->ModelCheckWindow->FindingsGrid->item(row, column);
        return item ? item->text() : QString();
    }

    FakeD3D9 fake;
    TScriptedModal modal;
    QTemporaryDir folder;
    std::unique_ptr<TForm1> window;
};

TEST_F(ModelCheckCommand, FindingSelectsItsElementAndUndoTakesItAway)
{
    EXPECT_EQ(window->ModelCheck1->text(), QStringLiteral("Model check"));
    window->ModelCheck1->trigger();
    ASSERT_NE(window->ModelCheckWindow, nullptr);
    EXPECT_TRUE(window->ModelCheckWindow->isVisible());
    EXPECT_EQ(Rows(), 0);
    // The window's mesh is the document's: the cube spans -1 to 1.
    ASSERT_TRUE(window->ModelView->MeshBounds);
    EXPECT_EQ(window->ModelView->MeshBounds->Max.x, 1.0);

    // Answers an element dialog, should one be shown for the new element.
    modal.Forms.push_back([](QDialog&) { return QDialog::Rejected; });
    window->NewDragelement1Click();
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("DragElement 2"));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("Position"));

    window->Document->Selection = {};
    emit window->ModelCheckWindow->FindingsGrid->cellDoubleClicked(0, 0);
    EXPECT_EQ(window->Document->Selection.Kind, ekDragElement);
    EXPECT_EQ(window->Document->Selection.Index, 1);

    window->UndoFunction();
    ASSERT_EQ(ModelData.DragCount, 1);
    EXPECT_TRUE(WaitFor([&] { return Rows() == 0; }));
}

TEST_F(ModelCheckCommand, TheWindowIsMadeOnceAndShownAgain)
{
    window->ModelCheck1Click();
    TModelCheckWindow* first = window->ModelCheckWindow;
    first->close();
    window->ModelCheck1Click();
    EXPECT_EQ(window->ModelCheckWindow, first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(modal.FormsShown.isEmpty());  // modeless: nothing went through the seam
}

}  // namespace
