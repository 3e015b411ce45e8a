#include "d3d_base.h"
#include "d3d_device_dialog.h"
#include "d3d_fake_support.h"
#include "d3d_modal.h"
#include "d3d_sprite.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QComboBox>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <memory>

namespace {

using Events = std::vector<std::string>;

// A host like the main window: an owner window with a menu bar, the control
// placed without a layout, and handlers that keep a sprite (a default-pool
// vertex buffer) in step with the device, so that a reset only succeeds
// when the events come in the right order. The timeline interleaves the
// events with the device's creation, resets and destruction.
class HostControl : public testing::Test {
protected:
    void SetUp() override
    {
        owner = std::make_unique<QMainWindow>();
        owner->menuBar()->addMenu("File");
        auto* area = new QWidget;
        owner->setCentralWidget(area);
        control = new TD3DBase(area);
        control->setGeometry(0, 0, 320, 240);
        owner->setGeometry(100, 100, 400, 300);

        control->Direct3DCreator = [this](UINT sdkVersion) -> IDirect3D9* {
            EXPECT_EQ(sdkVersion, 31u);
            ++direct3DCreated;
            return failCreation ? nullptr : fake.createDirect3D();
        };
        control->MinStencilBits = 1;
        control->OnInitDeviceObjects = [this](TCustomD3DBase* sender) {
            Note("Init");
            scene = std::make_unique<TD3DScene>(sender->Device);
            sprite = std::make_unique<TD3DSprite>(scene.get());
        };
        control->OnRestoreDeviceObjects = [this](TCustomD3DBase*) {
            Note("Restore");
            sprite->Restore();
        };
        control->OnInvalidateDeviceObjects = [this](TCustomD3DBase* sender) {
            Note("Invalidate");
            invalidatedForRelease.push_back(sender->DeviceReleasing());
            sprite->Invalidate();
        };
        control->OnDeleteDeviceObjects = [this](TCustomD3DBase*) {
            Note("Delete");
            sprite.reset();
            scene.reset();
        };
        SetD3DErrorHandler([this](const std::exception& error) { errors.push_back(error.what()); });
        owner->show();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        owner.reset();
        UseFailingSeams();
        EXPECT_EQ(fake.liveObjects(), 0) << "a Direct3D object was not released";
    }

    void Note(const std::string& event)
    {
        Sync();
        timeline.push_back(event);
    }
    // Device creations, resets and destructions since the last look.
    void Sync()
    {
        const auto& calls = fake.calls();
        for (; seen < calls.size(); ++seen) {
            const FakeCall& call = calls[seen];
            const std::string failed = FAILED(call.result) ? " failed" : "";
            if (call.method == "CreateDevice" || call.method == "Reset")
                timeline.push_back(call.method + failed);
            else if (call.method == "Destroyed" && call.args[0].rfind("device#", 0) == 0)
                timeline.push_back("Destroyed");
        }
    }
    Events Take()
    {
        Sync();
        Events taken;
        taken.swap(timeline);
        return taken;
    }
    const FakeCall& Last(const std::string& method) const
    {
        const auto& calls = fake.calls();
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->method == method)
                return *it;
        static const FakeCall none;
        ADD_FAILURE() << "no call of " << method;
        return none;
    }
    void LoadedWithoutDevice()
    {
        control->AutoInitialize = false;
        control->Loaded();
        Take();
    }

    FakeD3D9 fake;
    std::unique_ptr<QMainWindow> owner;
    TD3DBase* control = nullptr;
    std::unique_ptr<TD3DScene> scene;
    std::unique_ptr<TD3DSprite> sprite;
    int direct3DCreated = 0;
    bool failCreation = false;
    Events timeline;
    Events errors;
    std::vector<bool> invalidatedForRelease; // DeviceReleasing() in each Invalidate

private:
    std::size_t seen = 0;
};

const Events Created = {"CreateDevice", "Init", "Restore"};
const Events ResetEvents = {"Invalidate", "Reset", "Restore"};
const Events Recreated = {"Invalidate", "Delete", "Destroyed", "CreateDevice", "Init", "Restore"};

// --- creation ----------------------------------------------------------------

TEST_F(HostControl, LoadedCreatesTheWindowedDevice)
{
    EXPECT_EQ(control->Fullscreen(), false);
    EXPECT_EQ(control->AutoInitialize, true);
    EXPECT_EQ(control->UseDepthBuffer, true);
    EXPECT_EQ(control->MinDepthBits, 16);
    control->Loaded();
    EXPECT_EQ(Take(), Created);
    EXPECT_TRUE(control->Active);
    ASSERT_NE(control->Device, nullptr);

    const FakeCall& create = Last("CreateDevice");
    EXPECT_EQ(create.args, (std::vector<std::string>{"0", "1", "window", "80", "device#1"}));
    const D3DPRESENT_PARAMETERS& pp = *create.presentParameters;
    EXPECT_EQ(pp.Windowed, TRUE);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    EXPECT_EQ(pp.BackBufferWidth, 320u);
    EXPECT_EQ(pp.BackBufferHeight, 240u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(pp.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(pp.hDeviceWindow, control->ControlWindow());
    EXPECT_EQ(pp.Flags, D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL);
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(control->CreateFlags, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE);
    EXPECT_EQ(control->BackBufferDesc.Width, 320u);
    EXPECT_EQ(control->BackBufferDesc.Height, 240u);
    EXPECT_TRUE(control->CanRender());
}

TEST_F(HostControl, WithoutAutoInitializeTheHostCreatesTheDevice)
{
    control->SetFullscreen(true); // stored values do not survive Loaded
    LoadedWithoutDevice();
    EXPECT_EQ(control->Device, nullptr);
    EXPECT_FALSE(control->Fullscreen());
    EXPECT_FALSE(control->CanRender());
    control->resize(200, 100);
    EXPECT_EQ(Take(), Events{});

    control->Initialize();
    EXPECT_EQ(Take(), Created);
    EXPECT_EQ(Last("CreateDevice").presentParameters->BackBufferWidth, 200u);
}

TEST_F(HostControl, LoadedFailuresPassOnAndReleaseDirect3D)
{
    failCreation = true;
    try {
        control->Loaded();
        FAIL() << "no error raised";
    } catch (const EDirectXError& error) {
        EXPECT_STREQ(error.what(), "Unknown Error.");
    }

    failCreation = false;
    fake.adapters().clear();
    try {
        control->Loaded();
        FAIL() << "no error raised";
    } catch (const EDirectXError& error) {
        EXPECT_STREQ(error.what(), "No compatible devices were found.");
    }
    EXPECT_EQ(control->Direct3D, nullptr);
    EXPECT_EQ(fake.liveObjects(), 0);
}

// --- resets ----------------------------------------------------------------

TEST_F(HostControl, ResizeResetsToTheNewSizeAndNeverBelowOnePixel)
{
    control->Loaded();
    Take();
    struct Case {
        int width, height;
        UINT backWidth, backHeight;
    };
    for (const Case& c : {Case{300, 200, 300, 200}, Case{0, 150, 1, 150}, Case{50, 0, 50, 1}}) {
        control->resize(c.width, c.height);
        EXPECT_EQ(Take(), ResetEvents) << c.width << " x " << c.height;
        const D3DPRESENT_PARAMETERS& pp = *Last("Reset").presentParameters;
        EXPECT_EQ(pp.BackBufferWidth, c.backWidth);
        EXPECT_EQ(pp.BackBufferHeight, c.backHeight);
        EXPECT_TRUE(control->Active);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(HostControl, LostDeviceIsResetOnlyOnceItCanBe)
{
    control->Loaded();
    Take();
    fake.failAlways("TestCooperativeLevel", D3DERR_DEVICELOST);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(control->CanRender());
    EXPECT_EQ(Take(), Events{});

    fake.succeed("TestCooperativeLevel");
    fake.failNext("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    fake.adapters()[0].desktop.Format = D3DFMT_R5G6B5; // the desktop changed meanwhile
    EXPECT_FALSE(control->CanRender());
    EXPECT_EQ(Take(), ResetEvents);
    EXPECT_EQ(control->ChosenAdapter->DesktopDisplayMode.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(Last("Reset").presentParameters->BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_TRUE(control->CanRender());
}

TEST_F(HostControl, FailedResetLeavesTheControlSuspended)
{
    control->Loaded();
    Take();
    fake.failNext("Reset", D3DERR_INVALIDCALL);
    control->resize(200, 200);
    EXPECT_EQ(Take(), (Events{"Invalidate", "Reset failed"}));
    EXPECT_EQ(errors, Events{"D3DERR_INVALIDCALL"});
    EXPECT_FALSE(control->Active);
    EXPECT_FALSE(control->CanRender());

    // Resizes and full-screen writes do nothing until a new device exists.
    control->resize(100, 100);
    control->SetFullscreen(true);
    EXPECT_EQ(Take(), Events{});
    EXPECT_TRUE(control->Fullscreen());
}

// --- full screen -------------------------------------------------------------

TEST_F(HostControl, FullscreenTogglesBothWaysAndRestoresTheOwner)
{
    control->Loaded();
    Take();
    const QRect windowed = owner->geometry();
    const Qt::WindowFlags flags = owner->windowFlags();

    control->SetFullscreen(true);
    EXPECT_EQ(Take(), ResetEvents);
    EXPECT_TRUE(control->Fullscreen());
    D3DPRESENT_PARAMETERS pp = *Last("Reset").presentParameters;
    EXPECT_EQ(pp.Windowed, FALSE);
    EXPECT_EQ(pp.hDeviceWindow, control->OwnerWindow());
    EXPECT_EQ(pp.BackBufferWidth, 640u);
    EXPECT_EQ(pp.BackBufferHeight, 480u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_TRUE(owner->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(owner->isVisible());
    EXPECT_FALSE(owner->menuBar()->isVisible());
    EXPECT_EQ(owner->geometry(), owner->screen()->geometry());
    EXPECT_EQ(control->SavedWindowRect, windowed);

    // A full-screen control ignores its resizes.
    control->resize(100, 80);
    EXPECT_EQ(Take(), Events{});

    control->SetFullscreen(false);
    EXPECT_EQ(Take(), ResetEvents);
    EXPECT_FALSE(control->Fullscreen());
    pp = *Last("Reset").presentParameters;
    EXPECT_EQ(pp.Windowed, TRUE);
    EXPECT_EQ(pp.hDeviceWindow, control->ControlWindow());
    EXPECT_EQ(pp.BackBufferWidth, 100u);
    EXPECT_EQ(pp.BackBufferHeight, 80u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(owner->windowFlags(), flags);
    EXPECT_TRUE(owner->menuBar()->isVisible());
    EXPECT_EQ(owner->geometry(), windowed);
    EXPECT_TRUE(errors.empty());
}

TEST_F(HostControl, FullscreenWrittenBeforeInitializeCreatesAFullscreenDevice)
{
    LoadedWithoutDevice();
    control->SetFullscreen(true);
    EXPECT_EQ(Take(), Events{});
    control->Initialize();
    EXPECT_EQ(Take(), Created);
    const D3DPRESENT_PARAMETERS& pp = *Last("CreateDevice").presentParameters;
    EXPECT_EQ(pp.Windowed, FALSE);
    EXPECT_EQ(pp.hDeviceWindow, control->OwnerWindow());
    EXPECT_EQ(pp.BackBufferWidth, 640u);
    EXPECT_TRUE(owner->windowFlags().testFlag(Qt::FramelessWindowHint));
}

// --- device changes --------------------------------------------------------------

TEST_F(HostControl, ChangeDeviceRecreatesTheDeviceWithTheChoice)
{
    control->Loaded();
    Take();
    SetD3DModalRunner([](QDialog& shown) {
        auto& dialog = dynamic_cast<TD3DDeviceDialog&>(shown);
        dialog.bCancel->click();
        return dialog.result();
    });
    control->ChangeDevice();
    EXPECT_EQ(Take(), Events{});

    SetD3DModalRunner([](QDialog& shown) {
        auto& dialog = dynamic_cast<TD3DDeviceDialog&>(shown);
        dialog.rbFullscreen->click();
        dialog.cbMode->setCurrentIndex(dialog.cbMode->count() - 1);
        dialog.bOk->click();
        return dialog.result();
    });
    control->ChangeDevice();
    EXPECT_EQ(Take(), Recreated);
    const D3DPRESENT_PARAMETERS& pp = *Last("CreateDevice").presentParameters;
    EXPECT_EQ(pp.Windowed, FALSE);
    EXPECT_EQ(pp.BackBufferWidth, 1024u);
    EXPECT_EQ(pp.BackBufferHeight, 768u);
    EXPECT_TRUE(control->Fullscreen());
    EXPECT_TRUE(control->Active);
}

// The dialog opens on "Use Desktop Window" for a windowable device, so Ok
// without a change goes back to windowed rendering.
TEST_F(HostControl, ChangeDeviceWhileFullscreenWithOkReturnsToWindowed)
{
    control->Loaded();
    const QRect windowed = owner->geometry();
    control->SetFullscreen(true);
    Take();
    SetD3DModalRunner([](QDialog& shown) {
        auto& dialog = dynamic_cast<TD3DDeviceDialog&>(shown);
        EXPECT_TRUE(dialog.rbWindow->isChecked());
        dialog.bOk->click();
        return dialog.result();
    });
    control->ChangeDevice();
    EXPECT_EQ(Take(), Recreated);
    EXPECT_EQ(Last("CreateDevice").presentParameters->Windowed, TRUE);
    EXPECT_FALSE(control->Fullscreen());
    EXPECT_FALSE(owner->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(owner->menuBar()->isVisible());
    EXPECT_EQ(owner->geometry(), windowed);
}

TEST_F(HostControl, LeavingFullscreenOnADeviceThatCannotRenderWindowedSwitchesDevice)
{
    FakeAdapter fullscreenOnly;
    fullscreenOnly.description = "full screen only";
    fullscreenOnly.modes = {Mode(640, 480, D3DFMT_R5G6B5)};
    fullscreenOnly.unusableFormats = {{D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8}};
    FakeAdapter windowable;
    windowable.modes = {Mode(640, 480, D3DFMT_X8R8G8B8)};
    fake.adapters() = {fullscreenOnly, windowable};
    control->Loaded();
    EXPECT_EQ(control->ChosenAdapter->Index, 1);
    SetD3DModalRunner([](QDialog& shown) {
        auto& dialog = dynamic_cast<TD3DDeviceDialog&>(shown);
        dialog.cbAdapter->setCurrentIndex(0);
        dialog.FillDevices();
        dialog.FillModes();
        EXPECT_TRUE(dialog.rbFullscreen->isChecked());
        dialog.bOk->click();
        return dialog.result();
    });
    control->ChangeDevice();
    EXPECT_EQ(Last("CreateDevice").args[0], "0");
    EXPECT_TRUE(control->Fullscreen());
    Take();

    control->SetFullscreen(false);
    EXPECT_EQ(Take(), Recreated);
    EXPECT_EQ(Last("CreateDevice").args[0], "1");
    EXPECT_EQ(Last("CreateDevice").presentParameters->Windowed, TRUE);
    EXPECT_EQ(control->ChosenAdapter, control->DeviceList->Adapters[1].get());
    EXPECT_FALSE(control->Fullscreen());
    EXPECT_TRUE(control->Active);
    EXPECT_TRUE(owner->menuBar()->isVisible());
}

TEST_F(HostControl, ChangeDeviceAfterAFailedInitializeMakesANewDirect3D)
{
    LoadedWithoutDevice();
    fake.failNext("CreateDevice", D3DERR_NOTAVAILABLE);
    try {
        control->Initialize();
        FAIL() << "no error raised";
    } catch (const EDirectXError& error) {
        EXPECT_STREQ(error.what(), "D3DERR_NOTAVAILABLE");
    }
    EXPECT_EQ(control->Direct3D, nullptr);
    EXPECT_EQ(control->Device, nullptr);
    EXPECT_EQ(Take(), Events{"CreateDevice failed"});

    SetD3DModalRunner([](QDialog& shown) {
        auto& dialog = dynamic_cast<TD3DDeviceDialog&>(shown);
        dialog.bOk->click();
        return dialog.result();
    });
    control->ChangeDevice();
    EXPECT_EQ(direct3DCreated, 2);
    EXPECT_EQ(Take(), Created);
    EXPECT_TRUE(control->Active);
}

TEST_F(HostControl, ClientAlignmentFollowsTheParentAndResetsTheDevice)
{
    control->Loaded();
    Take();
    QWidget* area = control->parentWidget();
    control->SetAlign(TAlign::alClient);
    EXPECT_EQ(control->geometry(), area->rect());
    EXPECT_EQ(Take(), ResetEvents);
    area->resize(area->width() - 40, area->height() - 30);
    EXPECT_EQ(control->geometry(), area->rect());
    EXPECT_EQ(Last("Reset").presentParameters->BackBufferWidth, static_cast<UINT>(area->width()));
}

// --- painting, destruction, mouse --------------------------------------------------

TEST_F(HostControl, PaintPresentsTheLastFrameAgain)
{
    control->Loaded();
    fake.clearCalls();
    control->update();
    // A loaded display server may deliver the paint after more than one turn
    // of the event loop.
    QElapsedTimer waited;
    waited.start();
    do
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    while (fake.callTexts({"Present"}).empty() && waited.elapsed() < 5000);
    EXPECT_EQ(fake.callTexts({"Present"}), Events{"Present(null, null, null, null)"});
}

TEST_F(HostControl, DestructionReleasesDeviceAndDirect3D)
{
    control->Loaded();
    Take();
    owner.reset();
    EXPECT_EQ(Take(), (Events{"Invalidate", "Delete", "Destroyed"}));
    EXPECT_EQ(fake.liveObjects(), 0);
}

// A reset's invalidate must keep what the restore after it needs; only a
// release's may drop it.
TEST_F(HostControl, OnlyAReleaseInvalidatesForGood)
{
    control->Loaded();
    control->resize(300, 200);
    control->ReleaseDirect3D();
    EXPECT_EQ(Take(), (Events{"CreateDevice", "Init", "Restore", "Invalidate", "Reset", "Restore", "Invalidate", "Delete",
                              "Destroyed"}));
    EXPECT_EQ(invalidatedForRelease, (std::vector<bool>{false, true}));
    EXPECT_FALSE(control->DeviceReleasing());
}

TEST_F(HostControl, MouseEventsReachTheHandlers)
{
    Events mouse;
    control->OnMouseDown = [&](TCustomD3DBase*, Qt::MouseButton button, TShiftState shift, int x, int y) {
        mouse.push_back("down " + std::to_string(button) + (shift.DoubleClick ? " double" : "") + " " +
                        std::to_string(x) + "," + std::to_string(y));
    };
    control->OnMouseUp = [&](TCustomD3DBase*, Qt::MouseButton, TShiftState, int, int) { mouse.push_back("up"); };
    control->OnMouseMove = [&](TCustomD3DBase*, TShiftState shift, int x, int y) {
        mouse.push_back("move " + std::to_string(shift.Buttons.toInt()) + " " + std::to_string(x) + "," +
                        std::to_string(y));
    };
    control->OnClick = [&](TCustomD3DBase*) { mouse.push_back("click"); };
    control->OnDblClick = [&](TCustomD3DBase*) { mouse.push_back("dblclick"); };

    const QPointF at(10, 20);
    const auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent event(type, at, control->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(control, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseMove, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_EQ(mouse, (Events{"down 1 10,20", "up", "click", "dblclick", "down 1 double 10,20", "move 1 10,20", "up"}));
}

} // namespace
