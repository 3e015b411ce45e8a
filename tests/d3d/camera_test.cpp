#include "d3d_camera.h"
#include "d3d_fake_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectMatrixNear(const D3DMATRIX& actual, const D3DMATRIX& expected)
{
    const float* a = &actual._11;
    const float* e = &expected._11;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], e[i], 1e-5f) << "element " << i;
}

using CameraApply = FakeDeviceTest;

TEST_F(CameraApply, NewCameraLooksAlongZWithFortyFiveDegreeFieldOfView)
{
    const TD3DCamera camera;
    camera.Apply(device);

    ASSERT_EQ(fake.callTexts(), (std::vector<std::string>{"SetTransform(2)", "SetTransform(3)"}));
    ExpectMatrixNear(*fake.calls()[0].matrix, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    // Worked out by hand: cot(pi/8) = 2.4142136; far / (far - near) = 1000/999.
    const float scale = 2.4142136f;
    const float q = 1000.0f / 999.0f;
    ExpectMatrixNear(*fake.calls()[1].matrix, D3DXMATRIX(scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, q, 1, 0, 0, -q, 0));
    EXPECT_EQ(camera.ViewDirection, D3DXVECTOR3(0, 0, 1));
}

TEST(Camera, SetViewNormalisesUpAndDirection)
{
    struct Case {
        D3DXVECTOR3 eye, lookAt, up;
    };
    for (const Case& c : {Case{{0, 0, 0}, {0, 0, 5}, {0, 2, 0}}, Case{{-10, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                          Case{{3, 4, 5}, {-2, 7, 1}, {0.5f, 3, -1}}}) {
        TD3DCamera camera;
        camera.SetView(c.eye, c.lookAt, c.up);
        EXPECT_NEAR(D3DXVec3Length(&camera.Up), 1.0f, 1e-6f);
        EXPECT_NEAR(D3DXVec3Length(&camera.ViewDirection), 1.0f, 1e-6f);
        EXPECT_EQ(camera.Eye, c.eye);
        EXPECT_EQ(camera.LookAt, c.lookAt);
        // The look-at point lies straight ahead in view space.
        D3DXVECTOR3 ahead;
        D3DXVec3TransformCoord(&ahead, &c.lookAt, &camera.ViewMatrix);
        const D3DXVECTOR3 toTarget = c.lookAt - c.eye;
        EXPECT_NEAR(ahead.x, 0.0f, 1e-4f);
        EXPECT_NEAR(ahead.y, 0.0f, 1e-4f);
        EXPECT_NEAR(ahead.z, D3DXVec3Length(&toTarget), 1e-4f);
    }
}

TEST(Camera, SetViewAcceptsItsOwnFields)
{
    TD3DCamera camera;
    camera.SetView(D3DXVECTOR3(0, 0, -10), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 3, 0));
    // Swapping eye and look-at point through the camera's own fields only
    // works when the arguments are copied before any field changes.
    camera.SetView(camera.LookAt, camera.Eye, camera.Up);
    EXPECT_EQ(camera.Eye, D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(camera.LookAt, D3DXVECTOR3(0, 0, -10));
    EXPECT_EQ(camera.Up, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(camera.ViewDirection, D3DXVECTOR3(0, 0, -1));

    camera.SetView(camera.Eye + D3DXVECTOR3(1, 0, 0), camera.LookAt, camera.Up);
    EXPECT_EQ(camera.LookAt, D3DXVECTOR3(0, 0, -10));
    EXPECT_EQ(camera.Up, D3DXVECTOR3(0, 1, 0));
}

TEST(Camera, SetViewLeavesTheProjectionAlone)
{
    TD3DCamera camera;
    D3DXMatrixOrthoLH(&camera.ProjectionMatrix, 2, 1.5f, 0.01f, 100);
    const D3DXMATRIX projection = camera.ProjectionMatrix;
    camera.SetView(D3DXVECTOR3(-10, 0, 0), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(camera.ProjectionMatrix, projection);
}

} // namespace
