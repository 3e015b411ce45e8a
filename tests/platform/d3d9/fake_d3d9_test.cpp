// The recording fake answers from its script, logs calls with their
// arguments and applies the runtime's resource rules.
#include "fake_d3d9.h"

#include "d3dx9math.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Texts = std::vector<std::string>;

class FakeD3D9Test : public testing::Test {
protected:
    void SetUp() override { d3d = fake.createDirect3D(); }
    void TearDown() override
    {
        SafeRelease(device);
        SafeRelease(d3d);
        EXPECT_EQ(fake.liveObjects(), 0);
    }

    void createDevice()
    {
        D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.BackBufferWidth = 320;
        pp.BackBufferHeight = 200;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp.hDeviceWindow = window();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
    }

    // Any non-null handle will do: the fake never touches the window.
    static HWND window() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000)); }

    FakeD3D9 fake;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

TEST_F(FakeD3D9Test, EnumerationAnswersFromTheScriptedAdapters)
{
    FakeAdapter second;
    second.description = "Second adapter";
    second.deviceTypes = {D3DDEVTYPE_REF};
    second.modes = {{800, 600, 75, D3DFMT_R5G6B5}, {640, 400, 60, D3DFMT_R5G6B5}, {1024, 768, 60, D3DFMT_X8R8G8B8}};
    second.unusableFormats = {{D3DDEVTYPE_REF, D3DFMT_X8R8G8B8}};
    second.depthMismatches = {{D3DFMT_R5G6B5, D3DFMT_D24S8}};
    fake.adapters().push_back(second);

    ASSERT_EQ(d3d->GetAdapterCount(), 2u);
    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3D_OK);
    EXPECT_STREQ(id.Description, "Second adapter");
    ASSERT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_R5G6B5), 2u);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->EnumAdapterModes(1, D3DFMT_R5G6B5, 1, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 640u);
    EXPECT_EQ(mode.Height, 400u);
    EXPECT_EQ(d3d->EnumAdapterModes(1, D3DFMT_R5G6B5, 2, &mode), D3DERR_INVALIDCALL);

    D3DCAPS9 caps{};
    EXPECT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_REF, &caps), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(1, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(1, D3DDEVTYPE_REF, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK);
    const auto depth = [&](D3DFORMAT f) {
        return d3d->CheckDeviceFormat(1, D3DDEVTYPE_REF, D3DFMT_R5G6B5, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, f);
    };
    EXPECT_EQ(depth(D3DFMT_D24S8), D3D_OK);
    EXPECT_EQ(depth(D3DFMT_D15S1), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(1, D3DDEVTYPE_REF, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D24S8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(1, D3DDEVTYPE_REF, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D16), D3D_OK);
}

TEST_F(FakeD3D9Test, CallsAreLoggedWithTheirArguments)
{
    createDevice();
    fake.clearCalls();
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 1, 2, 3);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFFC0C0C0, 1.0f, 0);
    device->BeginScene();
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->LightEnable(0, TRUE);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);

    EXPECT_EQ(fake.callTexts(), (Texts{"Clear(0, null, 7, 0xFFC0C0C0, 1, 0)", "BeginScene()", "SetTransform(256)",
                                       "SetRenderState(7, 0)", "SetSamplerState(1, 6, 2)", "LightEnable(0, 1)",
                                       "EndScene()", "Present(null, null, null, null)"}));
    EXPECT_EQ(fake.calls()[2].matrix->_42, 2.0f);
    EXPECT_EQ(fake.callTexts({"BeginScene", "EndScene"}), (Texts{"BeginScene()", "EndScene()"}));
    // The device keeps what it was given.
    FakeDevice* state = fake.device();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->renderState(D3DRS_ZENABLE), 0u);
    EXPECT_EQ(state->transform(D3DTS_WORLD)._43, 3.0f);
    EXPECT_TRUE(state->lightEnabled(0));
    EXPECT_FALSE(state->inScene());
}

TEST_F(FakeD3D9Test, ScriptedResultsComeInOrderThenSuccess)
{
    createDevice();
    fake.failNext("TestCooperativeLevel", D3DERR_DEVICELOST, 2);
    fake.failNext("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    fake.failAlways("CreateDevice", D3DERR_OUTOFVIDEOMEMORY);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    IDirect3DDevice9* second = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window(), 0, &pp, &second), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(fake.calls().back().text(), "CreateDevice(0, 1, window, 0, null)");
    fake.succeed("CreateDevice");
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window(), 0, &pp, &second), D3D_OK);
    // A windowed device without a size gets the adapter's desktop size.
    EXPECT_EQ(pp.BackBufferWidth, 1024u);
    second->Release();
}

TEST_F(FakeD3D9Test, ResetNeedsDefaultPoolResourcesReleased)
{
    createDevice();
    IDirect3DVertexBuffer9* dynamic = nullptr;
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(3072 * 24, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS, 0x142,
                                         D3DPOOL_DEFAULT, &dynamic, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    EXPECT_EQ(fake.device()->defaultPoolResources(), 1);
    D3DPRESENT_PARAMETERS pp = fake.device()->presentParameters();
    pp.BackBufferWidth = 100;
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    dynamic->Release();
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(fake.device()->presentParameters().BackBufferWidth, 100u);
    managed->Release();
    EXPECT_EQ(fake.callTexts({"CreateVertexBuffer", "Reset", "Destroyed"}),
              (Texts{"CreateVertexBuffer(73728, 584, 322, 0, vb#1)", "Reset()", "Destroyed(vb#1)", "Reset()",
                     "Destroyed(tex#1)"}));
}

TEST_F(FakeD3D9Test, SurfacesForAKeptPictureAreRecordedAndBlockReset)
{
    createDevice();
    IDirect3DSurface9 *back = nullptr, *depth = nullptr, *colour = nullptr, *keptDepth = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    ASSERT_EQ(device->CreateRenderTarget(320, 200, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &colour, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateDepthStencilSurface(320, 200, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &keptDepth,
                                                nullptr),
              D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(depth->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_D24S8);
    EXPECT_EQ(desc.Usage, D3DUSAGE_DEPTHSTENCIL);
    EXPECT_EQ(device->StretchRect(back, nullptr, colour, nullptr, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(device->StretchRect(depth, nullptr, keptDepth, nullptr, D3DTEXF_NONE), D3D_OK);
    // Depth goes whole, between scenes, to depth only.
    EXPECT_EQ(device->StretchRect(back, nullptr, keptDepth, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    device->BeginScene();
    EXPECT_EQ(device->StretchRect(keptDepth, nullptr, depth, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    device->EndScene();
    for (IDirect3DSurface9* s : {back, depth, colour})
        s->Release();
    D3DPRESENT_PARAMETERS pp = fake.device()->presentParameters();
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    keptDepth->Release();
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(fake.callTexts({"CreateRenderTarget", "StretchRect"}),
              (Texts{"CreateRenderTarget(320, 200, 22, 0, 0, surface#3)",
                     "StretchRect(surface#1, null, surface#3, null, 0)",
                     "StretchRect(surface#2, null, surface#4, null, 0)",
                     "StretchRect(surface#1, null, surface#4, null, 0)",
                     "StretchRect(surface#4, null, surface#2, null, 0)"}));
}

TEST_F(FakeD3D9Test, DrawsNeedASceneAndAnUnlockedBufferAndRecordTheirVertices)
{
    createDevice();
    struct Vertex {
        float x, y, z;
        D3DCOLOR color;
        float u, v;
    };
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(6 * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0x142,
                                         D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    device->SetFVF(0x142);
    device->SetStreamSource(0, vb, 0, sizeof(Vertex));
    Vertex* data = nullptr;
    ASSERT_EQ(vb->Lock(3 * sizeof(Vertex), 3 * sizeof(Vertex), reinterpret_cast<void**>(&data), D3DLOCK_NOOVERWRITE),
              D3D_OK);
    data[1] = {1, 2, 3, 0xFF00FF00, 0.5f, 0.25f};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL); // no scene
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL); // locked
    vb->Unlock();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 4, 1), D3DERR_INVALIDCALL); // past the end
    device->EndScene();

    const FakeCall& draw = fake.calls()[fake.calls().size() - 3];
    ASSERT_EQ(draw.text(), "DrawPrimitive(4, 3, 1)");
    ASSERT_EQ(draw.vertices.size(), 3 * sizeof(Vertex));
    Vertex second{};
    std::memcpy(&second, draw.vertices.data() + sizeof(Vertex), sizeof(Vertex));
    EXPECT_EQ(second.color, 0xFF00FF00u);
    EXPECT_EQ(second.v, 0.25f);
    EXPECT_EQ(fake.callTexts({"Lock"}), (Texts{"Lock(vb#1, 72, 72, 4096)"}));
    vb->Release();
}

TEST_F(FakeD3D9Test, ResourcesKeepTheirDeviceAlive)
{
    createDevice();
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    const int live = fake.liveObjects(); // Direct3D, device, index buffer
    EXPECT_EQ(live, 3);
    device->Release();
    device = nullptr;
    EXPECT_EQ(fake.liveObjects(), live);
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(ib->GetDevice(&owner), D3D_OK);
    owner->Release();
    ib->Release();
    EXPECT_EQ(fake.liveObjects(), 1);
    EXPECT_EQ(fake.device(), nullptr);
}

} // namespace
