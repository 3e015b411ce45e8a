// View > Fit model: the mesh and every element inside the view, centred, in
// each view mode, checked with the picking arithmetic that places markers.
#include "model_check.h"
#include "model_view.h"
#include "picking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Two wheels far apart and a wing whose tip reaches past them, over a mesh
// that lies further forward than any element.
std::unique_ptr<TModelData> Spread()
{
    auto m = std::make_unique<TModelData>();
    m->WheelCount = 2;
    m->Wheels[0].Position = {1, -0.5, 0.2};
    m->Wheels[1].Position = {-3, 2, -0.4};
    m->WingCount = 1;
    SetInsertDefaults(m->Wings[0]);
    m->Wings[0].Position = {0, 2.5, 0};  // span 0.5 along y: the tip at y = 2.75
    return m;
}

const TModelBox Mesh{{-1, -1, -0.3}, {1.5, 1, 0.3}};

TEST(FitModel, TheExtentHoldsTheMeshAndEveryElementWithItsWingTips)
{
    const auto m = Spread();
    const std::optional<TModelBox> box = ModelExtent(*m, Mesh);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->Min.x, -3);
    EXPECT_EQ(box->Max.x, 1.5);
    EXPECT_EQ(box->Min.y, -1);
    EXPECT_EQ(box->Max.y, 2.75);
    EXPECT_EQ(box->Min.z, -0.4);
    EXPECT_EQ(box->Max.z, 0.3);
    EXPECT_FALSE(ModelExtent(TModelData{}, std::nullopt));
}

TEST(FitModel, EveryOrthographicViewShowsTheWholeBoxCentred)
{
    const auto m = Spread();
    const TModelBox box = *ModelExtent(*m, Mesh);
    constexpr int W = 800;
    constexpr int H = 600;
    for (const int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        TViewState state;
        state.ViewMode = static_cast<std::uint8_t>(mode);
        state.Zoom = 0.05f;  // zoomed far in, and panned away
        state.PanOffset = {7, -3, 12};
        FitView(state, box, W, H);
        const TViewGeometry g{W, H, state.Zoom, state.PanOffset};
        double widest = 0;  // the farthest corner from the middle, as a share of the half view
        for (const double x : {box.Min.x, box.Max.x})
            for (const double y : {box.Min.y, box.Max.y})
                for (const double z : {box.Min.z, box.Max.z}) {
                    const TScreenPoint s = ScreenPosition(mode, {x, y, z}, g);
                    EXPECT_GE(s.x, 0);
                    EXPECT_LE(s.x, W);
                    EXPECT_GE(s.y, 0);
                    EXPECT_LE(s.y, H);
                    widest = std::max({widest, std::abs(s.x - W / 2.0) / (W / 2.0), std::abs(s.y - H / 2.0) / (H / 2.0)});
                }
        const TScreenPoint centre = ScreenPosition(
            mode, {(box.Min.x + box.Max.x) / 2, (box.Min.y + box.Max.y) / 2, (box.Min.z + box.Max.z) / 2}, g);
        EXPECT_NEAR(centre.x, W / 2.0, 1e-3);
        EXPECT_NEAR(centre.y, H / 2.0, 1e-3);
        // The box fills the view but for the margin: no zooming needed either way.
        EXPECT_NEAR(widest, 1 / 1.1, 1e-3);
    }
}

// The perspective view turns the model about the origin and then pans it:
// the box's centre ends on the camera's axis, where it looks.
TEST(FitModel, ThePerspectiveViewLooksAtTheBoxsCentre)
{
    const auto m = Spread();
    const TModelBox box = *ModelExtent(*m, Mesh);
    TViewState state;
    state.ViewMode = vmPerspective;
    FitView(state, box, 800, 600);
    const D3DXMATRIX world = ViewWorldMatrix(state);
    const D3DXVECTOR3 centre = ViewTransform(
        {(box.Min.x + box.Max.x) / 2, (box.Min.y + box.Max.y) / 2, (box.Min.z + box.Max.z) / 2});
    D3DXVECTOR3 seen;
    D3DXVec3TransformCoord(&seen, &centre, &world);
    EXPECT_NEAR(seen.x, 0, 1e-5);
    EXPECT_NEAR(seen.y, 0, 1e-5);
    EXPECT_NEAR(seen.z, 0, 1e-5);
    // The view is as wide, at the camera's distance, as the box's diagonal
    // with the margin, the height (3/4 of it) deciding.
    const double diagonal = std::sqrt(4.5 * 4.5 + 3.75 * 3.75 + 0.7 * 0.7);
    EXPECT_NEAR(state.Zoom, diagonal * 4 / 3 * 1.1, 1e-4);
}

}  // namespace
