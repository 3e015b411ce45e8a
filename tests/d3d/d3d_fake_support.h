// Shared helpers for tests that run the framework on the recording fake.
#pragma once

#include "d3d_modal.h"
#include "d3d_window.h"
#include "fake_d3d9.h"

#include <gtest/gtest.h>

#include <QDialog>

#include <string>
#include <vector>

// No test may wait for a user: a modal box or an error that a test did not
// script fails it instead of blocking.
inline void UseFailingSeams()
{
    SetD3DModalRunner([](QDialog& dialog) {
        ADD_FAILURE() << "unexpected modal dialog " << dialog.windowTitle().toStdString();
        return static_cast<int>(QDialog::Rejected);
    });
    SetD3DErrorHandler([](const std::exception& error) { ADD_FAILURE() << "unexpected error: " << error.what(); });
}

// A mode as text: "640x480/23" (width, height, format value).
template <class Mode>
std::string ModeName(const Mode& mode)
{
    return std::to_string(mode.Width) + "x" + std::to_string(mode.Height) + "/" +
           std::to_string(static_cast<unsigned>(mode.Format));
}

inline D3DDISPLAYMODE Mode(UINT width, UINT height, D3DFORMAT format, UINT refresh = 60)
{
    return {width, height, refresh, format};
}

// A window the fake never draws into.
class StubWindow : public D3DWindow {
public:
    bool makeCurrent() override { return false; }
    QOpenGLContext* context() const override { return nullptr; }
    int pixelWidth() const override { return 64; }
    int pixelHeight() const override { return 64; }
    unsigned framebuffer() const override { return 0; }
    void showFrame() override {}
};

// A fake device ready to draw, with the creation calls cleared from the log.
class FakeDeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        direct3D = fake.createDirect3D();
        D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = TRUE;
        pp.BackBufferWidth = pp.BackBufferHeight = 64;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = &window;
        ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, &window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
        fake.clearCalls();
    }
    void TearDown() override
    {
        SafeRelease(device);
        SafeRelease(direct3D);
        EXPECT_EQ(fake.liveObjects(), 0) << "a Direct3D object was not released";
    }

    FakeD3D9 fake;
    StubWindow window;
    IDirect3D9* direct3D = nullptr;
    IDirect3DDevice9* device = nullptr;
};
