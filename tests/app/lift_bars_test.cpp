// View > Lift bars over the recording fake: one line per wing strip from its
// quarter-chord middle along its lift direction, as long as its c·cl in
// proportion to the others, at best glide or at the flight analysis window's
// speed; none when the item is off.
#include "d3d_primitive.h"
#include "flight_analysis_window.h"
#include "main_window_fixture.h"
#include "par_reader.h"
#include "wait_for.h"

#include <QSlider>

#include <cmath>
#include <cstring>

#ifndef KESTRIX_TEST_PAR_DIR
#error "KESTRIX_TEST_PAR_DIR must name tests/data/par"
#endif

namespace {

using kestrix_test::MainWindowTest;

struct TSegment {
    Vector3d From, To;
};

Vector3d Of(const D3DXVECTOR3& v) { return {v.x, v.y, v.z}; }
Vector3d Minus(const Vector3d& a, const Vector3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Length(const Vector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The line lists drawn since the calls were last cleared.
std::vector<TSegment> DrawnLines(const FakeD3D9& fake)
{
    std::vector<TSegment> lines;
    for (const FakeCall& call : fake.calls()) {
        if (call.method != "DrawPrimitive" || call.args.at(0) != std::to_string(D3DPT_LINELIST))
            continue;
        std::vector<PrimitiveVertex> v(call.vertices.size() / sizeof(PrimitiveVertex));
        std::memcpy(v.data(), call.vertices.data(), v.size() * sizeof(PrimitiveVertex));
        for (std::size_t i = 0; i + 1 < v.size(); i += 2)
            lines.push_back({{v[i].x, v[i].y, v[i].z}, {v[i + 1].x, v[i + 1].y, v[i + 1].z}});
    }
    return lines;
}

// The bars drawn match the strips' lift at row of a: one per wing strip, in
// strip order, from its quarter-chord middle along its lift direction, the
// lengths in the ratio of the strips' c·cl.
void ExpectBarsOf(const std::vector<TSegment>& drawn, const TFlightAnalysis& a, int row)
{
    const std::vector<TFlightStrip>& strips = a.Model.Strips;
    const std::vector<TStripState>& states = a.Table.at(row).Strips;
    std::vector<std::size_t> wing;
    std::size_t most = 0;
    for (std::size_t i = 0; i < strips.size(); ++i)
        if (!strips[i].Fin) {
            wing.push_back(i);
            if (std::abs(states[i].ChordLift) > std::abs(states[most].ChordLift))
                most = i;
        }
    ASSERT_GT(wing.size(), 2u);
    ASSERT_EQ(drawn.size(), wing.size());
    double longest = 0;
    std::size_t longestStrip = 0;
    for (std::size_t k = 0; k < wing.size(); ++k)
        if (Length(Minus(drawn[k].To, drawn[k].From)) > longest) {
            longest = Length(Minus(drawn[k].To, drawn[k].From));
            longestStrip = wing[k];
        }
    EXPECT_EQ(longestStrip, most);
    for (std::size_t k = 0; k < wing.size(); ++k) {
        const TFlightStrip& s = strips[wing[k]];
        const Vector3d mid = s.QuarterChordMiddle();
        const Vector3d from = Of(ViewTransform(mid));
        EXPECT_NEAR(Length(Minus(drawn[k].From, from)), 0, 1e-5) << k;
        const double ratio = states[wing[k]].ChordLift / states[most].ChordLift;
        const Vector3d bar = Minus(drawn[k].To, drawn[k].From);
        EXPECT_NEAR(Length(bar) / longest, std::abs(ratio), 1e-4) << k;
        // Along the strip's lift direction: upward for lift, downward for
        // a strip pushed down.
        const Vector3d up = Minus(Of(ViewTransform({mid.x + s.Up.x, mid.y + s.Up.y, mid.z + s.Up.z})), from);
        const double along = (bar.x * up.x + bar.y * up.y + bar.z * up.z) / Length(up);
        EXPECT_NEAR(along, states[wing[k]].ChordLift > 0 ? Length(bar) : -Length(bar), 1e-4) << k;
    }
}

TEST_F(MainWindowTest, LiftBarsDrawEachStripsLiftInProportionAndFollowTheAnalysisWindow)
{
    modal.OpenFiles.push_back(Mesh(QStringLiteral("lift.x")));
    window->New1Click();
    TModelData& m = window->Document->ModelData;
    ASSERT_EQ(ReadParFile(KESTRIX_TEST_PAR_DIR "/wing-and-tail.par", m,
                          [](const std::string& text, ParMessageKind) { ADD_FAILURE() << text; }),
              ParReadResult::Read);
    window->Document->NotifyChanged(TChange::Of(TChangePart::Everything));
    ASSERT_EQ(window->Document->Selection.Kind, ekNothing);
    const TFlightAnalysis a = AnalyseFlight(m);
    ASSERT_EQ(a.Problem, "");
    ASSERT_TRUE(a.BestGlideSpeed);

    // Off: no line at all.
    fake.clearCalls();
    window->ModelView->FormPaint();
    ASSERT_TRUE(fake.calls().size() > 0);
    EXPECT_TRUE(DrawnLines(fake).empty());

    // On, the window never opened: at best glide.
    window->LiftBars1->trigger();
    ASSERT_TRUE(window->LiftBars1->isChecked());
    ASSERT_TRUE(WaitFor([this] { return !window->LiftAnalysing(); }, 20000));
    fake.clearCalls();
    window->ModelView->FormPaint();
    ExpectBarsOf(DrawnLines(fake), a, NearestRow(a, *a.BestGlideSpeed));

    // The window's slider picks the speed.
    window->FlightAnalysis1Click();
    ASSERT_TRUE(WaitFor([this] { return !window->FlightAnalysisWindow->Analysing(); }, 20000));
    window->FlightAnalysisWindow->SpeedSlider->setValue(static_cast<int>(a.Table.size()) - 2);
    fake.clearCalls();
    window->ModelView->FormPaint();
    ExpectBarsOf(DrawnLines(fake), a, static_cast<int>(a.Table.size()) - 2);

    window->LiftBars1->trigger();
    fake.clearCalls();
    window->ModelView->FormPaint();
    EXPECT_TRUE(DrawnLines(fake).empty());
}

}  // namespace
