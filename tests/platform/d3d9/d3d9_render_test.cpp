// Pixels the OpenGL device draws, read back from its back buffer and
// compared with what Direct3D 9's formulas give for the same calls.
#include "d3d9_test_window.h"

#include "d3d9.h"
#include "d3d9_gl_internal.h"
#include "d3dx9math.h"
#include "d3dx9mesh.h"
#include "d3dx9tex.h"

#include <QBuffer>
#include <QImage>
#include <QOpenGLExtraFunctions>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct ColorVertex {
    float x, y, z;
    D3DCOLOR color;
};
constexpr DWORD kColorFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL;

// The sprite and line primitives' vertex (24 bytes, FVF 0x142).
struct SpriteVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kSpriteFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(sizeof(SpriteVertex) == 24 && kSpriteFvf == 0x142);

// The light the model view sets in its restore handler.
D3DLIGHT9 ViewLight()
{
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.8f, 0.8f, 0.8f, 0.0f};
    light.Specular = {0.6f, 0.6f, 0.6f, 0.0f};
    light.Ambient = {0.6f, 0.6f, 0.6f, 0.0f};
    light.Position = {-100.0f, 100.0f, 0.0f};
    light.Direction = {0.7071f, -0.7071f, 0.0f};
    light.Range = 100000.0f;
    light.Attenuation0 = 1.0f;
    return light;
}

// Two clockwise triangles covering the rectangle (NDC, y up) at depth z.
std::vector<ColorVertex> Quad(float x0, float y0, float x1, float y1, float z, D3DCOLOR color)
{
    const ColorVertex tl{x0, y1, z, color}, tr{x1, y1, z, color}, bl{x0, y0, z, color}, br{x1, y0, z, color};
    return {tl, tr, bl, tr, br, bl};
}

struct Rgb {
    double r, g, b;
};

void ExpectPixel(QRgb actual, Rgb expected, int tolerance, const char* where)
{
    EXPECT_NEAR(qRed(actual), expected.r, tolerance) << where;
    EXPECT_NEAR(qGreen(actual), expected.g, tolerance) << where;
    EXPECT_NEAR(qBlue(actual), expected.b, tolerance) << where;
}

class D3D9Render : public testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override
    {
        window = std::make_unique<TestWindow>(kSize, kSize);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        params = {};
        params.Windowed = TRUE;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.EnableAutoDepthStencil = TRUE;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window.get(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                    &device),
                  D3D_OK);
    }

    void TearDown() override
    {
        SafeRelease(device);
        SafeRelease(d3d);
    }

    // The back buffer through GetBackBuffer and LockRect, top row first.
    QImage backBuffer()
    {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        QImage image(static_cast<int>(desc.Width), static_cast<int>(desc.Height), QImage::Format_RGB32);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(image.scanLine(y), static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch,
                        desc.Width * 4);
        surface->UnlockRect();
        surface->Release();
        return image;
    }

    template <class Vertex>
    IDirect3DVertexBuffer9* buffer(const std::vector<Vertex>& vertices, DWORD fvf)
    {
        IDirect3DVertexBuffer9* vb = nullptr;
        const auto bytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
        EXPECT_EQ(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        void* data = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, vertices.data(), bytes);
        EXPECT_EQ(vb->Unlock(), D3D_OK);
        return vb;
    }

    // A write-only index buffer holding indices (16 or 32 bits, as Index).
    template <class Index>
    IDirect3DIndexBuffer9* indexBuffer(const std::vector<Index>& indices, D3DPOOL pool)
    {
        static_assert(sizeof(Index) == 2 || sizeof(Index) == 4);
        IDirect3DIndexBuffer9* ib = nullptr;
        const auto bytes = static_cast<UINT>(indices.size() * sizeof(Index));
        EXPECT_EQ(device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, sizeof(Index) == 2 ? D3DFMT_INDEX16 : D3DFMT_INDEX32,
                                            pool, &ib, nullptr),
                  D3D_OK);
        void* data = nullptr;
        EXPECT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, indices.data(), bytes);
        EXPECT_EQ(ib->Unlock(), D3D_OK);
        return ib;
    }

    // One draw call of a whole list, inside its own scene.
    template <class Vertex>
    void draw(const std::vector<Vertex>& vertices, DWORD fvf, D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST)
    {
        IDirect3DVertexBuffer9* vb = buffer(vertices, fvf);
        const UINT perPrimitive = type == D3DPT_LINELIST ? 2 : 3;
        device->SetFVF(fvf);
        device->SetStreamSource(0, vb, 0, sizeof(Vertex));
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(device->DrawPrimitive(type, 0, static_cast<UINT>(vertices.size()) / perPrimitive), D3D_OK);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        vb->Release();
    }

    // Unlit coloured vertices from vb, indexed through ib.
    void drawFrom(IDirect3DVertexBuffer9* vb, IDirect3DIndexBuffer9* ib)
    {
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetFVF(kColorFvf);
        device->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
        device->SetIndices(ib);
    }

    void clear(D3DCOLOR color)
    {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, color, 1.0f, 0),
                  D3D_OK);
    }

    std::unique_ptr<TestWindow> window;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS params{};
};

TEST_F(D3D9Render, ClearGivesTheExactColourAndRectanglesLimitIt)
{
    clear(0xFFC0C0C0);
    const QImage all = backBuffer();
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            ASSERT_EQ(all.pixel(x, y) & 0xFFFFFF, 0xC0C0C0u) << x << "," << y;

    const D3DRECT rect{8, 4, 20, 10};
    ASSERT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    const QImage part = backBuffer();
    EXPECT_EQ(part.pixel(8, 4) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(part.pixel(19, 9) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(part.pixel(20, 9) & 0xFFFFFF, 0xC0C0C0u);
    EXPECT_EQ(part.pixel(8, 10) & 0xFFFFFF, 0xC0C0C0u);
}

TEST_F(D3D9Render, BackBufferDescriptionMatchesTheWindow)
{
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
    surface->Release();
    EXPECT_EQ(desc.Width, static_cast<UINT>(kSize));
    EXPECT_EQ(desc.Height, static_cast<UINT>(kSize));
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Type, D3DRTYPE_SURFACE);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    // CreateDevice reports what it filled in.
    EXPECT_EQ(params.BackBufferWidth, static_cast<UINT>(kSize));
    EXPECT_EQ(params.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(params.BackBufferCount, 1u);
}

TEST_F(D3D9Render, PresentCopiesTheBackBufferIntoTheWindow)
{
    clear(0xFF336699);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(window->framesShown, 1);
    const QImage shown = window->shownImage();
    EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(shown.pixel(kSize - 1, kSize - 1) & 0xFFFFFF, 0x336699u);

    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
}

TEST_F(D3D9Render, FramesAfterForeignOpenGLCodeStillGoToTheBackBuffer)
{
    // A host widget binds its own framebuffer and changes state before
    // painting; the next frame must not land there.
    clear(0xFF000000);
    window->makeCurrent();
    auto* gl = window->context()->extraFunctions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, window->framebuffer());
    gl->glEnable(GL_SCISSOR_TEST);
    gl->glScissor(0, 0, 1, 1);
    gl->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    clear(0xFF00FF00);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    draw(Quad(-1, -1, 0, 1, 0.5f, 0xFFFF0000), kColorFvf);
    const QImage image = backBuffer();
    EXPECT_EQ(image.pixel(40, 40) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(image.pixel(10, 40) & 0xFFFFFF, 0xFF0000u);
    EXPECT_NE(window->shownImage().pixel(40, 40) & 0xFFFFFF, 0x00FF00u); // nothing went to the window
}

// Direct3D 9's vertex lighting for one directional light and the view at
// the origin looking along +z (world and view are identity here).
struct LitColor {
    Rgb diffuse;
    Rgb specular;
};

LitColor LightVertex(const D3DXVECTOR3& position, D3DXVECTOR3 normal, const D3DMATERIAL9& m, const D3DLIGHT9& l)
{
    auto unit = [](D3DXVECTOR3 v) {
        const double n = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
        return std::array<double, 3>{v.x / n, v.y / n, v.z / n};
    };
    auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    const std::array<double, 3> n{normal.x, normal.y, normal.z};
    const auto d = unit(D3DXVECTOR3(l.Direction));
    const std::array<double, 3> toLight{-d[0], -d[1], -d[2]};
    const double nDotL = std::max(0.0, dot(n, toLight));
    const auto toEye = unit(D3DXVECTOR3(-position.x, -position.y, -position.z));
    const auto h = unit(D3DXVECTOR3(static_cast<float>(toEye[0] + toLight[0]), static_cast<float>(toEye[1] + toLight[1]),
                                    static_cast<float>(toEye[2] + toLight[2])));
    const double nDotH = dot(n, h);
    const double spec = nDotL > 0 && nDotH > 0 ? std::pow(nDotH, m.Power) : 0.0;
    auto channel = [&](float ma, float md, float me, float ms, float la, float ld, float ls, double& out, double& s) {
        out = std::clamp(ma * la + md * ld * nDotL + me, 0.0, 1.0) * 255.0;
        s = std::clamp(ms * ls * spec, 0.0, 1.0) * 255.0;
    };
    LitColor c{};
    channel(m.Ambient.r, m.Diffuse.r, m.Emissive.r, m.Specular.r, l.Ambient.r, l.Diffuse.r, l.Specular.r,
            c.diffuse.r, c.specular.r);
    channel(m.Ambient.g, m.Diffuse.g, m.Emissive.g, m.Specular.g, l.Ambient.g, l.Diffuse.g, l.Specular.g,
            c.diffuse.g, c.specular.g);
    channel(m.Ambient.b, m.Diffuse.b, m.Emissive.b, m.Specular.b, l.Ambient.b, l.Diffuse.b, l.Specular.b,
            c.diffuse.b, c.specular.b);
    return c;
}

TEST_F(D3D9Render, LitTriangleHasTheColourOfTheLightingFormula)
{
    D3DMATERIAL9 material{};
    material.Diffuse = {0.5f, 0.25f, 0.75f, 1.0f};
    material.Ambient = {0.2f, 0.3f, 0.1f, 1.0f};
    material.Specular = {0.4f, 0.5f, 0.6f, 1.0f};
    material.Emissive = {0.05f, 0.0f, 0.0f, 0.0f};
    material.Power = 8.0f;
    const D3DLIGHT9 light = ViewLight();
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);

    // Clockwise on screen; each corner with its own normal, so the colour
    // varies across the triangle as Gouraud shading interpolates it.
    D3DXVECTOR3 normals[3] = {{-1.0f, 1.0f, -1.0f}, {0.0f, 0.0f, -1.0f}, {-1.0f, 0.4f, -0.5f}};
    for (auto& n : normals)
        D3DXVec3Normalize(&n, &n);
    const D3DXVECTOR3 corners[3] = {{-0.8f, -0.8f, 0.5f}, {-0.8f, 0.8f, 0.5f}, {0.8f, -0.8f, 0.5f}};
    std::vector<LitVertex> vertices;
    for (int i = 0; i < 3; ++i)
        vertices.push_back({corners[i].x, corners[i].y, corners[i].z, normals[i].x, normals[i].y, normals[i].z});

    clear(0xFF000000);
    draw(vertices, kLitFvf);
    const QImage image = backBuffer();

    LitColor lit[3];
    for (int i = 0; i < 3; ++i)
        lit[i] = LightVertex(corners[i], normals[i], material, light);
    // Direct3D 9 samples pixel (x, y) at screen position (x, y).
    auto screen = [](const D3DXVECTOR3& p) {
        return std::array<double, 2>{(p.x + 1.0) / 2.0 * kSize, (1.0 - p.y) / 2.0 * kSize};
    };
    const auto a = screen(corners[0]), b = screen(corners[1]), c = screen(corners[2]);
    const double area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    for (const auto& [px, py] : {std::pair{10, 50}, {20, 40}, {30, 50}, {12, 20}, {45, 52}}) {
        const double wb = ((px - a[0]) * (c[1] - a[1]) - (py - a[1]) * (c[0] - a[0])) / area;
        const double wc = ((b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0])) / area;
        const double wa = 1.0 - wb - wc;
        // Diffuse and specular are interpolated separately and added per
        // pixel; the sum of the interpolations is the interpolated sum.
        auto at = [&](double Rgb::*channel) {
            double sum = 0.0;
            const double weight[3] = {wa, wb, wc};
            for (int i = 0; i < 3; ++i)
                sum += weight[i] * (lit[i].diffuse.*channel + lit[i].specular.*channel);
            return std::min(255.0, sum);
        };
        const Rgb expected{at(&Rgb::r), at(&Rgb::g), at(&Rgb::b)};
        ExpectPixel(image.pixel(px, py), expected, 2, (std::to_string(px) + "," + std::to_string(py)).c_str());
    }
}

TEST_F(D3D9Render, LightFacingAwayLeavesAmbientAndEmissiveOnly)
{
    // Worked by hand: normal (0, 0, -1) is perpendicular to the light, so
    // colour = ambient 0.6 x (0.2, 0.3, 0.1) + emissive (0.05, 0, 0)
    //        = (0.17, 0.18, 0.06) -> (43, 46, 15); no specular.
    D3DMATERIAL9 material{};
    material.Diffuse = {0.5f, 0.25f, 0.75f, 1.0f};
    material.Ambient = {0.2f, 0.3f, 0.1f, 1.0f};
    material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    material.Emissive = {0.05f, 0.0f, 0.0f, 0.0f};
    material.Power = 4.0f;
    const D3DLIGHT9 light = ViewLight();
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    std::vector<LitVertex> vertices;
    for (const auto& v : Quad(-1, -1, 1, 1, 0.5f, 0))
        vertices.push_back({v.x, v.y, v.z, 0.0f, 0.0f, -1.0f});
    clear(0xFF000000);
    draw(vertices, kLitFvf);
    ExpectPixel(backBuffer().pixel(32, 32), {43, 46, 15}, 1, "centre");
}

TEST_F(D3D9Render, SpriteQuadModulatesVertexColourWithTheTexture)
{
    // A 2 x 2 texture through D3DX: white, half-transparent red, green,
    // quarter-transparent blue.
    QImage texels(2, 2, QImage::Format_ARGB32);
    texels.setPixel(0, 0, 0xFFFFFFFF);
    texels.setPixel(1, 0, 0x80FF0000);
    texels.setPixel(0, 1, 0xFF00FF00);
    texels.setPixel(1, 1, 0x400000FF);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    texels.save(&out, "PNG");
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, png.constData(), static_cast<UINT>(png.size()),
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 4, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
              D3D_OK);

    // The sprite primitive's set-up: material diffuse 0 and ambient twice
    // the colour, the colour itself in the vertices, flat shading, no depth
    // writes, linear filtering, stage 0 modulating colour and alpha.
    const D3DXCOLOR color(0.25f, 0.5f, 1.0f, 0.75f);
    D3DMATERIAL9 material{};
    material.Ambient = {2 * color.r, 2 * color.g, 2 * color.b, 0.0f};
    const D3DLIGHT9 light = ViewLight();
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    for (D3DSAMPLERSTATETYPE s : {D3DSAMP_MIPFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER})
        device->SetSamplerState(0, s, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetMaterial(&material);
    device->SetTexture(0, texture);

    // Corners as the sprite orders them for a camera looking along +z: c0
    // top right, c1 top left, c2 bottom right, c3 bottom left.
    const D3DCOLOR vertexColor = color;
    ASSERT_EQ(vertexColor, 0xBF4080FFu); // 0.75 -> 191, 0.25 -> 64, 0.5 -> 128, 1 -> 255
    const SpriteVertex c[4] = {{1, 1, 0.5f, vertexColor, 0, 0},
                               {-1, 1, 0.5f, vertexColor, 1, 0},
                               {1, -1, 0.5f, vertexColor, 0, 1},
                               {-1, -1, 0.5f, vertexColor, 1, 1}};
    const std::vector<SpriteVertex> vertices{c[0], c[3], c[1], c[0], c[2], c[3]};
    clear(0xFF204060);
    draw(vertices, kSpriteFvf);
    const QImage image = backBuffer();
    device->SetTexture(0, nullptr);
    texture->Release();

    // Lit colour: ambient only (no normals), 0.6 x 2 x colour, clamped; its
    // alpha the vertex alpha. Then texel x lit, blended over the background.
    const Rgb lit{std::min(1.0, 1.2 * color.r), std::min(1.0, 1.2 * color.g), std::min(1.0, 1.2 * color.b)};
    const double vertexAlpha = 191.0 / 255.0;
    const Rgb background{0x20, 0x40, 0x60};
    auto expected = [&](QRgb texel) {
        const double a = qAlpha(texel) / 255.0 * vertexAlpha;
        auto ch = [&](double t, double l, double bg) { return t * l * a + bg * (1.0 - a); };
        return Rgb{ch(qRed(texel), lit.r, background.r), ch(qGreen(texel), lit.g, background.g),
                   ch(qBlue(texel), lit.b, background.b)};
    };
    // u runs from right to left in this corner order.
    ExpectPixel(image.pixel(48, 16), expected(texels.pixel(0, 0)), 2, "texel 0,0");
    ExpectPixel(image.pixel(16, 16), expected(texels.pixel(1, 0)), 2, "texel 1,0");
    ExpectPixel(image.pixel(48, 48), expected(texels.pixel(0, 1)), 2, "texel 0,1");
    ExpectPixel(image.pixel(16, 48), expected(texels.pixel(1, 1)), 2, "texel 1,1");
}

TEST_F(D3D9Render, SourceAlphaBlendingMixesWithWhatIsThere)
{
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    clear(0xFFFF0000);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    draw(Quad(-1, -1, 0, 1, 0.5f, 0x800000FF), kColorFvf);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    draw(Quad(0, -1, 1, 1, 0.5f, 0x800000FF), kColorFvf);
    const QImage image = backBuffer();
    const double a = 128.0 / 255.0;
    ExpectPixel(image.pixel(16, 32), {255 * (1 - a), 0, 255 * a}, 1, "blended");
    ExpectPixel(image.pixel(48, 32), {0, 0, 255}, 0, "replaced");
}

TEST_F(D3D9Render, DepthTestAndDepthWritesSwitchIndependently)
{
    struct Case {
        const char* name;
        DWORD zEnable;
        DWORD nearWritesDepth;
        QRgb expected;
    };
    const Case cases[] = {
        {"depth test keeps the nearer green", D3DZB_TRUE, TRUE, 0x00FF00},
        {"without depth test the later red lies on top", D3DZB_FALSE, TRUE, 0xFF0000},
        {"green wrote no depth, so red passes", D3DZB_TRUE, FALSE, 0xFF0000},
    };
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    for (const Case& c : cases) {
        clear(0xFF000000);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, c.nearWritesDepth);
        draw(Quad(-1, -1, 1, 1, 0.2f, 0xFF00FF00), kColorFvf);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetRenderState(D3DRS_ZENABLE, c.zEnable);
        draw(Quad(-1, -1, 1, 1, 0.8f, 0xFFFF0000), kColorFvf);
        EXPECT_EQ(backBuffer().pixel(32, 32) & 0xFFFFFF, c.expected) << c.name;
    }
}

TEST_F(D3D9Render, CullModeRemovesTrianglesByTheirWindingOnScreen)
{
    // a -> b -> c runs clockwise on screen (bottom left, top left, bottom right).
    const ColorVertex a{-0.5f, -0.5f, 0.5f, 0xFFFFFFFF}, b{-0.5f, 0.5f, 0.5f, 0xFFFFFFFF},
        c{0.5f, -0.5f, 0.5f, 0xFFFFFFFF};
    struct Case {
        DWORD cull;
        bool clockwise;
        bool drawn;
    };
    const Case cases[] = {{D3DCULL_CCW, true, true},  {D3DCULL_CCW, false, false}, {D3DCULL_CW, true, false},
                          {D3DCULL_CW, false, true},  {D3DCULL_NONE, true, true},  {D3DCULL_NONE, false, true}};
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    for (const Case& k : cases) {
        clear(0xFF000000);
        device->SetRenderState(D3DRS_CULLMODE, k.cull);
        draw(k.clockwise ? std::vector<ColorVertex>{a, b, c} : std::vector<ColorVertex>{a, c, b}, kColorFvf);
        EXPECT_EQ((backBuffer().pixel(24, 40) & 0xFFFFFF) != 0, k.drawn)
            << "cull " << k.cull << (k.clockwise ? " clockwise" : " counter-clockwise");
    }
}

TEST_F(D3D9Render, FlatShadingTakesTheFirstVertexColour)
{
    const std::vector<ColorVertex> triangle{{-1, -1, 0.5f, 0xFFFF0000}, {-1, 1, 0.5f, 0xFF00FF00},
                                            {1, -1, 0.5f, 0xFF0000FF}};
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    clear(0xFF000000);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    draw(triangle, kColorFvf);
    EXPECT_EQ(backBuffer().pixel(50, 60) & 0xFFFFFF, 0xFF0000u);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    draw(triangle, kColorFvf);
    const QRgb nearBlue = backBuffer().pixel(60, 62);
    EXPECT_GT(qBlue(nearBlue), 200);
    EXPECT_LT(qRed(nearBlue), 40);
}

TEST_F(D3D9Render, LineListDrawsOneSegmentPerPair)
{
    // Row 20 and columns 4 to 60 in screen space.
    const float y = 1.0f - 2.0f * 20.0f / kSize;
    const float x0 = 2.0f * 4.0f / kSize - 1.0f, x1 = 2.0f * 60.0f / kSize - 1.0f;
    const std::vector<ColorVertex> line{{x0, y, 0.5f, 0xFF00FF00}, {x1, y, 0.5f, 0xFF00FF00}};
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    clear(0xFF000000);
    draw(line, kColorFvf, D3DPT_LINELIST);
    const QImage image = backBuffer();
    for (int x = 8; x < 56; ++x)
        EXPECT_EQ(image.pixel(x, 20) & 0xFFFFFF, 0x00FF00u) << x;
    EXPECT_EQ(image.pixel(30, 18) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(30, 22) & 0xFFFFFF, 0u);
}

TEST_F(D3D9Render, NoOverwriteBatchLeavesTheDrawnBatchIntact)
{
    constexpr UINT kQuad = 6 * sizeof(ColorVertex);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * kQuad, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kColorFvf,
                                         D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    auto fill = [&](UINT offset, DWORD flags, const std::vector<ColorVertex>& quad) {
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(offset, kQuad, &data, flags), D3D_OK);
        std::memcpy(data, quad.data(), kQuad);
        ASSERT_EQ(vb->Unlock(), D3D_OK);
    };
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(kColorFvf);
    device->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
    clear(0xFF000000);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    fill(0, D3DLOCK_DISCARD, Quad(-1, -1, 0, 1, 0.5f, 0xFFFF0000));
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    fill(kQuad, D3DLOCK_NOOVERWRITE, Quad(0, -1, 1, 1, 0.5f, 0xFF0000FF));
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 6, 2), D3D_OK);
    // Wrapping round discards; what was drawn before stays drawn.
    fill(0, D3DLOCK_DISCARD, Quad(-1, 0, 1, 1, 0.5f, 0xFF00FF00));
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    // A locked range is the caller's: nothing draws from a locked buffer.
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(2 * kQuad, kQuad, &data, D3DLOCK_NOOVERWRITE), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    vb->Release();

    const QImage image = backBuffer();
    EXPECT_EQ(image.pixel(16, 48) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image.pixel(48, 48) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(image.pixel(16, 16) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(image.pixel(48, 16) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(D3D9Render, IndexedDrawingUsesBaseVertexAndRefusesIndicesPastTheVertices)
{
    std::vector<ColorVertex> vertices{{0, 0, 0, 0}}; // unused first vertex: base vertex 1 skips it
    for (const ColorVertex& v : {ColorVertex{-1, 1, 0.5f, 0xFFFFFF00}, ColorVertex{1, 1, 0.5f, 0xFFFFFF00},
                                 ColorVertex{-1, -1, 0.5f, 0xFFFFFF00}, ColorVertex{1, -1, 0.5f, 0xFFFFFF00}})
        vertices.push_back(v);
    IDirect3DVertexBuffer9* vb = buffer(vertices, kColorFvf);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(8 * sizeof(WORD), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib,
                                        nullptr),
              D3D_OK);
    const WORD indices[8] = {0, 1, 2, 1, 3, 2, 9, 9};
    void* data = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, indices, sizeof indices);
    ASSERT_EQ(ib->Unlock(), D3D_OK);

    drawFrom(vb, ib);
    clear(0xFF000000);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 4, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2), D3DERR_INVALIDCALL); // no scene
    const QImage image = backBuffer();
    EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(image.pixel(58, 58) & 0xFFFFFF, 0xFFFF00u);
    ib->Release();
    vb->Release();
}

TEST_F(D3D9Render, ResetNeedsDefaultPoolResourcesReleasedAndKeepsManagedTextures)
{
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    D3DLOCKED_RECT rect{};
    ASSERT_EQ(managed->LockRect(0, &rect, nullptr, 0), D3D_OK);
    *static_cast<DWORD*>(rect.pBits) = 0xFF00C0FF;
    ASSERT_EQ(managed->UnlockRect(0), D3D_OK);

    IDirect3DVertexBuffer9* dynamic = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(256, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kColorFvf, D3DPOOL_DEFAULT,
                                         &dynamic, nullptr),
              D3D_OK);
    IDirect3DSurface9* backSurface = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backSurface), D3D_OK);

    D3DPRESENT_PARAMETERS pp = params;
    pp.BackBufferWidth = 32;
    pp.BackBufferHeight = 16;
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    dynamic->Release();
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL); // the back buffer is still held
    backSurface->Release();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);

    // Everything set before is back at its default, the size is new.
    DWORD lighting = 0;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, static_cast<DWORD>(TRUE));
    IDirect3DSurface9* surface = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    surface->Release();
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);

    // The managed texture still draws.
    std::vector<SpriteVertex> quad;
    for (const ColorVertex& v : Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF))
        quad.push_back({v.x, v.y, v.z, v.color, 0.5f, 0.5f});
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTexture(0, managed);
    clear(0xFF000000);
    draw(quad, kSpriteFvf);
    EXPECT_EQ(backBuffer().pixel(16, 8) & 0xFFFFFF, 0x00C0FFu);
    device->SetTexture(0, nullptr);
    managed->Release();
}

TEST_F(D3D9Render, LostWindowLosesTheDeviceUntilReset)
{
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    window->lost = true;
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&params), D3DERR_DEVICELOST);
    window->lost = false;
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    clear(0xFF123456);
    EXPECT_EQ(backBuffer().pixel(3, 3) & 0xFFFFFF, 0x123456u);
}

TEST_F(D3D9Render, EdgesThroughPixelCentresCountOnTheTopAndLeftOnly)
{
    // Screen columns 8 to 24 and rows 0 to 32: Direct3D 9 samples pixel
    // (x, y) at exactly (x, y), so columns 8..23 and rows 0..31 are inside.
    auto ndcX = [](float x) { return 2.0f * x / kSize - 1.0f; };
    auto ndcY = [](float y) { return 1.0f - 2.0f * y / kSize; };
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    clear(0xFF000000);
    draw(Quad(ndcX(8), ndcY(32), ndcX(24), ndcY(0), 0.5f, 0xFFFFFFFF), kColorFvf);
    const QImage image = backBuffer();
    for (int y : {0, 31})
        for (int x : {8, 23})
            EXPECT_EQ(image.pixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
    EXPECT_EQ(image.pixel(7, 10) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(24, 10) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(12, 32) & 0xFFFFFF, 0u);
}

// A box lit by the view's light, black markers with a ring texture, a red
// selected marker and black lines: what the model view draws, in its side
// view. Set KESTRIX_SCREENSHOT to a file name to keep the picture.
TEST_F(D3D9Render, EditorFrameDrawsMeshMarkersAndLines)
{
    constexpr int kWidth = 256, kHeight = 192;
    TestWindow wide(kWidth, kHeight);
    D3DPRESENT_PARAMETERS pp = params;
    pp.BackBufferWidth = pp.BackBufferHeight = 0;
    pp.hDeviceWindow = &wide;
    IDirect3DDevice9* editor = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, &wide, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &editor), D3D_OK);
    std::swap(editor, device); // backBuffer() reads `device`

    // Restore handler state: light, render and sampler states, side view.
    const D3DLIGHT9 light = ViewLight();
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (DWORD sampler : {0u, 1u})
        for (D3DSAMPLERSTATETYPE s : {D3DSAMP_MIPFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER})
            device->SetSamplerState(sampler, s, D3DTEXF_LINEAR);
    const float zoom = 2.0f;
    const D3DXVECTOR3 eye(-10, 0, 0), at(1, 0, 0), up(0, 1, 0);
    D3DXMATRIX view, projection;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixOrthoLH(&projection, zoom, zoom * kHeight / kWidth, 0.01f, 100.0f);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);

    // The box: each face's corners clockwise seen from outside.
    std::vector<LitVertex> boxVertices;
    std::vector<WORD> boxIndices;
    const D3DXVECTOR3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a)
        for (float sign : {1.0f, -1.0f}) {
            const D3DXVECTOR3 n = axes[a] * sign;
            D3DXVECTOR3 u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
            if (sign < 0)
                std::swap(u, v); // u x v must be the outward normal
            const D3DXVECTOR3 size(0.5f, 0.3f, 0.4f);
            auto corner = [&](float su, float sv) {
                const D3DXVECTOR3 p = n + u * su + v * sv;
                return LitVertex{p.x * size.x, p.y * size.y, p.z * size.z, n.x, n.y, n.z};
            };
            const auto base = static_cast<WORD>(boxVertices.size());
            boxVertices.insert(boxVertices.end(), {corner(-1, -1), corner(1, -1), corner(-1, 1), corner(1, 1)});
            boxIndices.insert(boxIndices.end(), {base, WORD(base + 1), WORD(base + 2), WORD(base + 1), WORD(base + 3),
                                                 WORD(base + 2)});
        }
    IDirect3DVertexBuffer9* boxBuffer = buffer(boxVertices, kLitFvf);
    IDirect3DIndexBuffer9* boxIndexBuffer = indexBuffer(boxIndices, D3DPOOL_MANAGED);

    // The marker texture: an opaque white ring on transparent black.
    QImage ring(32, 32, QImage::Format_ARGB32);
    ring.fill(0);
    {
        QPainter painter(&ring);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 5));
        painter.drawEllipse(QRectF(3.5, 3.5, 25, 25));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(12, 12, 8, 8));
    }
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    ring.save(&out, "PNG");
    IDirect3DTexture9* symbol = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, png.constData(), static_cast<UINT>(png.size()),
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 4, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &symbol),
              D3D_OK);

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFFC0C0C0, 1.0f, 0),
              D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    D3DXMATRIX world;
    D3DXMatrixRotationYawPitchRoll(&world, 0.6f, 0.4f, 0.2f);
    device->SetTransform(D3DTS_WORLD, &world);
    D3DMATERIAL9 grey{};
    grey.Diffuse = {0.55f, 0.6f, 0.7f, 1.0f};
    grey.Ambient = grey.Diffuse;
    grey.Specular = {0.5f, 0.5f, 0.5f, 1.0f};
    grey.Power = 20.0f;
    device->SetMaterial(&grey);
    device->SetTexture(0, nullptr);
    device->SetFVF(kLitFvf);
    device->SetStreamSource(0, boxBuffer, 0, sizeof(LitVertex));
    device->SetIndices(boxIndexBuffer);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(boxVertices.size()), 0, 12),
              D3D_OK);

    // Markers and lines lie on top of the mesh.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    auto markers = [&](const std::vector<D3DXVECTOR3>& points, const D3DXCOLOR& color) {
        D3DMATERIAL9 m{};
        m.Ambient = {2 * color.r, 2 * color.g, 2 * color.b, 0};
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetMaterial(&m);
        device->SetTexture(0, symbol);
        // Camera-facing corners for a view along +x: side (0,0,1), up (0,1,0).
        const float size = 0.015f * zoom * 2.0f;
        const D3DXVECTOR3 side(0, 0, 1), upward(0, 1, 0);
        const D3DXVECTOR3 c[4] = {-side + upward, side + upward, -side - upward, side - upward};
        const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        std::vector<SpriteVertex> v;
        for (const D3DXVECTOR3& p : points)
            for (int k : {0, 3, 1, 0, 2, 3}) {
                const D3DXVECTOR3 q = p + c[k] * size;
                v.push_back({q.x, q.y, q.z, color, uv[k][0], uv[k][1]});
            }
        IDirect3DVertexBuffer9* vb = buffer(v, kSpriteFvf);
        device->SetFVF(kSpriteFvf);
        device->SetStreamSource(0, vb, 0, sizeof(SpriteVertex));
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(points.size() * 2)), D3D_OK);
        device->SetTexture(0, nullptr);
        device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        vb->Release();
    };
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    const D3DXVECTOR3 selected(0, 0.45f, -0.55f);
    markers({{0, -0.45f, 0.7f}, {0, 0.4f, 0.6f}, {0, -0.2f, -0.8f}}, D3DXCOLOR(0, 0, 0, 1));
    markers({selected}, D3DXCOLOR(1, 0, 0, 1));
    D3DMATERIAL9 black{};
    device->SetMaterial(&black);
    std::vector<SpriteVertex> lines{{selected.x, selected.y, selected.z, 0xFF000000, 0, 0},
                                    {selected.x, selected.y - 0.6f, selected.z, 0xFF000000, 0, 0},
                                    {selected.x, selected.y, selected.z, 0xFF000000, 0, 0},
                                    {selected.x, selected.y, selected.z + 0.4f, 0xFF000000, 0, 0}};
    IDirect3DVertexBuffer9* lineBuffer = buffer(lines, kSpriteFvf);
    device->SetStreamSource(0, lineBuffer, 0, sizeof(SpriteVertex));
    EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, 0, 2), D3D_OK);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    const QImage image = backBuffer();
    if (const char* file = std::getenv("KESTRIX_SCREENSHOT"))
        wide.shownImage().save(file);
    EXPECT_EQ(image.pixel(2, 2) & 0xFFFFFF, 0xC0C0C0u);
    // View x runs along -z, y up; 128 pixels per unit.
    auto screen = [&](const D3DXVECTOR3& p) { return QPoint(int(128 - p.z * 128), int(96 - p.y * 128)); };
    EXPECT_EQ(image.pixel(screen({0, -0.45f, 0.7f})) & 0xFFFFFF, 0u);          // black marker's dot
    // The red marker's ring, right of the lines that start at its centre.
    ExpectPixel(image.pixel(screen(selected) + QPoint(6, 0)), {255, 0, 0}, 8, "red ring");
    EXPECT_EQ(image.pixel(screen({0, selected.y - 0.4f, selected.z})) & 0xFFFFFF, 0u); // the downward line
    const QRgb face = image.pixel(128, 96);
    EXPECT_NE(face & 0xFFFFFF, 0xC0C0C0u); // the box covers the middle
    EXPECT_EQ(wide.shownImage().pixel(128, 96), face | 0xFF000000u);

    symbol->Release();
    lineBuffer->Release();
    boxIndexBuffer->Release();
    boxBuffer->Release();
    std::swap(editor, device);
    editor->Release();
}

TEST_F(D3D9Render, CallsWithBadArgumentsAreRefused)
{
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTransform(D3DTS_WORLD, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetMaterial(nullptr), D3DERR_INVALIDCALL);
    D3DLIGHT9 noDirection = ViewLight();
    noDirection.Direction = {0, 0, 0};
    EXPECT_EQ(device->SetLight(0, &noDirection), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetStreamSource(1, nullptr, 0, 0), D3DERR_INVALIDCALL);
    IDirect3DVertexBuffer9* vb = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(0, 0, kColorFvf, D3DPOOL_MANAGED, &vb, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateVertexBuffer(32, 0, kColorFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    void* data = nullptr;
    EXPECT_EQ(vb->Lock(16, 32, &data, 0), D3DERR_INVALIDCALL);
    device->SetFVF(kColorFvf);
    device->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL); // 3 vertices, 2 there
    device->EndScene();
    vb->Release();
}

// The kept picture of a frame: colour and depth copied out with StretchRect,
// the back buffer cleared, copied back, and a later draw tested against the
// depth that came back.
TEST_F(D3D9Render, StretchRectCopiesColourAndDepthOutAndBack)
{
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    IDirect3DSurface9* keptColour = nullptr;
    IDirect3DSurface9* keptDepth = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(kSize, kSize, params.BackBufferFormat, D3DMULTISAMPLE_NONE, 0, FALSE,
                                         &keptColour, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateDepthStencilSurface(kSize, kSize, params.AutoDepthStencilFormat, D3DMULTISAMPLE_NONE, 0,
                                                FALSE, &keptDepth, nullptr),
              D3D_OK);

    // A near green quad over the left half, on blue.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    clear(0xFF0000FF);
    draw(Quad(-1, -1, 0, 1, 0.2f, 0xFF00FF00), kColorFvf);
    const QImage drawn = backBuffer();
    ASSERT_EQ(device->StretchRect(back, nullptr, keptColour, nullptr, D3DTEXF_NONE), D3D_OK);
    ASSERT_EQ(device->StretchRect(depth, nullptr, keptDepth, nullptr, D3DTEXF_NONE), D3D_OK);
    clear(0xFF000000);
    ASSERT_EQ(device->StretchRect(keptColour, nullptr, back, nullptr, D3DTEXF_NONE), D3D_OK);
    ASSERT_EQ(device->StretchRect(keptDepth, nullptr, depth, nullptr, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(backBuffer(), drawn);
    // A far red quad over everything: hidden where the green's depth came back.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    draw(Quad(-1, -1, 1, 1, 0.8f, 0xFFFF0000), kColorFvf);
    const QImage after = backBuffer();
    EXPECT_EQ(after.pixel(8, 32) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(after.pixel(56, 32) & 0xFFFFFF, 0xFF0000u);

    // Rectangles count rows from the top: the top-left corner lands where asked.
    clear(0xFF000000);
    const D3DRECT corner{0, 0, 8, 4};
    ASSERT_EQ(device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    const RECT from{0, 0, 8, 4}, to{20, 30, 28, 34};
    ASSERT_EQ(device->StretchRect(back, &from, keptColour, &to, D3DTEXF_NONE), D3D_OK);
    ASSERT_EQ(device->StretchRect(keptColour, nullptr, back, nullptr, D3DTEXF_NONE), D3D_OK);
    const QImage moved = backBuffer();
    EXPECT_EQ(moved.pixel(20, 30) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(moved.pixel(27, 33) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(moved.pixel(28, 33) & 0xFFFFFF, 0x00FF00u);  // what the kept picture held there
    EXPECT_EQ(moved.pixel(0, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(moved.pixel(40, 10) & 0xFFFFFF, 0x0000FFu);

    // Depth goes whole, between scenes, to its own kind only; a held surface
    // of the default pool blocks Reset.
    EXPECT_EQ(device->StretchRect(depth, &from, keptDepth, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(back, nullptr, keptDepth, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(back, nullptr, back, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    const RECT outside{60, 60, 70, 70};
    EXPECT_EQ(device->StretchRect(back, &outside, keptColour, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->StretchRect(depth, nullptr, keptDepth, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    back->Release();
    depth->Release();
    D3DPRESENT_PARAMETERS pp = params;
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    keptColour->Release();
    keptDepth->Release();
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
}

// Where a buffer keeps its bytes, by pool and usage: a default-pool buffer
// that is not dynamic lives in OpenGL alone, as in video memory, and a
// readable lock reads them back from there.
TEST_F(D3D9Render, StaticDefaultPoolBuffersLiveInOpenGLAlone)
{
    const std::vector<ColorVertex> quad = {{-1, 1, 0.5f, 0xFF00FF00}, {1, 1, 0.5f, 0xFF00FF00},
                                           {-1, -1, 0.5f, 0xFF00FF00}, {1, -1, 0.5f, 0xFF00FF00}};
    const WORD indices[6] = {0, 1, 2, 1, 3, 2};
    const auto quadBytes = static_cast<UINT>(quad.size() * sizeof(ColorVertex));
    struct Case {
        const char* name;
        D3DPOOL pool;
        DWORD usage;
        bool keepsCopy;
    };
    for (const Case& c : {Case{"default, static", D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY, false},
                          Case{"default, static, readable", D3DPOOL_DEFAULT, 0, false},
                          Case{"default, dynamic", D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, true},
                          Case{"managed", D3DPOOL_MANAGED, D3DUSAGE_WRITEONLY, true}}) {
        SCOPED_TRACE(c.name);
        IDirect3DVertexBuffer9* vb = nullptr;
        IDirect3DIndexBuffer9* ib = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(quadBytes, c.usage, kColorFvf, c.pool, &vb, nullptr), D3D_OK);
        ASSERT_EQ(device->CreateIndexBuffer(sizeof indices, c.usage, D3DFMT_INDEX16, c.pool, &ib, nullptr), D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, quad.data(), quadBytes);
        ASSERT_EQ(vb->Unlock(), D3D_OK);
        ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, indices, sizeof indices);
        ASSERT_EQ(ib->Unlock(), D3D_OK);
        EXPECT_EQ(static_cast<d3d9gl::VertexBuffer*>(vb)->systemBytes(), c.keepsCopy ? quadBytes : 0u);
        EXPECT_EQ(static_cast<d3d9gl::IndexBuffer*>(ib)->systemBytes(), c.keepsCopy ? sizeof indices : 0u);

        ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(std::memcmp(data, quad.data(), quadBytes), 0);
        ASSERT_EQ(vb->Unlock(), D3D_OK);
        ASSERT_EQ(ib->Lock(4, 4, &data, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(std::memcmp(data, indices + 2, 4), 0);
        ASSERT_EQ(ib->Unlock(), D3D_OK);

        drawFrom(vb, ib);
        clear(0xFF000000);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(backBuffer().pixel(32, 32) & 0xFFFFFF, 0x00FF00u);
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        ib->Release();
        vb->Release();
    }
}

// The largest index is kept per block as indices are written, so that a
// draw need not read them: an index past the vertices written by a lock of
// a few indices in the middle must still stop exactly the draws that use it.
TEST_F(D3D9Render, AnIndexPastTheVerticesWrittenByAPartialLockRefusesTheDrawsThatUseIt)
{
    const std::vector<ColorVertex> quad = {{-1, 1, 0.5f, 0xFF00FF00}, {1, 1, 0.5f, 0xFF00FF00},
                                           {-1, -1, 0.5f, 0xFF00FF00}, {1, -1, 0.5f, 0xFF00FF00}};
    IDirect3DVertexBuffer9* vb = buffer(quad, kColorFvf);
    constexpr UINT kTriangles = 1000; // 3000 indices: three blocks of the kept largest index
    std::vector<WORD> indices;
    for (UINT t = 0; t < kTriangles; ++t)
        indices.insert(indices.end(), {0, 1, 2});
    for (const D3DPOOL pool : {D3DPOOL_DEFAULT, D3DPOOL_MANAGED}) {
        SCOPED_TRACE(pool == D3DPOOL_DEFAULT ? "default pool" : "managed pool");
        IDirect3DIndexBuffer9* ib = indexBuffer(indices, pool);
        void* data = nullptr;
        const auto writeIndex = [&](UINT at, WORD value) {
            ASSERT_EQ(ib->Lock(at * 2, 2, &data, 0), D3D_OK);
            std::memcpy(data, &value, 2);
            ASSERT_EQ(ib->Unlock(), D3D_OK);
        };
        drawFrom(vb, ib);
        const auto draw = [&](UINT firstTriangle, UINT triangles) {
            device->BeginScene();
            const HRESULT hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, firstTriangle * 3, triangles);
            device->EndScene();
            return hr;
        };
        EXPECT_EQ(draw(0, kTriangles), D3D_OK);
        writeIndex(1501, 9); // the middle of triangle 500, in the second block
        struct Draw {
            const char* name;
            UINT first, count;
            HRESULT expected;
        };
        for (const Draw& d : {Draw{"all", 0, kTriangles, D3DERR_INVALIDCALL},
                              Draw{"that triangle", 500, 1, D3DERR_INVALIDCALL},
                              Draw{"ending with it", 100, 401, D3DERR_INVALIDCALL},
                              Draw{"up to it", 0, 500, D3D_OK},
                              Draw{"from after it", 501, kTriangles - 501, D3D_OK},
                              Draw{"its neighbours in its block", 499, 1, D3D_OK}}) {
            SCOPED_TRACE(d.name);
            EXPECT_EQ(draw(d.first, d.count), d.expected);
        }
        writeIndex(1501, 1); // the largest index goes down again
        EXPECT_EQ(draw(0, kTriangles), D3D_OK);
        device->SetIndices(nullptr);
        ib->Release();
    }
    device->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
}

// A window whose context goes (a reparented widget) takes every OpenGL
// object with it. Until the host releases them before Reset, buffers that
// lived in OpenGL alone still give what they held: the host's invalidate
// handler reads its meshes back from them.
TEST_F(D3D9Render, BuffersInOpenGLAloneOutliveTheirContextUntilReleased)
{
    const std::vector<ColorVertex> quad = {{-1, 1, 0.5f, 0xFF0000FF}, {1, 1, 0.5f, 0xFF0000FF},
                                           {-1, -1, 0.5f, 0xFF0000FF}, {1, -1, 0.5f, 0xFF0000FF}};
    const auto quadBytes = static_cast<UINT>(quad.size() * sizeof(ColorVertex));
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(quadBytes, D3DUSAGE_WRITEONLY, kColorFvf, D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, quad.data(), quadBytes);
    ASSERT_EQ(vb->Unlock(), D3D_OK);

    window->replaceContext();
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(data, quad.data(), quadBytes), 0);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);
    vb->Release();
    ASSERT_EQ(device->Reset(&params), D3D_OK);

    // The device draws in the new context, from buffers made there.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    clear(0xFF000000);
    std::vector<ColorVertex> triangles = Quad(-1, -1, 1, 1, 0.5f, 0xFF0000FF);
    draw(triangles, kColorFvf);
    EXPECT_EQ(backBuffer().pixel(32, 32) & 0xFFFFFF, 0x0000FFu);
}

// A software rasteriser is sent a large draw in pieces. The triangles keep
// their order, so overlapping ones at equal depth still end as drawn whole,
// and a draw that starts part-way into the indices starts there in pieces.
TEST_F(D3D9Render, ADrawSentInPiecesGivesTheSamePixelsAsOneDrawnWhole)
{
    constexpr UINT kTriangles = 400, kSkipped = 10;
    std::vector<ColorVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::srand(7);
    const auto coordinate = [] { return static_cast<float>(std::rand() % 2001 - 1000) / 1000.0f; };
    for (UINT t = 0; t < kTriangles + kSkipped; ++t) {
        // Few depths, so that many triangles tie and the order decides.
        const float z = static_cast<float>(std::rand() % 4) / 4.0f;
        const D3DCOLOR colour = 0xFF000000u | (static_cast<D3DCOLOR>(std::rand()) & 0xFFFFFF);
        for (int k = 0; k < 3; ++k) {
            indices.push_back(static_cast<std::uint32_t>(vertices.size()));
            vertices.push_back({coordinate(), coordinate(), z, colour});
        }
    }
    IDirect3DVertexBuffer9* vb = buffer(vertices, kColorFvf);
    IDirect3DIndexBuffer9* ib = indexBuffer(indices, D3DPOOL_DEFAULT);
    drawFrom(vb, ib);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const auto drawnIn = [&](UINT piece) {
        d3d9gl::Device::trianglesPerPiece = piece;
        clear(0xFF000000);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(vertices.size()),
                                               kSkipped * 3, kTriangles),
                  D3D_OK);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        return backBuffer();
    };
    const QImage whole = drawnIn(0);
    for (const UINT piece : {1u, 7u, kTriangles - 1, kTriangles})
        EXPECT_EQ(drawnIn(piece), whole) << piece << " triangles a piece";
    d3d9gl::Device::trianglesPerPiece = 160 * 1024;
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    ib->Release();
    vb->Release();
}

// A large system-memory mesh cloned write-only into the default pool lends
// the clone its bytes, which OpenGL draws from where they lie, rather than
// copying them. The two stay independent: whichever writes while the other
// still holds the bytes writes a copy of its own.
TEST_F(D3D9Render, AWriteOnlyCloneDrawsFromTheSystemMeshsBytesAndNeitherSeesTheOthersWrites)
{
    // Large enough for the bytes to be whole pages (2 MiB and more each).
    constexpr DWORD kVertices = 140000, kFaces = 180000;
    const auto makeSource = [&] {
        ID3DXMesh* mesh = nullptr;
        EXPECT_EQ(D3DXCreateMeshFVF(kFaces, kVertices, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, kColorFvf, device, &mesh),
                  D3D_OK);
        ColorVertex* v = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v)), D3D_OK);
        std::fill(v, v + kVertices, ColorVertex{0, 0, 0.5f, 0xFF00FF00});
        v[0] = {-1, 1, 0.5f, 0xFF00FF00}, v[1] = {1, 1, 0.5f, 0xFF00FF00};
        v[2] = {-1, -1, 0.5f, 0xFF00FF00}, v[3] = {1, -1, 0.5f, 0xFF00FF00};
        mesh->UnlockVertexBuffer();
        std::uint32_t* i = nullptr;
        EXPECT_EQ(mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&i)), D3D_OK);
        std::fill(i, i + 3 * kFaces, 0u); // all but the first two faces have no area
        const std::uint32_t quad[6] = {0, 1, 2, 1, 3, 2};
        std::copy(quad, quad + 6, i);
        mesh->UnlockIndexBuffer();
        const D3DXATTRIBUTERANGE all{0, 0, kFaces, 0, kVertices};
        EXPECT_EQ(mesh->SetAttributeTable(&all, 1), D3D_OK);
        return mesh;
    };
    const auto drawsGiven = [](ID3DXMesh* mesh) {
        IDirect3DVertexBuffer9* vb = nullptr;
        IDirect3DIndexBuffer9* ib = nullptr;
        mesh->GetVertexBuffer(&vb);
        mesh->GetIndexBuffer(&ib);
        const bool given = static_cast<d3d9gl::VertexBuffer*>(vb)->drawsFromGivenMemory() &&
                           static_cast<d3d9gl::IndexBuffer*>(ib)->drawsFromGivenMemory();
        EXPECT_EQ(static_cast<d3d9gl::VertexBuffer*>(vb)->systemBytes() +
                      static_cast<d3d9gl::IndexBuffer*>(ib)->systemBytes(),
                  0u);
        ib->Release();
        vb->Release();
        return given;
    };
    const auto colourOf = [](ID3DXMesh* mesh) {
        ColorVertex* v = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&v)), D3D_OK);
        const D3DCOLOR colour = v ? v[0].color : 0;
        mesh->UnlockVertexBuffer();
        return colour & 0xFFFFFF;
    };
    const auto paint = [](ID3DXMesh* mesh, D3DCOLOR colour) {
        ColorVertex* v = nullptr;
        ASSERT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v)), D3D_OK);
        for (int k = 0; k < 4; ++k)
            v[k].color = colour;
        ASSERT_EQ(mesh->UnlockVertexBuffer(), D3D_OK);
    };
    const auto drawn = [&](ID3DXMesh* mesh) {
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetFVF(kColorFvf);
        clear(0xFF000000);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(mesh->DrawSubset(0), D3D_OK);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        return backBuffer().pixel(32, 32) & 0xFFFFFF;
    };

    struct Case {
        const char* name;
        bool pins;                  // the OpenGL draws from memory where it lies
        bool releaseSource;         // the source goes right after the clone, as the scene's meshes do
        bool sourceBufferKept;      // someone keeps the source's vertex buffer past the source
        bool writeSource, writeClone;
        bool cloneDrawsGivenAtEnd;
    };
    for (const Case& c : {Case{"source released, clone written", true, true, false, false, true, true},
                          Case{"source written", true, false, false, true, false, true},
                          Case{"clone written while the source lives", true, false, false, false, true, false},
                          Case{"source's buffer kept past the source", true, true, true, false, false, true},
                          Case{"an OpenGL that copies", false, false, false, true, true, false}}) {
        SCOPED_TRACE(c.name);
        d3d9gl::Device::pinnedMemoryAllowed = c.pins;
        ID3DXMesh* source = makeSource();
        ID3DXMesh* clone = nullptr;
        ASSERT_EQ(source->CloneMeshFVF(D3DXMESH_WRITEONLY | D3DXMESH_32BIT, kColorFvf, device, &clone), D3D_OK);
        EXPECT_EQ(drawsGiven(clone), c.pins);
        EXPECT_EQ(drawn(clone), 0x00FF00u);
        IDirect3DVertexBuffer9* kept = nullptr;
        if (c.sourceBufferKept)
            source->GetVertexBuffer(&kept);
        if (c.releaseSource)
            SafeRelease(source);
        if (c.writeSource)
            paint(source, 0xFF0000FF);
        if (c.writeClone)
            paint(clone, 0xFFFF0000);
        EXPECT_EQ(drawn(clone), c.writeClone ? 0xFF0000u : 0x00FF00u);
        EXPECT_EQ(colourOf(clone), c.writeClone ? 0xFF0000u : 0x00FF00u);
        if (source) {
            EXPECT_EQ(colourOf(source), c.writeSource ? 0x0000FFu : 0x00FF00u);
        }
        if (kept) {
            void* v = nullptr;
            ASSERT_EQ(kept->Lock(0, 0, &v, D3DLOCK_READONLY), D3D_OK);
            EXPECT_EQ(static_cast<const ColorVertex*>(v)[3].color & 0xFFFFFF, 0x00FF00u);
            EXPECT_EQ(static_cast<const ColorVertex*>(v)[3].x, 1.0f);
            kept->Unlock();
            kept->Release();
        }
        EXPECT_EQ(drawsGiven(clone), c.cloneDrawsGivenAtEnd);
        SafeRelease(source);
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        clone->Release();
    }
    d3d9gl::Device::pinnedMemoryAllowed = true;
}

// Given memory is the buffer's own: a context that goes takes nothing of it.
TEST_F(D3D9Render, AGivenBufferKeepsItsBytesWhenItsContextGoes)
{
    constexpr DWORD kVertices = 140000, kFaces = 180000;
    ID3DXMesh* source = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(kFaces, kVertices, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, kColorFvf, device, &source),
              D3D_OK);
    ColorVertex* v = nullptr;
    ASSERT_EQ(source->LockVertexBuffer(0, reinterpret_cast<void**>(&v)), D3D_OK);
    for (DWORD k = 0; k < kVertices; ++k)
        v[k] = {static_cast<float>(k), 0, 0, 0xFF000000u | k};
    source->UnlockVertexBuffer();
    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(source->CloneMeshFVF(D3DXMESH_WRITEONLY | D3DXMESH_32BIT, kColorFvf, device, &clone), D3D_OK);
    source->Release();
    IDirect3DVertexBuffer9* vb = nullptr;
    clone->GetVertexBuffer(&vb);
    ASSERT_TRUE(static_cast<d3d9gl::VertexBuffer*>(vb)->drawsFromGivenMemory());

    window->replaceContext();
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* read = static_cast<const ColorVertex*>(data);
    EXPECT_EQ(read[kVertices - 1].x, static_cast<float>(kVertices - 1));
    EXPECT_EQ(read[kVertices - 1].color, 0xFF000000u | (kVertices - 1));
    vb->Unlock();
    vb->Release();
    clone->Release();
    EXPECT_EQ(device->Reset(&params), D3D_OK);
}

} // namespace
