// The framework on the OpenGL runtime: a host control in a window draws a
// sample mesh with markers and lines, as the model view does. The picture is
// saved beside the test binary for a look.
#include "d3d_base.h"
#include "d3d_file.h"
#include "d3d_line.h"
#include "d3d_sprite.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>

#include <memory>

namespace {

constexpr D3DCOLOR Background = 0xFFC0C0C0;

// The device objects a host keeps, with the light and states the model view
// uses.
struct Host {
    TD3DCamera camera;
    std::unique_ptr<TD3DScene> scene;
    std::unique_ptr<TD3DFile> model;
    std::unique_ptr<TD3DSprite> markers;
    std::unique_ptr<TD3DLine> lines;

    void Attach(TD3DBase& control)
    {
        control.OnInitDeviceObjects = [this](TCustomD3DBase* sender) {
            scene = std::make_unique<TD3DScene>(sender->Device);
            scene->Camera = &camera;
            model = std::make_unique<TD3DFile>(scene.get());
            lines = std::make_unique<TD3DLine>(scene.get());
            markers = std::make_unique<TD3DSprite>(scene.get());
            markers->LoadTexture("Symbol.png");
        };
        control.OnRestoreDeviceObjects = [this](TCustomD3DBase* sender) { Restore(*sender); };
        control.OnInvalidateDeviceObjects = [this](TCustomD3DBase*) {
            model->Invalidate();
            markers->Invalidate();
            lines->Invalidate();
        };
        control.OnDeleteDeviceObjects = [this](TCustomD3DBase*) {
            model.reset();
            markers.reset();
            lines.reset();
            scene.reset();
        };
    }

    void Restore(TCustomD3DBase& control)
    {
        model->Restore();
        markers->Restore();
        lines->Restore();
        IDirect3DDevice9* device = control.Device;
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {0.8f, 0.8f, 0.8f, 0.0f};
        light.Specular = {0.6f, 0.6f, 0.6f, 0.0f};
        light.Ambient = {0.6f, 0.6f, 0.6f, 0.0f};
        light.Position = {-100.0f, 100.0f, 0.0f};
        light.Direction = {0.7071f, -0.7071f, 0.0f};
        light.Range = 100000.0f;
        light.Attenuation0 = 1.0f;
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        for (D3DSAMPLERSTATETYPE state : {D3DSAMP_MIPFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER})
            for (DWORD sampler : {0u, 1u})
                device->SetSamplerState(sampler, state, D3DTEXF_LINEAR);
        camera.SetView(D3DXVECTOR3(-3.0f, 2.5f, -3.5f), D3DXVECTOR3(0.0f, 0.1f, 0.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f));
        D3DXMatrixPerspectiveFovLH(&camera.ProjectionMatrix, D3DX_PI / 4.0f,
                                   static_cast<float>(control.Width()) / static_cast<float>(control.Height()), 0.1f,
                                   100.0f);
        camera.Apply(device);
    }
};

// Where a world point shows in the control, in pixels.
QPoint Project(const TD3DCamera& camera, const D3DXVECTOR3& point, int width, int height)
{
    D3DXMATRIX viewProjection;
    D3DXMatrixMultiply(&viewProjection, &camera.ViewMatrix, &camera.ProjectionMatrix);
    D3DXVECTOR3 ndc;
    D3DXVec3TransformCoord(&ndc, &point, &viewProjection);
    return {static_cast<int>((ndc.x + 1.0f) * 0.5f * static_cast<float>(width)),
            static_cast<int>((1.0f - ndc.y) * 0.5f * static_cast<float>(height))};
}

TEST(SceneDrawing, SampleMeshWithMarkersAndLines)
{
    Host host; // outlives the control, whose destruction raises its events
    QMainWindow owner;
    auto* control = new TD3DBase;
    owner.setCentralWidget(control);
    owner.resize(360, 270);
    host.Attach(*control);
    control->Loaded();
    owner.show();
    QApplication::processEvents();
    ASSERT_TRUE(control->Active);

    host.model = std::make_unique<TD3DFile>(host.scene.get());
    host.model->Load(KESTRIX_X_SAMPLES_DIR "/test.x");
    host.model->Restore();
    ASSERT_NE(host.model->FirstChild, nullptr);

    const std::vector<D3DXVECTOR3> corners = {{-0.82f, 0.96f, -0.82f}, {0.82f, 0.96f, -0.82f},
                                              {-0.82f, -0.68f, -0.82f}, {-0.82f, 0.96f, 0.82f}};
    const std::vector<D3DXVECTOR3> segments = {{-1.3f, -0.68f, -1.3f}, {1.3f, -0.68f, -1.3f},
                                               {-1.3f, -0.68f, -1.3f}, {-1.3f, 1.6f, -1.3f}};
    // A frame as the host draws it in its paint handler.
    const auto frame = [&]() -> QImage {
        for (int attempt = 0; attempt < 3 && !control->CanRender(); ++attempt)
            QApplication::processEvents();
        if (!control->CanRender())
            return {};
        IDirect3DDevice9* device = control->Device;
        D3DXMATRIX world;
        D3DXMatrixIdentity(&world);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background, 1.0f, 0);
        device->BeginScene();
        host.model->Render(world);
        host.markers->Color = D3DXCOLOR(1.0f, 0.0f, 0.0f, 1.0f);
        host.markers->Size = 0.08;
        host.markers->Render(world, corners);
        host.lines->Render(world, segments);
        device->EndScene();
        if (FAILED(device->Present(nullptr, nullptr, nullptr, nullptr)))
            return {};
        return control->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    };
    const QImage picture = frame();
    ASSERT_FALSE(picture.isNull());

    // The mesh lives in the device alone; it comes back from there through
    // a reset (two sizes, and back to the first) and through a context that
    // goes (a reparented widget), pixel for pixel.
    const QSize size = control->size();
    control->resize(size + QSize(16, 8));
    control->resize(size);
    EXPECT_EQ(frame(), picture) << "after a reset";
    QEvent changed(QEvent::WindowChangeInternal);
    QCoreApplication::sendEvent(control, &changed);
    EXPECT_EQ(frame(), picture) << "after the context went";

    picture.save(QStringLiteral(KESTRIX_D3D_PICTURE_DIR "/scene_drawing.png"));
    const int w = control->Width(), h = control->Height();
    ASSERT_EQ(picture.size(), QSize(w, h));

    EXPECT_EQ(picture.pixel(2, 2), qRgb(192, 192, 192)) << "background";
    const QPoint centre = Project(host.camera, {0.0f, 0.14f, 0.0f}, w, h);
    EXPECT_NE(picture.pixel(centre), qRgb(192, 192, 192)) << "the mesh covers the middle";
    for (const D3DXVECTOR3& corner : corners) {
        const QColor marker = picture.pixelColor(Project(host.camera, corner, w, h));
        EXPECT_GT(marker.red(), 200) << "marker at " << corner.x << "," << corner.y << "," << corner.z;
        EXPECT_LT(marker.green(), 60);
        EXPECT_LT(marker.blue(), 60);
    }
    const D3DXVECTOR3 onLine = (segments[0] + segments[1]) * 0.5f;
    const QPoint linePixel = Project(host.camera, onLine, w, h);
    int darkest = 255;
    for (int dy = -1; dy <= 1; ++dy)
        darkest = std::min(darkest, qGray(picture.pixel(linePixel + QPoint(0, dy))));
    EXPECT_LT(darkest, 40) << "a black line";
}

} // namespace
