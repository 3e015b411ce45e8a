// The flight analysis window on its own: it analyses on another thread when
// shown and after each change its document tells of (a run that a change
// overtakes is dropped), shows the neutral point and the glide, and the
// slider picks the speed whose lift along the span it draws. The figures
// themselves are tested in the model's flight analysis tests.
#include "flight_analysis_window.h"

#include "par_reader.h"
#include "wait_for.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#ifndef KESTRIX_TEST_PAR_DIR
#error "KESTRIX_TEST_PAR_DIR must name tests/data/par"
#endif
#ifndef KESTRIX_PICTURE_DIR
#error "KESTRIX_PICTURE_DIR must name a folder for the window's picture"
#endif

namespace {

struct FlightAnalysisWindow : ::testing::Test {
    std::unique_ptr<TModelData> model = std::make_unique<TModelData>();
    TDocument document{*model};
    std::unique_ptr<TFlightAnalysisWindow> window;

    void SetUp() override
    {
        SetProgramStartDefaults(*model);
        ASSERT_EQ(ReadParFile(KESTRIX_TEST_PAR_DIR "/wing-and-tail.par", *model,
                              [](const std::string& text, ParMessageKind) { ADD_FAILURE() << text; }),
                  ParReadResult::Read);
        window = std::make_unique<TFlightAnalysisWindow>(nullptr, document);
        window->show();
        ASSERT_TRUE(WaitFor([this] { return !window->Analysing(); }, 10000));
    }
};

TEST_F(FlightAnalysisWindow, ShowsTheNeutralPointTheGlideAndTheLiftAlongTheSpan)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Flight analysis"));
    const TFlightAnalysis& a = window->Result();
    ASSERT_EQ(a.Problem, "");
    ASSERT_FALSE(a.Table.empty());
    EXPECT_TRUE(window->Summary->text().startsWith(QStringLiteral("Neutral point x -0.039075 m")))
        << window->Summary->text().toStdString();
    EXPECT_TRUE(window->Summary->text().contains(QStringLiteral("best glide 1:")));
    EXPECT_EQ(window->SpeedSlider->maximum(), static_cast<int>(a.Table.size()) - 1);
    EXPECT_FALSE(window->Progress->isVisible());

    window->SpeedSlider->setValue(3);
    EXPECT_EQ(window->ShownRow(), 3);
    EXPECT_TRUE(window->SpeedText->text().startsWith(QString::number(a.Table[3].Speed, 'f', 1) + " m/s: "))
        << window->SpeedText->text().toStdString();

    window->resize(700, 700);
    const QString picture = QStringLiteral(KESTRIX_PICTURE_DIR "/flight_analysis_window.png");
    EXPECT_TRUE(window->grab().save(picture));
}

// A change the document tells of is analysed again: a wing that names no
// polar leaves no analysis, and says why; taking it back brings it back.
TEST_F(FlightAnalysisWindow, FollowsTheDocumentsChanges)
{
    const std::int32_t polar = model->Wings[1].PolarNumber;
    model->Wings[1].PolarNumber = 9;
    document.NotifyChanged(TChange::Element(ekWing, 1));
    ASSERT_TRUE(WaitFor([this] { return !window->Analysing(); }, 10000));
    EXPECT_EQ(window->Result().Problem, "Wing 2 uses polar 9, which does not exist.");
    EXPECT_TRUE(window->Summary->text().startsWith(QStringLiteral("No flight analysis: Wing 2 uses polar 9")));

    // Two changes in a row: the first run is overtaken, the second one's result shown.
    model->Wings[1].PolarNumber = polar;
    document.NotifyChanged(TChange::Element(ekWing, 1));
    model->Mass = 3;
    document.NotifyChanged(TChange::Of(TChangePart::MainData));
    ASSERT_TRUE(WaitFor([this] { return !window->Analysing(); }, 10000));
    EXPECT_EQ(window->Result().Problem, "");
    EXPECT_DOUBLE_EQ(window->Result().Model.Mass, 3);
}

}  // namespace
