#include "d3d_error.h"
#include "d3d_fake_support.h"
#include "d3d_line.h"
#include "d3d_sprite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

std::vector<PrimitiveVertex> VerticesOf(const FakeCall& draw)
{
    std::vector<PrimitiveVertex> vertices(draw.vertices.size() / sizeof(PrimitiveVertex));
    std::memcpy(vertices.data(), draw.vertices.data(), vertices.size() * sizeof(PrimitiveVertex));
    return vertices;
}

std::vector<D3DXVECTOR3> Points(int count)
{
    std::vector<D3DXVECTOR3> points;
    for (int i = 0; i < count; ++i)
        points.emplace_back(static_cast<float>(i), static_cast<float>(2 * i), 0.5f);
    return points;
}

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

class Primitives : public FakeDeviceTest {
protected:
    void SetUp() override
    {
        FakeDeviceTest::SetUp();
        scene = std::make_unique<TD3DScene>(device);
        scene->Camera = &camera;
        sprite = std::make_unique<TD3DSprite>(scene.get());
        line = std::make_unique<TD3DLine>(scene.get());
        sprite->Restore();
        line->Restore();
        device->BeginScene();
        fake.clearCalls();
    }
    void TearDown() override
    {
        device->EndScene();
        sprite.reset();
        line.reset();
        scene.reset();
        FakeDeviceTest::TearDown();
    }

    std::vector<const FakeCall*> Calls(const std::string& method) const
    {
        std::vector<const FakeCall*> found;
        for (const FakeCall& call : fake.calls())
            if (call.method == method)
                found.push_back(&call);
        return found;
    }

    TD3DCamera camera;
    std::unique_ptr<TD3DScene> scene;
    std::unique_ptr<TD3DSprite> sprite;
    std::unique_ptr<TD3DLine> line;
};

TEST_F(Primitives, RestoreMakesOneDynamicBufferEachAndInvalidateFreesIt)
{
    sprite->Restore();
    EXPECT_EQ(fake.device()->defaultPoolResources(), 2);
    EXPECT_EQ(fake.callTexts({"CreateVertexBuffer"}),
              std::vector<std::string>{"CreateVertexBuffer(73728, 584, 322, 0, vb#3)"});
    sprite->Invalidate();
    line->Invalidate();
    EXPECT_EQ(sprite->VertexBuffer, nullptr);
    EXPECT_EQ(fake.device()->defaultPoolResources(), 0);
}

TEST_F(Primitives, SquaresAreDrawnInBatchesOf128)
{
    struct Case {
        int squares;
        std::vector<std::string> draws;
    };
    for (const Case& c : {Case{128, {"DrawPrimitive(4, 0, 256)"}},
                          Case{129, {"DrawPrimitive(4, 0, 256)", "DrawPrimitive(4, 768, 2)"}},
                          Case{1, {"DrawPrimitive(4, 0, 2)"}}}) {
        sprite->BatchStart = sprite->BufferSize;
        fake.clearCalls();
        sprite->Render(Identity(), Points(c.squares));
        EXPECT_EQ(fake.callTexts({"DrawPrimitive"}), c.draws) << c.squares << " squares";
    }
}

TEST_F(Primitives, SegmentsComeFromPairsOfPoints)
{
    struct Case {
        int points;
        std::vector<std::string> draws;
    };
    for (const Case& c : {Case{5, {"DrawPrimitive(2, 0, 2)"}}, Case{1, {}}, Case{0, {}},
                          Case{256, {"DrawPrimitive(2, 0, 128)"}},
                          Case{258, {"DrawPrimitive(2, 0, 128)", "DrawPrimitive(2, 256, 1)"}}}) {
        line->BatchStart = line->BufferSize;
        fake.clearCalls();
        line->Render(Identity(), Points(c.points));
        EXPECT_EQ(fake.callTexts({"DrawPrimitive"}), c.draws) << c.points << " points";
    }

    line->BatchStart = line->BufferSize;
    fake.clearCalls();
    line->Render(Identity(), Points(5));
    const auto vertices = VerticesOf(*Calls("DrawPrimitive").at(0));
    ASSERT_EQ(vertices.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(vertices[i].x, static_cast<float>(i));
        EXPECT_EQ(vertices[i].y, static_cast<float>(2 * i));
        EXPECT_EQ(vertices[i].diffuse, 0xFF000000u);
        EXPECT_EQ(vertices[i].u, 0.0f);
        EXPECT_EQ(vertices[i].v, 0.0f);
    }
}

// Each Render starts a fresh batch; only the batch that wraps to vertex 0
// discards the buffer.
TEST_F(Primitives, BatchRingWrapsToZeroWithDiscardOnlyThere)
{
    struct Case {
        TPrimitiveBatches* primitive;
        std::function<void()> render;
        std::vector<std::string> locks;
    };
    const Case cases[] = {
        {sprite.get(), [&] { sprite->Render(Identity(), Points(1)); },
         {"Lock(vb#1, 0, 18432, 8192)", "Lock(vb#1, 18432, 18432, 4096)", "Lock(vb#1, 36864, 18432, 4096)",
          "Lock(vb#1, 55296, 18432, 4096)", "Lock(vb#1, 0, 18432, 8192)"}},
        {line.get(), [&] { line->Render(Identity(), Points(2)); },
         {"Lock(vb#2, 0, 6144, 8192)", "Lock(vb#2, 6144, 6144, 4096)", "Lock(vb#2, 12288, 6144, 4096)",
          "Lock(vb#2, 18432, 6144, 4096)", "Lock(vb#2, 0, 6144, 8192)"}},
    };
    for (const Case& c : cases) {
        fake.clearCalls();
        std::vector<UINT> starts;
        for (int i = 0; i < 5; ++i) {
            c.render();
            starts.push_back(c.primitive->BatchStart);
        }
        EXPECT_EQ(fake.callTexts({"Lock"}), c.locks);
        const UINT batch = c.primitive->BatchSize;
        EXPECT_EQ(starts, (std::vector<UINT>{0, batch, 2 * batch, 3 * batch, 0}));
    }
}

TEST_F(Primitives, SpriteSetsItsStatesAndRestoresThemEvenWhenEmpty)
{
    sprite->Render(Identity(), {});
    EXPECT_EQ(fake.callTexts(), (std::vector<std::string>{
                                    "SetFVF(322)",
                                    "SetStreamSource(0, vb#1, 0, 24)",
                                    "SetTexture(0, null)",
                                    "SetRenderState(14, 0)",
                                    "SetRenderState(9, 1)",
                                    "SetRenderState(19, 5)",
                                    "SetRenderState(20, 6)",
                                    "SetTextureStageState(0, 4, 4)",
                                    "SetTextureStageState(0, 1, 4)",
                                    "SetMaterial()",
                                    "Lock(vb#1, 0, 18432, 8192)",
                                    "Unlock(vb#1)",
                                    "SetTexture(0, null)",
                                    "SetRenderState(9, 2)",
                                    "SetRenderState(14, 1)",
                                }));
}

TEST_F(Primitives, LineBindsNoTexture)
{
    line->Render(Identity(), Points(2));
    const auto textures = fake.callTexts({"SetTexture"});
    EXPECT_EQ(textures, std::vector<std::string>{"SetTexture(0, null)"}); // only the reset at the end
    EXPECT_EQ(fake.callTexts({"SetFVF", "SetStreamSource"}),
              (std::vector<std::string>{"SetFVF(322)", "SetStreamSource(0, vb#2, 0, 24)"}));
}

// Vertex colours clamp each channel; the material's ambient is twice the
// unclamped colour and its diffuse is black and transparent.
TEST_F(Primitives, ColourIsClampedInVerticesButNotInTheMaterial)
{
    const D3DXCOLOR colour(1.5f, -0.5f, 0.5f, 2.0f);
    for (TPrimitiveBatches* primitive : {static_cast<TPrimitiveBatches*>(sprite.get()),
                                         static_cast<TPrimitiveBatches*>(line.get())}) {
        fake.clearCalls();
        if (primitive == sprite.get()) {
            sprite->Color = colour;
            sprite->Render(Identity(), Points(1));
        } else {
            line->Color = colour;
            line->Render(Identity(), Points(2));
        }
        const D3DMATERIAL9 material = *Calls("SetMaterial").at(0)->material;
        EXPECT_EQ(material.Ambient.r, 3.0f);
        EXPECT_EQ(material.Ambient.g, -1.0f);
        EXPECT_EQ(material.Ambient.b, 1.0f);
        EXPECT_EQ(material.Ambient.a, 0.0f);
        EXPECT_EQ(material.Diffuse.r, 0.0f);
        EXPECT_EQ(material.Diffuse.a, 0.0f);
        EXPECT_EQ(material.Power, 0.0f);
        for (const PrimitiveVertex& vertex : VerticesOf(*Calls("DrawPrimitive").at(0)))
            EXPECT_EQ(vertex.diffuse, 0xFFFF0080u);
    }
}

// Drawn with world, each square faces the camera with half-side Size in
// world units: the corner offsets are the camera's side and up directions
// taken back through world's rotation and scale.
TEST_F(Primitives, SquaresFaceTheCameraWhateverTheWorldMatrix)
{
    camera.SetView(D3DXVECTOR3(-10, 0, 0), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0));
    D3DXMATRIX scale, rotate, move, world;
    D3DXMatrixScaling(&scale, 2, 2, 2);
    D3DXMatrixRotationYawPitchRoll(&rotate, 0.3f, -0.7f, 1.1f);
    D3DXMatrixTranslation(&move, 5, -3, 8);
    D3DXMatrixMultiply(&world, &scale, &rotate);
    D3DXMatrixMultiply(&world, &world, &move);
    sprite->Size = 0.25;
    const D3DXVECTOR3 point(1, 2, 3);
    sprite->Render(world, {point});

    const auto vertices = VerticesOf(*Calls("DrawPrimitive").at(0));
    ASSERT_EQ(vertices.size(), 6u);
    // side = ViewDirection x Up = (1,0,0) x (0,1,0) = (0,0,1); up = side x ViewDirection = (0,1,0).
    // Corner k in world space, relative to the point: c0 = -side + up, c1 = side + up, c2 = -side - up,
    // c3 = side - up; written in the order 0, 3, 1, 0, 2, 3.
    const D3DXVECTOR3 side(0, 0, 1), up(0, 1, 0);
    const D3DXVECTOR3 corners[4] = {-side + up, side + up, -side - up, side - up};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const int order[6] = {0, 3, 1, 0, 2, 3};
    D3DXVECTOR3 centre;
    D3DXVec3TransformCoord(&centre, &point, &world);
    for (int i = 0; i < 6; ++i) {
        const PrimitiveVertex& v = vertices[i];
        D3DXVECTOR3 drawn;
        const D3DXVECTOR3 position(v.x, v.y, v.z);
        D3DXVec3TransformCoord(&drawn, &position, &world);
        const D3DXVECTOR3 offset = (drawn - centre) * (1.0f / 0.25f);
        const D3DXVECTOR3& expected = corners[order[i]];
        EXPECT_NEAR(offset.x, expected.x, 1e-4f) << "vertex " << i;
        EXPECT_NEAR(offset.y, expected.y, 1e-4f) << "vertex " << i;
        EXPECT_NEAR(offset.z, expected.z, 1e-4f) << "vertex " << i;
        EXPECT_EQ(v.u, uv[order[i]][0]);
        EXPECT_EQ(v.v, uv[order[i]][1]);
        EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
    }
}

TEST_F(Primitives, WithoutVertexBufferNothingHappens)
{
    sprite->Invalidate();
    line->Invalidate();
    fake.clearCalls();
    sprite->Render(Identity(), Points(3));
    line->Render(Identity(), Points(4));
    EXPECT_TRUE(fake.calls().empty());

    fake.failNext("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    sprite->Restore();
    EXPECT_EQ(sprite->VertexBuffer, nullptr);
    sprite->Render(Identity(), Points(3));
    EXPECT_EQ(fake.callTexts({"Lock", "DrawPrimitive"}), std::vector<std::string>{});
}

TEST_F(Primitives, FailedLockOrDrawRaisesAndLeavesStatesSet)
{
    struct Case {
        const char* method;
        HRESULT result;
        const char* message;
    };
    for (const Case& c : {Case{"Lock", D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
                          Case{"DrawPrimitive", D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR"}}) {
        fake.failNext(c.method, c.result);
        try {
            sprite->Render(Identity(), Points(1));
            ADD_FAILURE() << c.method << ": no error raised";
        } catch (const EDirectXError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_EQ(fake.device()->renderState(D3DRS_ZWRITEENABLE), static_cast<DWORD>(FALSE)) << c.method;
        EXPECT_EQ(fake.device()->renderState(D3DRS_SHADEMODE), static_cast<DWORD>(D3DSHADE_FLAT)) << c.method;
    }
}

TEST_F(Primitives, SpriteTextureLoadsWithMeshParametersOrStaysNone)
{
    sprite->LoadTexture(KESTRIX_X_SAMPLES_DIR "/test.png");
    ASSERT_NE(sprite->Texture, nullptr);
    const auto created = fake.callTexts({"CreateTexture"});
    ASSERT_EQ(created.size(), 1u);
    // 4 mip levels, usage 0, managed pool.
    EXPECT_NE(created[0].find(", 4, 0, "), std::string::npos) << created[0];
    EXPECT_NE(created[0].find(", 1, tex#"), std::string::npos) << created[0];

    fake.clearCalls();
    sprite->Render(Identity(), Points(1));
    EXPECT_EQ(fake.callTexts({"SetTexture"}),
              (std::vector<std::string>{"SetTexture(0, tex#1)", "SetTexture(0, null)"}));

    sprite->LoadTexture("no such marker.png");
    EXPECT_EQ(sprite->Texture, nullptr);
}

} // namespace
