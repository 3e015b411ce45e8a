// The model check window on its own: the summary and the findings of a
// parameter set, following the changes its document tells of (and nothing
// else: no timer checks behind the document's back), large sets checked on
// another thread, and the double click that asks for an element to be selected.
#include "model_check_window.h"

#include "par_reader.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTableWidget>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#ifndef KESTRIX_TEST_PAR_DIR
#error "KESTRIX_TEST_PAR_DIR must name tests/data/par"
#endif
#ifndef KESTRIX_PICTURE_DIR
#error "KESTRIX_PICTURE_DIR must name a folder for the window's picture"
#endif

namespace {

// Runs the event loop until done() holds or a second has passed.
template <class Done>
bool WaitFor(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

struct ModelCheckWindow : ::testing::Test {
    std::unique_ptr<TModelData> model = std::make_unique<TModelData>();
    TDocument document{*model};
    std::optional<TModelBox> mesh;
    std::vector<std::pair<ElementKind, std::int32_t>> selected;
    std::unique_ptr<TModelCheckWindow> window;

    void SetUp() override
    {
        SetProgramStartDefaults(*model);
        ASSERT_EQ(ReadParFile(KESTRIX_TEST_PAR_DIR "/wing-and-tail.par", *model,
                              [](const std::string& text, ParMessageKind) { ADD_FAILURE() << text; }),
                  ParReadResult::Read);
        window = std::make_unique<TModelCheckWindow>(
            nullptr, document, [this] { return mesh; },
            [this](ElementKind kind, std::int32_t index) { selected.emplace_back(kind, index); });
        window->show();
    }

    QString Cell(int row, int column) const
    {
        const QTableWidgetItem* item = window->FindingsGrid->item(row, column);
        return item ? item->text() : QString();
    }
};

TEST_F(ModelCheckWindow, ShowsTheBalanceAndNoFindingsForACleanModel)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Model check"));
    ASSERT_EQ(window->SummaryValues.size(), 8u);
    const QStringList expected = {
        QStringLiteral("2 kg"),
        QStringLiteral("x 0, y 0, z 0 m"),
        QStringLiteral("40 dm\u00B2"),
        QStringLiteral("2 m"),
        QStringLiteral("0.2 m"),
        QStringLiteral("50.0 g/dm\u00B2"),
        QStringLiteral("x -0.034042 m"),
        QStringLiteral("17.0 % of the mean aerodynamic chord"),
    };
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(window->SummaryValues[static_cast<std::size_t>(i)]->text(), expected[i])
            << window->SummaryCaptions[i].toStdString();
    EXPECT_EQ(window->FindingsGrid->rowCount(), 0);
    EXPECT_EQ(window->CountLabel->text(), QStringLiteral("No findings."));
}

TEST_F(ModelCheckWindow, FollowsEachChangeTheDocumentTellsOfAtOnce)
{
    model->Wings[1].PolarNumber = 9;
    model->CenterOfGravity.x = -0.1;  // behind the neutral point
    document.NotifyChanged(TChange::Element(ekWing, 1));
    ASSERT_EQ(window->FindingsGrid->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("Error"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Wing 2"));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("PolarNumber"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("Uses polar 9, but the model has 2 polars."));
    EXPECT_EQ(window->CountLabel->text(), QStringLiteral("1 error, 0 warnings."));
    EXPECT_TRUE(window->SummaryValues[6]->text().contains(QStringLiteral("Wing 2 uses polar 9, which does not exist.")));

    model->Wings[1].PolarNumber = 2;
    document.NotifyChanged(TChange::Element(ekWing, 1));
    EXPECT_EQ(window->FindingsGrid->rowCount(), 0);
    EXPECT_TRUE(window->SummaryValues[7]->text().endsWith(
        QStringLiteral(": the centre of gravity lies behind the neutral point")));
}

TEST_F(ModelCheckWindow, ChecksNothingThatNoChangeAskedFor)
{
    // A change nobody told of stays unchecked, however long the window
    // waits: no timer looks behind the document's back.
    model->Wings[1].PolarNumber = 9;
    EXPECT_FALSE(WaitFor([&] { return window->FindingsGrid->rowCount() != 0; }));
    // Saving changes the file, not the set: nothing to check either.
    document.NotifyChanged(TChange::Of(TChangePart::File));
    EXPECT_EQ(window->FindingsGrid->rowCount(), 0);
    // While hidden it does not check; shown again, it catches up.
    window->hide();
    document.NotifyChanged(TChange::Element(ekWing, 1));
    EXPECT_EQ(window->FindingsGrid->rowCount(), 0);
    window->show();
    EXPECT_EQ(window->FindingsGrid->rowCount(), 1);
}

TEST_F(ModelCheckWindow, ALargeSetIsCheckedOnAnotherThreadAndOnlyTheNewestResultShows)
{
    window->BackgroundRecords = 0;  // every set counts as large
    model->Wings[1].PolarNumber = 9;
    document.NotifyChanged(TChange::Element(ekWing, 1));
    // The window's thread goes on at once; the last result stays meanwhile.
    EXPECT_TRUE(window->Checking());
    EXPECT_EQ(window->FindingsGrid->rowCount(), 0);
    // Changed again before the first result is back: that result is stale
    // and never shown, the set as it is now is.
    model->Wings[1].PolarNumber = 2;
    model->Polars[0].UpperStall = 200;
    document.NotifyChanged(TChange::Of(TChangePart::Polars, 0));
    int shownRows = 0;
    QObject::connect(window->FindingsGrid->model(), &QAbstractItemModel::rowsInserted, [&] { ++shownRows; });
    ASSERT_TRUE(WaitFor([&] { return !window->Checking(); }));
    ASSERT_EQ(window->FindingsGrid->rowCount(), 1);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Polar 1"));
    EXPECT_EQ(shownRows, 1);  // the stale "Wing 2" finding never came up
}

TEST_F(ModelCheckWindow, TheMeshBoundsTheElementsWhenThereIsOne)
{
    model->Motors[0].Position.x = 3;
    window->Refresh();
    EXPECT_EQ(window->FindingsGrid->rowCount(), 0);
    mesh = TModelBox{{-1, -1, -1}, {1, 1, 1}};
    window->Refresh();
    ASSERT_EQ(window->FindingsGrid->rowCount(), 1);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Motor 1"));
    EXPECT_EQ(Cell(0, 0), QStringLiteral("Warning"));
}

TEST_F(ModelCheckWindow, DoubleClickSelectsElementsWithAMarkerOnly)
{
    model->DragElements[1].Position = model->DragElements[0].Position;  // drag element 2 stacked
    model->Polars[0].UpperStall = 200;                                   // polar 1, no marker
    window->Refresh();
    ASSERT_EQ(window->FindingsGrid->rowCount(), 2);
    ASSERT_EQ(Cell(0, 1), QStringLiteral("DragElement 2"));
    ASSERT_EQ(Cell(1, 1), QStringLiteral("Polar 1"));

    emit window->FindingsGrid->cellDoubleClicked(0, 3);
    emit window->FindingsGrid->cellDoubleClicked(1, 3);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], std::make_pair(ekDragElement, std::int32_t{1}));

    window->resize(720, 420);
    const QString picture = QStringLiteral(KESTRIX_PICTURE_DIR "/model_check_window.png");
    EXPECT_TRUE(window->grab().save(picture));
}

}  // namespace
