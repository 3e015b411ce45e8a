// View > Model check in the editor: a document opened through the modal seam,
// a mistake made by a recorded change and by each kind of dialog, shown at
// once (no timer to wait for), the finding selecting its element, and the
// undo that takes the mistake and its finding away. The device is the
// recording fake; the host control still needs a (virtual) display.
#include "application.h"
#include "edit_polar_dialog.h"
#include "fake_d3d9.h"
#include "main_data_dialog.h"
#include "main_window.h"
#include "model_check_window.h"
#include "scripted_modal.h"
#include "wing_dialog.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#ifndef KESTRIX_SAMPLES_X
#error "KESTRIX_SAMPLES_X must name the folder of the test meshes"
#endif

namespace {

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
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("DragElement 2"));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("Position"));

    window->Document->Selection = {};
    emit window->ModelCheckWindow->FindingsGrid->cellDoubleClicked(0, 0);
    EXPECT_EQ(window->Document->Selection.Kind, ekDragElement);
    EXPECT_EQ(window->Document->Selection.Index, 1);

    window->UndoFunction();
    ASSERT_EQ(ModelData.DragCount, 1);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(ModelCheckCommand, EachDialogsOkShowsInTheWindowAtOnce)
{
    window->ModelCheck1Click();
    ASSERT_EQ(Rows(), 0);
    // The findings the window shows the moment Ok has run, with the dialog still up.
    std::vector<QStringList> seen;
    const auto okWith = [&](auto edit) {
        return [&, edit](QDialog& form) {
            form.show();
            edit(form)->click();
            QStringList rows;
            for (int row = 0; row < Rows(); ++row)
                rows << Cell(row, 1) + u' ' + Cell(row, 2);
            seen.push_back(rows);
            return form.result();
        };
    };
    // A new wing with a negative span, through the wing dialog.
    modal.Forms.push_back(okWith([](QDialog& form) {
        auto& wing = dynamic_cast<TForm3&>(form);
        wing.Edit12->setText(QStringLiteral("-1"));
        return wing.OkBtn;
    }));
    window->Newwingelement1Click();
    // Its polar's upper stall past the table's end, through Edit Polar.
    modal.Forms.push_back(okWith([](QDialog& form) {
        auto& polar = dynamic_cast<TForm8&>(form);
        polar.Edit2->setText(QStringLiteral("200"));
        return polar.OkBtn;
    }));
    window->EditPolar(0);
    // No mass, through the main data.
    modal.Forms.push_back(okWith([](QDialog& form) {
        auto& main = dynamic_cast<TForm10&>(form);
        main.Edit(1)->setText(QStringLiteral("0"));
        return main.OkBtn;
    }));
    window->SpeedButton9->click();

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], QStringList{QStringLiteral("Wing 1 Span")});
    EXPECT_EQ(seen[1], (QStringList{QStringLiteral("Wing 1 Span"), QStringLiteral("Polar 1 UpperStall")}));
    EXPECT_TRUE(seen[2].contains(QStringLiteral("MainData Mass"))) << seen[2].join(u',').toStdString();
    EXPECT_EQ(window->ModelCheckWindow->SummaryValues[0]->text(), QStringLiteral("0 kg"));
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
