// The Edit Polar dialog: the grid's spare row, Ok, Copy and Paste, the
// conversion failures, the 50-row limit, the plot following the edits and
// the import of a computed polar through the modal seam.
#include "edit_polar_dialog.h"

#include "number_format.h"
#include "par_reader.h"
#include "par_writer.h"
#include "polar_plot.h"
#include "scripted_modal.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

#include <memory>

#ifndef KESTRIX_POLAR_DATA
#error "KESTRIX_POLAR_DATA must name the folder of the polar fixtures"
#endif
#ifndef KESTRIX_PICTURE_DIR
#error "KESTRIX_PICTURE_DIR must name a folder for the screenshots"
#endif

namespace {

struct Row {
    double alpha, ca, cw, cm;
};

Polar MakePolar(std::initializer_list<Row> rows, double lower, double upper, double hysteresis)
{
    Polar p;
    for (const Row& r : rows) {
        p.Alpha[p.RowCount] = r.alpha;
        p.Ca[p.RowCount] = r.ca;
        p.Cw[p.RowCount] = r.cw;
        p.Cm[p.RowCount] = r.cm;
        ++p.RowCount;
    }
    p.LowerStall = lower;
    p.UpperStall = upper;
    p.Hysteresis = hysteresis;
    return p;
}

bool SamePolar(const Polar& a, const Polar& b)
{
    if (a.RowCount != b.RowCount || a.LowerStall != b.LowerStall || a.UpperStall != b.UpperStall ||
        a.Hysteresis != b.Hysteresis)
        return false;
    for (int i = 0; i < a.RowCount; ++i)
        if (a.Alpha[i] != b.Alpha[i] || a.Ca[i] != b.Ca[i] || a.Cw[i] != b.Cw[i] || a.Cm[i] != b.Cm[i])
            return false;
    return true;
}

class EditPolar : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDecimalSeparator(u'.');
        model->PolarCount = 2;
        model->Polars[0] = MakePolar({{-10, -0.8, 0.05, 0.01}, {0, 0.2, 0.01, -0.05}, {10, 1.1, 0.03, -0.06}}, -8, 12, 2);
        model->Polars[1] = MakePolar({{-5, -0.3, 0.02, 0}, {5, 0.7, 0.02, 0}}, -4, 9, 1.5);
        form = std::make_unique<TForm8>(nullptr, *model);
        plot = std::make_unique<TForm9>(form.get());
        form->Form9 = plot.get();
    }
    void TearDown() override
    {
        plot.reset();
        form.reset();
        SetDecimalSeparator(QChar());
    }

    // Opens the dialog on a polar the way the wing dialog does, runs what the
    // user does while it is shown, and answers the dialog's result.
    int Open(int index, const std::function<void(TForm8&)>& user)
    {
        form->PolarIndex = index;
        modal.Forms.push_back([&user](QDialog& dialog) {
            auto& f = static_cast<TForm8&>(dialog);
            f.show();
            user(f);
            if (f.isVisible())
                f.reject();  // closing the window acts as Cancel
            return f.result();
        });
        return Modal().ShowModal(*form);
    }

    // The user's typing into a cell: the grid stores the text, then tells the dialog.
    void Type(int column, int row, const QString& text)
    {
        QAbstractItemModel* m = form->StringGrid1->model();
        m->setData(m->index(row - 1, column - 1), text);
    }
    void TypeRow(int row, const QStringList& cells)
    {
        for (int c = 0; c < cells.size(); ++c)
            Type(c + 1, row, cells[c]);
    }

    TScriptedModal modal;
    std::unique_ptr<TModelData> model = std::make_unique<TModelData>();
    std::unique_ptr<TForm8> form;
    std::unique_ptr<TForm9> plot;
};

TEST_F(EditPolar, ShowsThePolarWithHeadersCaptionAndOneSpareRow)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Edit Polar"));
    Open(0, [](TForm8& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Polare No. 1"));
        EXPECT_EQ(f.RowCount(), 5);  // header, three points, spare
        const QStringList row2 = {f.Cells(1, 2), f.Cells(2, 2), f.Cells(3, 2), f.Cells(4, 2)};
        EXPECT_EQ(row2, (QStringList{"0", "0.2", "0.01", "-0.05"}));
        for (int c = 0; c < 5; ++c)
            EXPECT_TRUE(f.Cells(c, 4).isEmpty());
        EXPECT_EQ(f.Edit1->text(), QStringLiteral("-8"));
        EXPECT_EQ(f.Edit2->text(), QStringLiteral("12"));
        EXPECT_EQ(f.Edit3->text(), QStringLiteral("2"));
    });
    QStringList headers;
    for (int c = 0; c < 4; ++c)
        headers << form->StringGrid1->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"alpha", "ca", "cw", "cm"}));
    EXPECT_EQ(form->StringGrid1->columnWidth(0), 100);
    EXPECT_EQ(form->StringGrid1->verticalHeader()->width(), 20);
    EXPECT_EQ(form->StringGrid1->rowHeight(0), 20);
    EXPECT_FALSE(form->Paste1->isEnabled());
    Open(1, [](TForm8& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Polare No. 2"));
        EXPECT_EQ(f.RowCount(), 4);
        EXPECT_TRUE(f.Cells(1, 3).isEmpty());
    });
}

TEST_F(EditPolar, SpareRowFollowsTheTyping)
{
    Open(0, [this](TForm8& f) {
        Type(1, 4, "20");  // into the spare row
        EXPECT_EQ(f.RowCount(), 6);
        Type(1, 4, "");  // cleared again: the row below goes
        EXPECT_EQ(f.RowCount(), 5);
        // Clearing the last filled point row makes it the spare one.
        for (int c = 1; c <= 4; ++c)
            Type(c, 3, "");
        EXPECT_EQ(f.RowCount(), 4);
        // A middle row emptied stays where it is.
        for (int c = 1; c <= 4; ++c)
            Type(c, 1, "");
        EXPECT_EQ(f.RowCount(), 4);
    });
}

TEST_F(EditPolar, KeystrokesReachTheGridAtOnce)
{
    Open(0, [](TForm8& f) {
        QTableWidget* grid = f.StringGrid1;
        const QModelIndex spare = grid->model()->index(3, 0);
        grid->setCurrentIndex(spare);  // the editor is always shown
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(spare));
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, "2");
        EXPECT_EQ(f.RowCount(), 6);  // before the edit is finished
        EXPECT_EQ(f.Cells(1, 4), QStringLiteral("2"));
    });
}

TEST_F(EditPolar, OkStoresTheRowsClosingUpEmptyOnesAndTheStallValues)
{
    const int result = Open(0, [this](TForm8& f) {
        for (int c = 1; c <= 4; ++c)
            Type(c, 2, "");  // the middle row emptied
        Type(2, 3, "1.25");
        f.Edit1->setText("-9");
        f.Edit2->setText("14.5");
        f.Edit3->setText("3");
        f.OkBtnClick();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    const Polar expected = MakePolar({{-10, -0.8, 0.05, 0.01}, {10, 1.25, 0.03, -0.06}}, -9, 14.5, 3);
    EXPECT_TRUE(SamePolar(model->Polars[0], expected));
    EXPECT_TRUE(modal.Errors.isEmpty());
}

TEST_F(EditPolar, CancelKeepsThePolar)
{
    const Polar before = model->Polars[0];
    const int result = Open(0, [this](TForm8& f) {
        Type(2, 1, "5");
        f.Edit1->setText("-1");
        f.CancelBtn->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(SamePolar(model->Polars[0], before));
}

TEST_F(EditPolar, CopyCancelPasteIntoAnotherPolarOk)
{
    Open(0, [](TForm8& f) {
        f.Copy1Click();
        EXPECT_TRUE(f.Paste1->isEnabled());
        f.CancelBtn->click();
    });
    Open(1, [](TForm8& f) {
        f.Paste1Click();
        EXPECT_EQ(f.RowCount(), 5);
        f.OkBtnClick();
    });
    EXPECT_TRUE(SamePolar(model->Polars[1], model->Polars[0]));
}

TEST_F(EditPolar, PasteIsShownOnlyAndCancelDiscardsIt)
{
    const Polar before = model->Polars[1];
    Open(0, [](TForm8& f) { f.Copy1Click(); });
    Open(1, [](TForm8& f) {
        f.Paste1Click();
        EXPECT_EQ(f.Edit2->text(), QStringLiteral("12"));
    });
    EXPECT_TRUE(SamePolar(model->Polars[1], before));
}

// ---------------------------------------------------------------- failures

struct BadTableCase {
    const char* name;
    int row, column;       // the cell given the bad text (column 0: Edit2)
    QString text;
    QString message;
    int rowsStored;        // point rows the polar holds afterwards from the grid
    bool stallStored;      // LowerStall took the edit's new value
};

void PrintTo(const BadTableCase& c, std::ostream* os) { *os << c.name; }

class EditPolarBadTable : public EditPolar, public ::testing::WithParamInterface<BadTableCase> {};

TEST_P(EditPolarBadTable, OkStoresUpToTheBadCellAndStillCloses)
{
    const BadTableCase& c = GetParam();
    const int result = Open(0, [this, &c](TForm8& f) {
        TypeRow(1, {"-11", "-0.9", "0.06", "0.02"});
        TypeRow(2, {"1", "0.3", "0.011", "-0.04"});
        TypeRow(3, {"11", "1.2", "0.031", "-0.07"});
        f.Edit1->setText("-7");
        if (c.column == 0)
            f.Edit2->setText(c.text);
        else
            Type(c.column, c.row, c.text);
        f.OkBtnClick();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(modal.Errors, QStringList{c.message});
    const Polar& p = model->Polars[0];
    const double newAlpha[] = {-11, 1, 11};
    const double oldAlpha[] = {-10, 0, 10};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p.Alpha[i], i < c.rowsStored ? newAlpha[i] : oldAlpha[i]) << i;
    EXPECT_EQ(p.RowCount, 3);
    EXPECT_EQ(p.LowerStall, c.stallStored ? -7 : -8);
    EXPECT_EQ(p.UpperStall, 12);
    EXPECT_EQ(p.Hysteresis, 2);
}

const BadTableCase BadTables[] = {
    // The bad cw of row 2 stops after its alpha and ca were stored.
    {"BadCellInTheSecondRow", 2, 3, "abc", "'abc' is not a valid floating point value", 2, false},
    {"FilledRowWithAnEmptyCell", 3, 4, "", "'' is not a valid floating point value", 3, false},
    {"CommaWhereThePointBelongs", 1, 2, "0,5", "'0,5' is not a valid floating point value", 1, false},
    {"BadUpperStall", 0, 0, "high", "'high' is not a valid floating point value", 3, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, EditPolarBadTable, ::testing::ValuesIn(BadTables),
                         [](const ::testing::TestParamInfo<BadTableCase>& info) { return info.param.name; });

TEST_F(EditPolar, BadCellOnCopyKeepsTheBufferAndPasteDisabled)
{
    Open(0, [this](TForm8& f) {
        Type(3, 2, "x");
        f.Copy1Click();
        EXPECT_FALSE(f.Paste1->isEnabled());
    });
    EXPECT_EQ(modal.Errors, QStringList{"'x' is not a valid floating point value"});
    EXPECT_EQ(form->CopiedPolar.RowCount, 0);
    EXPECT_EQ(form->CopiedPolar.Alpha[0], -10);  // the first row was converted
}

TEST_F(EditPolar, MoreThanFiftyFilledRowsAreRefusedAndNothingStored)
{
    const Polar before = model->Polars[0];
    bool stillOpen = false;
    Open(0, [this, &stillOpen](TForm8& f) {
        for (int r = 4; r <= 51; ++r)
            TypeRow(r, {QString::number(r), "0.1", "0.02", "0"});
        EXPECT_EQ(f.RowCount(), 53);  // 51 points and the spare row
        f.OkBtnClick();
        stillOpen = f.isVisible();
        f.Copy1Click();
        EXPECT_FALSE(f.Paste1->isEnabled());
        f.Button1Click();
        EXPECT_FALSE(plot->isVisible());
        // One row less, and Ok takes the table.
        for (int c = 1; c <= 4; ++c)
            Type(c, 51, "");
        f.OkBtnClick();
    });
    EXPECT_TRUE(stillOpen);
    const QString refusal = QStringLiteral(
        "A polar holds at most 50 rows, but the table has 51 filled rows. Delete rows until at most 50 are left.");
    EXPECT_EQ(modal.Errors, (QStringList{refusal, refusal, refusal}));
    EXPECT_EQ(model->Polars[0].RowCount, 50);
    EXPECT_EQ(model->Polars[0].Alpha[49], 50);
    EXPECT_EQ(before.RowCount, 3);
}

TEST_F(EditPolar, MovedRowIsReadInItsNewPlace)
{
    Open(0, [](TForm8& f) {
        f.StringGrid1->verticalHeader()->moveSection(0, 2);  // the first point dragged below the third
        EXPECT_EQ(f.Cells(1, 3), QStringLiteral("-10"));
        EXPECT_EQ(f.RowCount(), 5);
        f.OkBtnClick();
    });
    const Polar& p = model->Polars[0];
    EXPECT_EQ(p.Alpha[0], 0);
    EXPECT_EQ(p.Alpha[1], 10);
    EXPECT_EQ(p.Alpha[2], -10);
}

TEST_F(EditPolar, DecimalCommaInTheCellsAndEdits)
{
    SetDecimalSeparator(u',');
    Open(1, [this](TForm8& f) {
        EXPECT_EQ(f.Cells(2, 1), QStringLiteral("-0,3"));
        Type(2, 1, "-0,35");
        f.Edit3->setText("2,5");
        f.OkBtnClick();
    });
    EXPECT_EQ(model->Polars[1].Ca[0], -0.35);
    EXPECT_EQ(model->Polars[1].Hysteresis, 2.5);
}

// ---------------------------------------------------------------- the plot

TEST_F(EditPolar, DrawPolarShowsThePlotWhichFollowsEditsAndClosesWithTheDialog)
{
    Open(0, [this](TForm8& f) {
        f.Button1Click();
        ASSERT_TRUE(plot->isVisible());
        const TPlotData& d = plot->PlotData;
        EXPECT_EQ(d.Count, 3);
        EXPECT_EQ(d.SearchStart, 0);
        EXPECT_DOUBLE_EQ(d.Angle[2], 10.0 / 180 * 3.14159265358979323846);
        EXPECT_EQ(d.Ca[1], 0.2);

        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } counter;
        QApplication::processEvents();
        plot->installEventFilter(&counter);
        Type(2, 2, "0.4");
        QApplication::processEvents();
        plot->removeEventFilter(&counter);
        EXPECT_EQ(plot->PlotData.Ca[1], 0.4);
        EXPECT_GT(counter.paints, 0);
        Type(2, 2, "0.4e");  // not a number yet: the plot keeps what it has
        EXPECT_EQ(plot->PlotData.Ca[1], 0.4);
        TypeRow(4, {"-3", "0", "0.01", "0"});
        EXPECT_EQ(plot->PlotData.Count, 3);  // row 2 is still unreadable
        Type(2, 2, "0.45");
        EXPECT_EQ(plot->PlotData.Count, 4);
        EXPECT_EQ(plot->PlotData.SearchStart, 3);

        QApplication::processEvents();
        f.grab().save(QDir(QStringLiteral(KESTRIX_PICTURE_DIR)).filePath("edit_polar_dialog.png"));
        f.CancelBtn->click();
        EXPECT_FALSE(plot->isVisible());
    });
    EXPECT_TRUE(modal.Errors.isEmpty());
}

TEST_F(EditPolar, IndexPastTheCapacityShowsAnEmptyTableAndStoresNothing)
{
    Open(0, [](TForm8&) {});
    const int result = Open(MaxPolars, [this](TForm8& f) {
        EXPECT_EQ(f.RowCount(), 2);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Polare No. 51"));
        TypeRow(1, {"1", "2", "3", "4"});
        f.OkBtnClick();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(model->PolarCount, 2);
    EXPECT_TRUE(modal.Errors.isEmpty());
}

TEST_F(EditPolar, DrawPolarWithABadCellShowsTheErrorAndNoPlot)
{
    Open(0, [this](TForm8& f) {
        Type(1, 1, "ten");
        f.Button1Click();
        EXPECT_FALSE(plot->isVisible());
    });
    EXPECT_EQ(modal.Errors, QStringList{"'ten' is not a valid floating point value"});
}

// ---------------------------------------------------------------- import

TEST_F(EditPolar, ImportThroughTheSeamEndsInASavedFileThatReadsBack)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    modal.OpenFiles.push_back(QStringLiteral(KESTRIX_POLAR_DATA "/naca2412-panel-layout.txt"));
    Open(1, [this](TForm8& f) {
        f.Edit3->setText("2.5");
        f.Importpolar1Click();
        EXPECT_EQ(f.Edit1->text(), QStringLiteral("-8.6"));  // estimated: the data ends at -5 without stalling
        EXPECT_EQ(f.Edit2->text(), QStringLiteral("12.5"));
        EXPECT_EQ(f.Edit3->text(), QStringLiteral("2.5"));
        EXPECT_EQ(f.Cells(1, 1), QStringLiteral("-180"));
        EXPECT_EQ(f.Cells(1, f.RowCount() - 2), QStringLiteral("180"));
        f.Button1Click();
        QApplication::processEvents();
        plot->grab().save(QDir(QStringLiteral(KESTRIX_PICTURE_DIR)).filePath("polar_plot_imported.png"));
        f.OkBtnClick();
    });
    ASSERT_EQ(modal.OpenDialogs.size(), 1u);
    EXPECT_EQ(modal.OpenDialogs[0].Title, QStringLiteral("Import polar"));
    ASSERT_EQ(modal.Errors.size(), 1);
    EXPECT_TRUE(modal.Errors[0].contains("The data shows no stall on the lower side")) << modal.Errors[0].toStdString();
    const Polar imported = model->Polars[1];
    EXPECT_GT(imported.RowCount, 10);
    EXPECT_LE(imported.RowCount, MaxPolarPoints);
    EXPECT_EQ(imported.Hysteresis, 2.5);

    const std::string path = folder.filePath("glider.par").toStdString();
    WriteParFile(path, *model);
    auto back = std::make_unique<TModelData>();
    SetProgramStartDefaults(*back);
    std::vector<std::string> messages;
    EXPECT_EQ(ReadParFile(path, *back, [&](const std::string& text, ParMessageKind) { messages.push_back(text); }),
              ParReadResult::Read);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(back->PolarCount, 2);
    EXPECT_TRUE(SamePolar(back->Polars[1], imported));
}

TEST_F(EditPolar, ImportRefusalsAndRemarksGoToErrorBoxesAndCancelImportsNothing)
{
    QTemporaryDir folder;
    const QString notes = folder.filePath("notes.txt");
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("alpha CL CD\n1 2 3\n");
    }
    modal.OpenFiles = {QString(), notes, QStringLiteral(KESTRIX_POLAR_DATA "/broken-row-line-16.txt")};
    Open(0, [](TForm8& f) {
        f.Importpolar1Click();  // cancelled
        EXPECT_EQ(f.RowCount(), 5);
        f.Importpolar1Click();  // refused
        EXPECT_EQ(f.RowCount(), 5);
        f.Importpolar1Click();  // imported with a remark
        EXPECT_GT(f.RowCount(), 5);
    });
    ASSERT_EQ(modal.Errors.size(), 2);
    EXPECT_EQ(modal.Errors[0], QStringLiteral("The polar file ") + notes +
                                   " holds no polar table: no line of column titles (alpha, CL, CD, CM) stands above a "
                                   "dashed line.");
    EXPECT_TRUE(modal.Errors[1].contains(
        "\nLine 16 has '********' as its CD value, which is no number; the row was left out.\n"))
        << modal.Errors[1].toStdString();
    EXPECT_EQ(model->Polars[0].RowCount, 3);  // Cancel: the model never saw the import
}

// The plot is 696 x 480 with its frame; the screens are 1280 x 1024 with a
// 30-pixel panel at the top. It opened at x = 627 beside a dialog ending at
// 618, reaching 1323, past the screen's edge.
TEST(PlotPlace, ThePlotOpensInsideTheScreensAvailableArea)
{
    const QRect available(0, 30, 1280, 994);
    const QSize plot(696, 480);
    const struct {
        const char* name;
        QRect dialog;
        QPoint place;
    } cases[] = {
        {"room on the right", QRect(10, 100, 470, 500), QPoint(488, 100)},
        {"no room on the right: on the left", QRect(760, 100, 470, 500), QPoint(56, 100)},
        {"room on neither side: as far right as fits", QRect(159, 100, 460, 500), QPoint(584, 100)},
        {"low on the screen: raised", QRect(10, 700, 470, 300), QPoint(488, 544)},
        {"above the panel: lowered", QRect(10, 0, 470, 300), QPoint(488, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint place = PlotPlace(c.dialog, plot, available);
        EXPECT_EQ(place, c.place);
        EXPECT_TRUE(available.contains(QRect(place, plot))) << place.x() << "," << place.y();
    }
}

}  // namespace
