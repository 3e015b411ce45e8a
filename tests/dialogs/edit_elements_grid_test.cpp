// The Edit Elements grid on the working strips of a wing dialog: its columns
// and titles, the cell rules while typing, Ok in the displayed column order,
// and Cancel.
#include "wing_fixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

class EditElementsGrid : public WingDialogFixture {
protected:
    // Opens the wing dialog on three editable strips and the grid on them.
    void OpenGrid(const std::vector<StripValues>& strips = {{0, 0.3, 0.05, 10, 1}, {0.4, 0.2}, {0.7, 0.1}})
    {
        SetStrips(0, strips);
        Open();
        grid->show();
    }
};

TEST_F(EditElementsGrid, ShowsOneColumnPerStripTitledAndASpareColumn)
{
    OpenGrid();
    EXPECT_EQ(grid->windowTitle(), QStringLiteral("Edit Elements"));
    ASSERT_EQ(grid->ColCount(), 5);
    const char* titles[] = {"", "1. Element", "2. Element", "3. Element", ""};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(grid->Cells(c, 0), QString::fromLatin1(titles[c])) << c;
    const QString rowTitles[] = {
        QStringLiteral("Relative startpos. [-]"), QStringLiteral("Chord length [m]"),
        QStringLiteral("Angle of attack [\u00B0]"), QStringLiteral("Flap chord length [m]"),
        QStringLiteral("Maximal deflection [\u00B0]"), QStringLiteral("Channel [-]"),
    };
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(grid->Cells(0, r), rowTitles[r - 1]);
        EXPECT_EQ(grid->Cells(4, r), QString()) << r;
    }
    const char* first[] = {"0", "0.3", "1.5", "0.05", "10", "1"};
    for (int r = 1; r <= 6; ++r)
        EXPECT_EQ(grid->Cells(1, r), QString::fromLatin1(first[r - 1])) << r;
    EXPECT_EQ(grid->Cells(3, 1), QStringLiteral("0.7"));
    EXPECT_GE(grid->StringGrid1->verticalHeader()->width(), 110);
    EXPECT_GE(grid->StringGrid1->horizontalHeader()->defaultSectionSize(), 64);
    EXPECT_EQ(grid->StringGrid1->geometry().topLeft(), QPoint(8, 8));
}

TEST_F(EditElementsGrid, TheFirstStripAlwaysStartsAtZero)
{
    OpenGrid();
    grid->EditCell(1, 1, QStringLiteral("5"));
    EXPECT_EQ(grid->Cells(1, 1), QStringLiteral("0"));
    EXPECT_EQ(form->WorkElements[0].RelativeStart, 0);
}

TEST_F(EditElementsGrid, TypingIntoTheSpareColumnAddsAStripThatTheWingDialogSplitsOff)
{
    OpenGrid();
    grid->EditCell(4, 3, QStringLiteral("2"));
    ASSERT_EQ(grid->ColCount(), 6);
    EXPECT_EQ(grid->Cells(4, 0), QStringLiteral("4. Element"));
    EXPECT_EQ(grid->Cells(5, 0), QString());
    EXPECT_EQ(form->WorkCount, 4);
    EXPECT_EQ(form->Edit15->text(), QStringLiteral("4"));
    // The wing dialog split its last strip: [0.7, 1] became [0.7, 0.85] and [0.85, 1].
    EXPECT_DOUBLE_EQ(form->WorkElements[3].RelativeStart, 0.85);
    EXPECT_EQ(form->WorkElements[3].Chord, 0.1);

    // Ok before the new column is filled stops at its first empty cell.
    grid->EditCell(2, 2, QStringLiteral("0.25"));
    grid->OkBtn->click();
    EXPECT_EQ(modal.Errors, QStringList{QStringLiteral("'' is not a valid floating point value")});
    EXPECT_FALSE(grid->isVisible());
    EXPECT_EQ(grid->result(), QDialog::Accepted);
    EXPECT_EQ(form->WorkCount, 4);
    EXPECT_EQ(form->WorkElements[1].Chord, 0.25);
    EXPECT_DOUBLE_EQ(form->WorkElements[3].RelativeStart, 0.85);
}

TEST_F(EditElementsGrid, EmptyingTheLastStripColumnRemovesThatStrip)
{
    OpenGrid();
    for (int r = 1; r <= 5; ++r)
        grid->EditCell(3, r, QString());
    EXPECT_EQ(grid->ColCount(), 5);  // one cell still holds text
    grid->EditCell(3, 6, QString());
    ASSERT_EQ(grid->ColCount(), 4);
    EXPECT_EQ(grid->Cells(3, 0), QString());
    EXPECT_EQ(form->WorkCount, 2);
    EXPECT_EQ(form->Edit15->text(), QStringLiteral("2"));
    // The first strip's start can never be emptied, so it never goes.
    for (int c = 2; c >= 1; --c)
        for (int r = 1; r <= 6; ++r)
            grid->EditCell(c, r, QString());
    EXPECT_EQ(form->WorkCount, 1);
    EXPECT_EQ(grid->ColCount(), 3);
    EXPECT_EQ(grid->Cells(1, 1), QStringLiteral("0"));
}

TEST_F(EditElementsGrid, CancelGivesTheWingDialogBackItsStrips)
{
    OpenGrid();
    const WingElement second = form->WorkElements[1];
    grid->EditCell(4, 1, QStringLiteral("0.9"));
    grid->EditCell(2, 2, QStringLiteral("0.5"));  // the preview already took it
    EXPECT_EQ(form->WorkElements[1].Chord, 0.5);
    for (int r = 1; r <= 6; ++r)
        grid->EditCell(4, r, QString());
    for (int r = 1; r <= 6; ++r)
        grid->EditCell(3, r, QString());
    EXPECT_EQ(form->WorkCount, 2);
    grid->CancelBtn->click();
    EXPECT_EQ(form->WorkCount, 3);
    EXPECT_EQ(form->Edit15->text(), QStringLiteral("3"));
    EXPECT_EQ(std::memcmp(&form->WorkElements[1], &second, sizeof second), 0);
    EXPECT_EQ(form->WorkElements[2].RelativeStart, 0.7);
    // The strips reach the wing only with the wing dialog's Ok.
    EXPECT_EQ(W().Elements[1].Chord, 0.2);
}

TEST_F(EditElementsGrid, ChannelsAreStoredAsTheirLowByte)
{
    OpenGrid();
    grid->EditCell(1, 6, QStringLiteral("300"));
    grid->EditCell(2, 6, QStringLiteral("-1"));
    grid->OkBtn->click();
    EXPECT_TRUE(modal.Errors.isEmpty());
    EXPECT_EQ(form->WorkElements[0].Channel, 44);
    EXPECT_EQ(form->WorkElements[1].Channel, 255);
    grid->show();
    EXPECT_EQ(grid->Cells(1, 6), QStringLiteral("44"));
    EXPECT_EQ(grid->Cells(2, 6), QStringLiteral("255"));
}

TEST_F(EditElementsGrid, OkReadsTheColumnsInTheOrderTheyStand)
{
    OpenGrid();
    // The user drags the third strip's column in front of the second.
    grid->StringGrid1->horizontalHeader()->moveSection(2, 1);
    EXPECT_EQ(grid->Cells(2, 0), QStringLiteral("3. Element"));
    EXPECT_EQ(grid->Cells(3, 0), QStringLiteral("2. Element"));
    // Typing into the spare column still adds the fourth strip at the end.
    grid->EditCell(4, 1, QStringLiteral("0.9"));
    for (int r = 2; r <= 6; ++r)
        grid->EditCell(4, r, QStringLiteral("0"));
    EXPECT_EQ(grid->Cells(5, 0), QString());
    grid->OkBtn->click();
    EXPECT_TRUE(modal.Errors.isEmpty());
    const double chords[] = {0.3, 0.1, 0.2, 0};
    const double starts[] = {0, 0.7, 0.4, 0.9};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(form->WorkElements[i].Chord, chords[i]) << i;
        EXPECT_EQ(form->WorkElements[i].RelativeStart, starts[i]) << i;
    }
    // The next showing starts with the columns in order again.
    grid->show();
    EXPECT_EQ(grid->Cells(2, 0), QStringLiteral("2. Element"));
    EXPECT_EQ(grid->Cells(2, 2), QStringLiteral("0.1"));
}

TEST_F(EditElementsGrid, The81stStripIsRefused)
{
    std::vector<StripValues> strips;
    for (int i = 0; i < MaxWingElements; ++i)
        strips.push_back({i / 80.0, 0.1});
    OpenGrid(strips);
    ASSERT_EQ(grid->ColCount(), MaxWingElements + 2);
    grid->EditCell(MaxWingElements + 1, 2, QStringLiteral("1"));
    EXPECT_EQ(modal.Errors, QStringList{QStringLiteral("A wing has at most 80 elements.")});
    EXPECT_EQ(grid->ColCount(), MaxWingElements + 2);
    EXPECT_EQ(grid->Cells(MaxWingElements + 1, 2), QString());
    EXPECT_EQ(grid->Cells(MaxWingElements + 1, 0), QString());
    EXPECT_EQ(form->WorkCount, MaxWingElements);
}

TEST_F(EditElementsGrid, ThePreviewFollowsWhatCanBeReadAndIgnoresTheRest)
{
    OpenGrid();
    grid->EditCell(2, 2, QStringLiteral("0.5"));
    grid->EditCell(2, 4, QStringLiteral("0.1"));
    EXPECT_EQ(form->WorkElements[1].Chord, 0.5);
    EXPECT_EQ(form->WorkElements[1].FlapChord, 0.1);
    grid->EditCell(2, 2, QString());
    grid->EditCell(2, 2, QStringLiteral("x"));
    EXPECT_EQ(form->WorkElements[1].Chord, 0.5);
    EXPECT_TRUE(modal.Errors.isEmpty());
}

TEST_F(EditElementsGrid, KeystrokesInTheCellEditorRunTheRules)
{
    OpenGrid();
    QApplication::setActiveWindow(grid);
    QTableWidget* table = grid->StringGrid1;
    auto editorOf = [&](int row, int column) {
        table->setCurrentCell(row, column);
        table->editItem(table->item(row, column));
        return qobject_cast<QLineEdit*>(table->indexWidget(table->model()->index(row, column)));
    };
    QLineEdit* editor = editorOf(0, 0);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("5"));
    EXPECT_EQ(editor->text(), QStringLiteral("0"));
    EXPECT_EQ(grid->Cells(1, 1), QStringLiteral("0"));

    editor = editorOf(1, 3);  // the spare column's chord
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("0.2"));
    EXPECT_EQ(grid->ColCount(), 6);
    EXPECT_EQ(form->WorkCount, 4);
    EXPECT_EQ(editor->text(), QStringLiteral("0.2"));
    EXPECT_EQ(grid->Cells(4, 2), QStringLiteral("0.2"));
}

TEST_F(EditElementsGrid, TheWingDialogsButtonOpensTheGridThroughTheSeam)
{
    SetStrips(0, {{0, 0.3}, {0.5, 0.2}});
    Open();
    modal.Forms.push_back([](QDialog& form) {
        auto& g = dynamic_cast<TForm12&>(form);
        g.show();
        g.EditCell(3, 1, QStringLiteral("0.75"));
        g.EditCell(3, 2, QStringLiteral("0.1"));
        for (int r = 3; r <= 6; ++r)
            g.EditCell(3, r, QStringLiteral("0"));
        g.OkBtn->click();
        return g.result();
    });
    form->SpeedButton4->click();
    EXPECT_EQ(modal.FormsShown, QStringList{QStringLiteral("Form12")});
    EXPECT_EQ(form->WorkCount, 3);
    EXPECT_EQ(form->FilledCount, 3);
    form->OkBtn->click();
    ASSERT_EQ(W().ElementCount, 3);
    EXPECT_EQ(W().Elements[2].RelativeStart, 0.75);
    EXPECT_EQ(W().Elements[2].Chord, 0.1);
}

}  // namespace
