// The model check window on its own: the summary and the findings of a
// parameter set, following changes made behind its back, and the double click
// that asks for an element to be selected.
#include "model_check_window.h"

#include "par_reader.h"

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
            nullptr, *model, [this] { return mesh; },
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

TEST_F(ModelCheckWindow, FollowsChangesMadeBehindItsBack)
{
    model->Wings[1].PolarNumber = 9;
    model->CenterOfGravity.x = -0.1;  // behind the neutral point
    ASSERT_TRUE(WaitFor([&] { return window->FindingsGrid->rowCount() == 1; }));
    EXPECT_EQ(Cell(0, 0), QStringLiteral("Error"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Wing 2"));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("PolarNumber"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("Uses polar 9, but the model has 2 polars."));
    EXPECT_EQ(window->CountLabel->text(), QStringLiteral("1 error, 0 warnings."));
    EXPECT_TRUE(window->SummaryValues[6]->text().contains(QStringLiteral("Wing 2 uses polar 9, which does not exist.")));

    model->Wings[1].PolarNumber = 2;
    ASSERT_TRUE(WaitFor([&] { return window->FindingsGrid->rowCount() == 0; }));
    EXPECT_TRUE(window->SummaryValues[7]->text().endsWith(
        QStringLiteral(": the centre of gravity lies behind the neutral point")));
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
