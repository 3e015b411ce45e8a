// A wing from the Insert menu to the saved file and back out with Undo, the
// main window's dialogs answered through the modal seam.
#include "d3d_base.h"
#include "edit_elements_grid.h"
#include "fake_d3d9.h"
#include "main_window.h"
#include "number_format.h"
#include "par_reader.h"
#include "scripted_modal.h"
#include "wing_dialog.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(WingJourney, InsertEditStripsMirrorSaveReadBackAndUndo)
{
    FakeD3D9 fake;
    TScriptedModal modal;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SetDecimalSeparator(u'.');
    auto window = std::make_unique<TForm1>();
    window->D3DBase->Direct3DCreator = [&fake](UINT) { return fake.createDirect3D(); };
    window->FormCreate();

    modal.Forms.push_back([](QDialog& form) {
        auto& wing = dynamic_cast<TForm3&>(form);
        wing.show();
        wing.RadioButton2->click();  // three strips from the new wing: 0, 1/3, 2/3, chord 0.2
        wing.SpeedButton4->click();
        wing.Mirror1->trigger();
        wing.OkBtn->click();
        return wing.result();
    });
    modal.Forms.push_back([](QDialog& form) {
        auto& grid = dynamic_cast<TForm12&>(form);
        grid.show();
        grid.EditCell(2, 2, QStringLiteral("0.15"));
        grid.EditCell(3, 1, QStringLiteral("0.8"));
        grid.EditCell(3, 4, QStringLiteral("0.05"));
        grid.EditCell(3, 5, QStringLiteral("20"));
        grid.EditCell(3, 6, QStringLiteral("3"));
        grid.OkBtn->click();
        return grid.result();
    });
    window->Newwingelement1Click();
    EXPECT_EQ(modal.FormsShown, (QStringList{QStringLiteral("Form3"), QStringLiteral("Form12")}));
    EXPECT_TRUE(modal.Errors.isEmpty());
    ASSERT_EQ(window->Document->UndoHistory.Count(), 1u);
    EXPECT_EQ(window->Document->UndoHistory.Last().Action, UndoInsert);

    modal.SaveFiles.push_back(folder.filePath(QStringLiteral("journey.par")));
    window->Save1Click();
    auto back = std::make_unique<TModelData>();
    QStringList messages;
    ReadParFile(window->Document->DocumentPath, *back,
                [&](const std::string& text, ParMessageKind) { messages << QString::fromStdString(text); });
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(back->WingCount, 1);
    const Wing& w = back->Wings[0];
    EXPECT_FALSE(w.AutoElements);
    ASSERT_EQ(w.ElementCount, 3);
    // Mirrored: the third strip, [0.8, 1] with its flap, now comes first as [0, 0.2].
    struct Strip {
        double start, chord, flapChord, maxDeflection;
        int channel;
    };
    const Strip expected[] = {{0, 0.2, 0.05, -20, 3}, {0.2, 0.15, 0, 0, 0}, {0.66667, 0.2, 0, 0, 0}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(w.Elements[k].RelativeStart, expected[k].start, 1e-12) << k;
        EXPECT_EQ(w.Elements[k].Chord, expected[k].chord) << k;
        EXPECT_EQ(w.Elements[k].FlapChord, expected[k].flapChord) << k;
        EXPECT_EQ(w.Elements[k].MaxDeflection, expected[k].maxDeflection) << k;
        EXPECT_EQ(w.Elements[k].Channel, expected[k].channel) << k;
    }

    window->UndoFunction();
    EXPECT_EQ(ModelData.WingCount, 0);
    EXPECT_EQ(window->Document->Selection.Kind, 0);
    EXPECT_TRUE(window->Document->UndoHistory.Empty());
    SetDecimalSeparator(QChar());
}

TEST(WingJourney, TheMainWindowOpensTheWingDialogOnTheWingItNames)
{
    FakeD3D9 fake;
    TScriptedModal modal;
    auto window = std::make_unique<TForm1>();
    window->D3DBase->Direct3DCreator = [&fake](UINT) { return fake.createDirect3D(); };
    window->FormCreate();
    ModelData.WingCount = 2;
    SetInsertDefaults(ModelData.Wings[1]);
    ModelData.Wings[1].Span = 0.75;
    InitNewProfil(ModelData);
    QString shownSpan;
    modal.Forms.push_back([&shownSpan](QDialog& form) {
        auto& wing = dynamic_cast<TForm3&>(form);
        wing.show();
        shownSpan = wing.Edit12->text();
        wing.CancelBtn->click();
        return wing.result();
    });
    EXPECT_EQ(window->ShowElementDialog({ekWing, 1}), QDialog::Rejected);
    EXPECT_EQ(shownSpan, FloatToStr(0.75));
    EXPECT_TRUE(window->Document->UndoHistory.Empty());
}

}  // namespace
