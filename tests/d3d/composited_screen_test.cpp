// What the host control shows on the real screen, on the OpenGL runtime.
//
// grabFramebuffer() reads the widget's own framebuffer, which can be right
// while the window shows something else: the top-level window composes the
// widget from a texture shared with its own OpenGL context. These tests read
// the X server's screen instead, after the widget's context was replaced:
// a device made before the window is first shown (the widget then trades
// the context it made for grabbing for one that shares with the window), and
// a native window made anew (changed window flags).
#include "d3d_base.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <QWindow>

#include <cstring>
#include <memory>

namespace {

constexpr D3DCOLOR Background = 0xFFC0C0C0;
constexpr D3DCOLOR Marker = 0xFF2080E0; // the texel colour of the quad

struct Vertex {
    float x, y, z;
    D3DCOLOR diffuse;
    float u, v;
};
constexpr DWORD VertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A window like the editor's: a toolbar and a status bar around the control
// (their pictures are what a wrongly shared texture showed instead of the
// frame). The host keeps one object of each kind the device makes: a managed
// texture and index buffer that live through resets and must be sent again
// to a new context, and a default-pool vertex buffer remade on each restore.
// Its paint draws the grey background and, in the middle, a quad textured
// with the marker colour.
class CompositedScreen : public testing::Test {
protected:
    void SetUp() override
    {
        owner = std::make_unique<QMainWindow>();
        QToolBar* tools = owner->addToolBar("Tools");
        tools->addAction("Open");
        tools->addAction("Save");
        owner->statusBar()->addWidget(new QLabel("Status text"));
        control = new TD3DBase;
        owner->setCentralWidget(control);
        owner->setGeometry(100, 100, 400, 320);

        control->OnInitDeviceObjects = [this](TCustomD3DBase* sender) { Init(sender->Device); };
        control->OnRestoreDeviceObjects = [this](TCustomD3DBase* sender) { Restore(sender->Device); };
        control->OnInvalidateDeviceObjects = [this](TCustomD3DBase*) { SafeRelease(vertices); };
        control->OnDeleteDeviceObjects = [this](TCustomD3DBase*) {
            SafeRelease(texture);
            SafeRelease(indices);
        };
        control->OnPaint = [this](TCustomD3DBase* sender) { Draw(*sender); };
    }

    void TearDown() override
    {
        owner.reset();
        EXPECT_EQ(vertices, nullptr);
        EXPECT_EQ(texture, nullptr);
        EXPECT_EQ(indices, nullptr);
    }

    void Init(IDirect3DDevice9* device)
    {
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                static_cast<D3DCOLOR*>(locked.pBits)[y * locked.Pitch / 4 + x] = Marker;
        texture->UnlockRect(0);

        ASSERT_EQ(device->CreateIndexBuffer(6 * sizeof(WORD), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
                  D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
        const WORD quad[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(data, quad, sizeof quad);
        indices->Unlock();
    }

    void Restore(IDirect3DDevice9* device)
    {
        ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_WRITEONLY, VertexFormat, D3DPOOL_DEFAULT,
                                             &vertices, nullptr),
                  D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(vertices->Lock(0, 0, &data, 0), D3D_OK);
        // The middle half of the view, in clip space (identity transforms).
        const Vertex quad[4] = {{-0.5f, 0.5f, 0.5f, 0xFFFFFFFF, 0.0f, 0.0f},
                                {0.5f, 0.5f, 0.5f, 0xFFFFFFFF, 1.0f, 0.0f},
                                {-0.5f, -0.5f, 0.5f, 0xFFFFFFFF, 0.0f, 1.0f},
                                {0.5f, -0.5f, 0.5f, 0xFFFFFFFF, 1.0f, 1.0f}};
        std::memcpy(data, quad, sizeof quad);
        vertices->Unlock();
    }

    void Draw(TCustomD3DBase& sender)
    {
        if (!sender.CanRender())
            return;
        IDirect3DDevice9* device = sender.Device;
        ++frames;
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background, 1.0f, 0);
        device->BeginScene();
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetTexture(0, texture);
        device->SetFVF(VertexFormat);
        device->SetStreamSource(0, vertices, 0, sizeof(Vertex));
        device->SetIndices(indices);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
        device->SetTexture(0, nullptr);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }

    // The control's area as the screen shows it now.
    QImage Screen() const
    {
        const QPoint at = control->mapToGlobal(QPoint(0, 0));
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen->grabWindow(0, at.x(), at.y(), control->width(), control->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    static bool Shows(const QImage& picture)
    {
        if (picture.width() < 8 || picture.height() < 8)
            return false;
        const QPoint centre(picture.width() / 2, picture.height() / 2);
        return picture.pixel(3, 3) == (Background | 0xFF000000u) &&
               picture.pixel(picture.width() - 4, picture.height() - 4) == (Background | 0xFF000000u) &&
               picture.pixel(centre) == (Marker | 0xFF000000u);
    }

    // Asks for a frame and waits until the X server has shown it: the window
    // system composes in its own time, so the screen is read until it holds
    // the frame, giving up after a generous while.
    void ExpectFrameOnScreen(const char* name)
    {
        control->update();
        QImage picture;
        QElapsedTimer waited;
        waited.start();
        do {
            QApplication::processEvents();
            QThread::msleep(20);
            picture = Screen();
        } while (!Shows(picture) && waited.elapsed() < 10000);
        picture.save(QStringLiteral(KESTRIX_D3D_PICTURE_DIR "/composited_%1.png").arg(name));
        ASSERT_TRUE(control->Active);
        ASSERT_FALSE(picture.isNull());
        const QPoint centre(picture.width() / 2, picture.height() / 2);
        EXPECT_EQ(Name(picture.pixel(3, 3)), Name(Background)) << name << ": background, top left";
        EXPECT_EQ(Name(picture.pixel(picture.width() - 4, picture.height() - 4)), Name(Background))
            << name << ": background, bottom right";
        EXPECT_EQ(Name(picture.pixel(centre)), Name(Marker)) << name << ": the textured quad";
    }

    static std::string Name(QRgb color) { return QColor(color).name().toStdString(); }

    void ShowAndWait()
    {
        owner->show();
        QElapsedTimer waited;
        waited.start();
        while (!owner->windowHandle()->isExposed() && waited.elapsed() < 10000) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
    }

    std::unique_ptr<QMainWindow> owner;
    TD3DBase* control = nullptr;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    int frames = 0;
};

TEST_F(CompositedScreen, DeviceMadeBeforeTheWindowIsShown)
{
    control->Loaded();
    ASSERT_TRUE(control->Active);
    // A frame drawn into the context made for the hidden widget.
    control->resize(owner->size());
    Draw(*control);
    ASSERT_EQ(frames, 1);

    ShowAndWait();
    ExpectFrameOnScreen("made_before_show");

    // Drawn again in the new context, now with the resources made there.
    ExpectFrameOnScreen("made_before_show_again");
}

TEST_F(CompositedScreen, NativeWindowMadeAnew)
{
    ShowAndWait();
    control->Loaded();
    ASSERT_TRUE(control->Active);
    ExpectFrameOnScreen("shown_first");

    // New window flags make Qt build a new native window, and the widget a
    // new context with it.
    owner->setWindowFlags(owner->windowFlags() | Qt::WindowStaysOnTopHint);
    ShowAndWait();
    ExpectFrameOnScreen("window_made_anew");

    owner->setWindowFlags(owner->windowFlags() & ~Qt::WindowStaysOnTopHint);
    ShowAndWait();
    ExpectFrameOnScreen("window_made_anew_twice");
}

TEST_F(CompositedScreen, DeviceMadeBeforeShowThenNativeWindowMadeAnew)
{
    control->Loaded();
    ASSERT_TRUE(control->Active);
    ShowAndWait();
    ExpectFrameOnScreen("before_show");

    owner->setWindowFlags(owner->windowFlags() | Qt::WindowStaysOnTopHint);
    ShowAndWait();
    ExpectFrameOnScreen("before_show_window_made_anew");
}

} // namespace
