#include "d3d_base.h"

#include "d3d_device_dialog.h"
#include "d3d_modal.h"

#include <QCoreApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace {

const char* const UnknownError = "Unknown Error.";

// The OpenGL a context of this process gets: none at all on the offscreen
// platform without a display, for one, or on a display without GLX or EGL.
// Asked once.
struct TOpenGLFound {
    bool Made = false;
    bool ES = false;
    int Major = 0;
    int Minor = 0;
};

const TOpenGLFound& OpenGLFound()
{
    static const TOpenGLFound found = [] {
        TOpenGLFound f;
        QOpenGLContext* const previous = QOpenGLContext::currentContext();
        QSurface* const previousSurface = previous ? previous->surface() : nullptr;
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext probe;
        f.Made = probe.create();
        // The version string, as not every platform's context format
        // reports the version the context really got.
        if (f.Made && probe.makeCurrent(&surface)) {
            f.ES = probe.isOpenGLES();
            const auto* version = reinterpret_cast<const char*>(probe.functions()->glGetString(GL_VERSION));
            const char* digits = version;
            while (digits && *digits && !std::isdigit(static_cast<unsigned char>(*digits)))
                ++digits;  // "OpenGL ES 3.2 ..." on OpenGL ES
            if (!digits || std::sscanf(digits, "%d.%d", &f.Major, &f.Minor) != 2)
                f.Major = f.Minor = 0;
            probe.doneCurrent();
        }
        if (previous && previousSurface)
            previous->makeCurrent(previousSurface);
        return f;
    }();
    return found;
}

bool OpenGLAvailable() { return OpenGLFound().Made; }

// The runtime draws with shaders of GLSL 1.20, which came with OpenGL 2.1.
bool OpenGL21Available()
{
    const TOpenGLFound& f = OpenGLFound();
    return f.Made && !f.ES && (f.Major > 2 || (f.Major == 2 && f.Minor >= 1));
}

// What the user needs to know when the runtime cannot start for want of
// OpenGL: what was found, and how to get what is needed.
std::string NoOpenGLText()
{
    const TOpenGLFound& f = OpenGLFound();
    const std::string found = f.Made ? "this display offers only OpenGL " + std::string(f.ES ? "ES " : "") +
                                           std::to_string(f.Major) + "." + std::to_string(f.Minor)
                                     : "no OpenGL context could be made on this display";
    return "The editor needs OpenGL 2.1 to draw the model, but " + found +
           ".\r\n\r\nMesa's software renderer is enough. On Debian or Ubuntu, install it with:\r\n"
           "sudo apt install libgl1-mesa-dri libglx-mesa0\r\n\r\n"
           "Where the graphics driver offers less, start the editor with LIBGL_ALWAYS_SOFTWARE=1 to draw with Mesa "
           "instead; on a machine without a screen, start it under xvfb-run.";
}

// The Direct3D object, or the reason there is none.
IDirect3D9* MakeDirect3D(const std::function<IDirect3D9*(UINT)>& creator)
{
    if (IDirect3D9* direct3D = creator ? creator(D3D_SDK_VERSION) : nullptr)
        return direct3D;
    if (!OpenGL21Available())
        throw EDirectXError(NoOpenGLText());
    throw EDirectXError(UnknownError);
}

// The owner window's menu bar, if it has one.
QWidget* MenuOf(QWidget* owner)
{
    if (auto* mainWindow = qobject_cast<QMainWindow*>(owner))
        return mainWindow->menuWidget();
    if (owner->layout() && owner->layout()->menuBar())
        return owner->layout()->menuBar();
    return owner->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
}

TShiftState ShiftOf(const QMouseEvent* event, bool doubleClick)
{
    return {event->buttons(), event->modifiers(), doubleClick};
}

// Qt must not be unwound through: failures in the control's Qt event
// handlers go to the framework's error handler instead.
template <class Action>
void Guarded(Action action)
{
    try {
        action();
    } catch (const std::exception& error) {
        HandleD3DError(error);
    }
}

} // namespace

// A window the device draws into. Both the control's own window and its
// owner's window draw into the control's OpenGL surface: Qt offers no way to
// take over a whole top-level window with one device, so full-screen
// rendering shows in the control while the owner window covers the screen.
class TCustomD3DBase::Surface final : public D3DWindow {
public:
    explicit Surface(TCustomD3DBase& control) : control_(control) {}

    bool makeCurrent() override
    {
        if (!control_.EnsureContext())
            return false;
        control_.makeCurrent();
        return QOpenGLContext::currentContext() == control_.context();
    }
    QOpenGLContext* context() const override { return control_.context(); }
    int pixelWidth() const override
    {
        return static_cast<int>(std::lround(control_.width() * control_.devicePixelRatioF()));
    }
    int pixelHeight() const override
    {
        return static_cast<int>(std::lround(control_.height() * control_.devicePixelRatioF()));
    }
    unsigned framebuffer() const override { return control_.defaultFramebufferObject(); }
    void showFrame() override
    {
        // Inside paintGL the frame is shown when the paint ends. Outside it
        // the frame already is in the widget's framebuffer: the paint that
        // shows it must not draw the host's frame a second time.
        if (!control_.FPainting) {
            control_.FFramePresented = true;
            control_.update();
        }
    }
    bool isLost() const override { return control_.FDestroying || control_.window()->isMinimized(); }

private:
    TCustomD3DBase& control_;
};

TCustomD3DBase::TCustomD3DBase(QWidget* owner)
    : QOpenGLWidget(owner),
      FControlWindow(std::make_unique<Surface>(*this)),
      FOwnerWindow(std::make_unique<Surface>(*this))
{
    Direct3DCreator = [](UINT sdkVersion) { return Direct3DCreate9(sdkVersion); };
    FColor = palette().color(QPalette::Base);
    // The presented frame stays in the widget until the next Present.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    // Mouse moves are reported with and without a button held.
    setMouseTracking(true);
}

TCustomD3DBase::~TCustomD3DBase()
{
    FDestroying = true;
    Guarded([this] { ReleaseDirect3D(); });
    DeviceList.reset();
}

D3DWindow* TCustomD3DBase::ControlWindow()
{
    return FControlWindow.get();
}

D3DWindow* TCustomD3DBase::OwnerWindow()
{
    return FOwnerWindow.get();
}

void TCustomD3DBase::Loaded()
{
    Direct3D = MakeDirect3D(Direct3DCreator);

    DeviceList = std::make_unique<TD3DDeviceList>();
    try {
        EnumerateDevices(Direct3D, *DeviceList, UseDepthBuffer, MinDepthBits, MinStencilBits);
    } catch (...) {
        SafeRelease(Direct3D);
        throw;
    }
    ChosenAdapter = DeviceList->ChosenAdapter;
    ChosenDevice = ChosenAdapter->ChosenDevice;
    ChosenMode = ChosenDevice->ChosenMode;
    // The enumeration always starts with a windowable device, so the control
    // starts windowed whatever Fullscreen was set to.
    if (ChosenDevice->WindowedCapable)
        Windowed = true;

    SafeRelease(Device);
    if (AutoInitialize)
        Initialize();
}

void TCustomD3DBase::Initialize()
{
    try {
        CreateDevice();
    } catch (...) {
        SafeRelease(Direct3D);
        throw;
    }
}

UINT TCustomD3DBase::PixelSize(int logical) const
{
    // A back buffer needs at least one pixel, also for a control that has
    // no width or height yet.
    const long pixels = std::lround(logical * devicePixelRatioF());
    return static_cast<UINT>(std::max(1L, pixels));
}

// Back-buffer size and format for the current rendering mode. The windowed
// back buffer has the control's size in device pixels, so that a screen
// with a device pixel ratio above 1 gets a sharp picture.
void TCustomD3DBase::SetBackBuffer()
{
    if (Windowed) {
        PresentParams.BackBufferWidth = PixelSize(width());
        PresentParams.BackBufferHeight = PixelSize(height());
        PresentParams.BackBufferFormat = ChosenAdapter->DesktopDisplayMode.Format;
    } else {
        PresentParams.BackBufferWidth = ChosenMode->Width;
        PresentParams.BackBufferHeight = ChosenMode->Height;
        PresentParams.BackBufferFormat = ChosenMode->Format;
    }
}

void TCustomD3DBase::ReadBackBufferDesc()
{
    IDirect3DSurface9* backBuffer = nullptr;
    BackBufferDesc = {};
    if (SUCCEEDED(Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) && backBuffer)
        backBuffer->GetDesc(&BackBufferDesc);
    SafeRelease(backBuffer);
}

void TCustomD3DBase::Raise(const TNotifyEvent& event)
{
    if (event)
        event(this);
}

void TCustomD3DBase::CreateDevice()
{
    if (!Direct3D || !ChosenAdapter || !ChosenDevice || !ChosenMode)
        throw EDirectXError(UnknownError);
    if (!Windowed)
        EnterFullscreenWindow();

    PresentParams = {};
    PresentParams.Windowed = Windowed ? TRUE : FALSE;
    PresentParams.BackBufferCount = 1;
    PresentParams.MultiSampleType = ChosenDevice->MultiSampleType;
    PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    PresentParams.EnableAutoDepthStencil = UseDepthBuffer ? TRUE : FALSE;
    PresentParams.AutoDepthStencilFormat = ChosenMode->DepthStencilFormat;
    PresentParams.hDeviceWindow = Windowed ? ControlWindow() : OwnerWindow();
    PresentParams.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    PresentParams.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    SetBackBuffer();

    SafeRelease(Device);
    HRESULT hr = E_FAIL;
    {
        FInDeviceCall = true;
        hr = Direct3D->CreateDevice(static_cast<UINT>(ChosenAdapter->Index), ChosenDevice->DeviceType, OwnerWindow(),
                                    ChosenMode->BehaviorFlags, &PresentParams, &Device);
        FInDeviceCall = false;
    }
    if (FAILED(hr)) {
        Device = nullptr;
        RaiseDirectXError(hr);
    }
    CreateFlags = ChosenMode->BehaviorFlags;
    ReadBackBufferDesc();

    Raise(OnInitDeviceObjects);
    Raise(OnRestoreDeviceObjects);
    Active = true;
}

void TCustomD3DBase::ResetDevice()
{
    Active = false;
    Raise(OnInvalidateDeviceObjects);
    FInDeviceCall = true;
    const HRESULT hr = Device->Reset(&PresentParams);
    FInDeviceCall = false;
    CheckDirectX(hr);
    ReadBackBufferDesc();
    Raise(OnRestoreDeviceObjects);
    Active = true;
}

void TCustomD3DBase::ReleaseDevice()
{
    Active = false;
    if (!Device)
        return;
    {
        const QScopedValueRollback releasing(FReleasing, true);
        Raise(OnInvalidateDeviceObjects);
        Raise(OnDeleteDeviceObjects);
    }
    SafeRelease(Device);
    if (!Windowed)
        LeaveFullscreenWindow();
}

void TCustomD3DBase::ReleaseDirect3D()
{
    ReleaseDevice();
    SafeRelease(Direct3D);
}

void TCustomD3DBase::Resize()
{
    Raise(OnResize);
    if (Windowed && Active) {
        PresentParams.BackBufferWidth = PixelSize(width());
        PresentParams.BackBufferHeight = PixelSize(height());
        ResetDevice();
    }
}

bool TCustomD3DBase::CanRender()
{
    if (!Active || !Device)
        return false;
    const HRESULT hr = Device->TestCooperativeLevel();
    if (SUCCEEDED(hr))
        return true;
    if (hr != D3DERR_DEVICENOTRESET)
        return false;
    if (Windowed) {
        Direct3D->GetAdapterDisplayMode(static_cast<UINT>(ChosenAdapter->Index), &ChosenAdapter->DesktopDisplayMode);
        PresentParams.BackBufferFormat = ChosenAdapter->DesktopDisplayMode.Format;
    }
    ResetDevice();
    // This frame is skipped; nothing else would ask for the next one.
    QTimer::singleShot(0, window(), [owner = window()] { owner->update(); });
    return false;
}

void TCustomD3DBase::SetFullscreen(bool value)
{
    if (value != Fullscreen() && Active)
        SwitchRenderingMode();
    Windowed = !value;
}

void TCustomD3DBase::SwitchRenderingMode()
{
    if (!Windowed && !ChosenDevice->WindowedCapable) {
        SwitchToWindowed();
        return;
    }
    Active = false;
    Windowed = !Windowed;
    if (!Windowed)
        EnterFullscreenWindow();

    PresentParams.Windowed = Windowed ? TRUE : FALSE;
    PresentParams.MultiSampleType = ChosenDevice->MultiSampleType;
    PresentParams.AutoDepthStencilFormat = ChosenMode->DepthStencilFormat;
    PresentParams.hDeviceWindow = Windowed ? ControlWindow() : OwnerWindow();
    SetBackBuffer();

    ResetDevice();
    if (Windowed)
        LeaveFullscreenWindow();
    Active = true;
    // The back buffer was sized while the control still covered the screen;
    // the owner's layout has put the control back since, which an inactive
    // control does not follow. A stretched frame would draw with an offset.
    if (Windowed && (PresentParams.BackBufferWidth != PixelSize(width()) ||
                     PresentParams.BackBufferHeight != PixelSize(height()))) {
        PresentParams.BackBufferWidth = PixelSize(width());
        PresentParams.BackBufferHeight = PixelSize(height());
        ResetDevice();
    }
}

void TCustomD3DBase::SwitchToWindowed()
{
    ReleaseDevice();
    if (!ChosenDevice->WindowedCapable) {
        TD3DAdapterInfo* adapterFound = nullptr;
        TD3DDeviceInfo* deviceFound = nullptr;
        for (const auto& adapter : DeviceList->Adapters) {
            for (const auto& device : adapter->Devices) {
                if (device->WindowedCapable) {
                    adapterFound = adapter.get();
                    deviceFound = device.get();
                    break;
                }
            }
            if (deviceFound)
                break;
        }
        if (!deviceFound)
            throw EDirectXError("No compatible devices were found.");
        ChosenAdapter = adapterFound;
        ChosenDevice = deviceFound;
        ChosenMode = deviceFound->ChosenMode;
    }
    Windowed = true;
    CreateDevice();
    Active = true;
}

void TCustomD3DBase::EnterFullscreenWindow()
{
    QWidget* owner = window();
    SavedWindowStyle = owner->windowFlags();
    owner->setWindowFlags(SavedWindowStyle | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    owner->show();

    SavedMenu = MenuOf(owner);
    if (SavedMenu)
        SavedMenu->hide();

    SavedWindowRect = owner->geometry();
    const QScreen* screen = owner->screen();
    owner->setGeometry(screen ? screen->geometry() : QRect(0, 0, owner->width(), owner->height()));
}

void TCustomD3DBase::LeaveFullscreenWindow()
{
    // An owner being torn down with the control keeps its full-screen look.
    if (FDestroying)
        return;
    QWidget* owner = window();
    owner->setWindowFlags(SavedWindowStyle);
    owner->setGeometry(SavedWindowRect);
    owner->show();
    if (SavedMenu)
        SavedMenu->show();
}

void TCustomD3DBase::ChangeDevice()
{
    // After a failed Initialize the Direct3D object is gone; the device list
    // from Loaded still describes the adapters, so a new object is made and
    // the user gets the chance to pick a device that works.
    if (!Direct3D)
        Direct3D = MakeDirect3D(Direct3DCreator);
    TD3DDeviceDialog dialog(this);
    dialog.DeviceList = DeviceList.get();
    dialog.SelectedAdapter = ChosenAdapter;
    dialog.SelectedDevice = ChosenDevice;
    dialog.SelectedMode = ChosenMode;
    dialog.SelectedWindowed = Windowed;
    if (!dialog.Execute())
        return;
    ReleaseDevice();
    ChosenAdapter = dialog.SelectedAdapter;
    ChosenDevice = dialog.SelectedDevice;
    ChosenMode = dialog.SelectedMode;
    Windowed = dialog.SelectedWindowed;
    CreateDevice();
}

void TCustomD3DBase::Paint()
{
    if (Device)
        Device->Present(nullptr, nullptr, nullptr, nullptr);
}

bool TCustomD3DBase::EnsureContext()
{
    if (context())
        return true;
    if (FDestroying || !OpenGLAvailable())
        return false;
    // A widget that was never shown has no context yet; grabbing its
    // framebuffer is Qt's one public way to make it.
    const bool wasInDeviceCall = FInDeviceCall;
    FInDeviceCall = true;
    grabFramebuffer();
    FInDeviceCall = wasInDeviceCall;
    if (!window()->isVisible())
        FHiddenContext = context();
    return context() != nullptr;
}

// The top-level window composes this widget from a texture it reads in an
// OpenGL context of its own, so the widget's context must share objects with
// that one. A context made for a hidden widget cannot: the window has no
// context yet to share with. Qt 6.4 keeps such a context when the window is
// shown, and the screen then shows black, or whatever texture of the
// window's own bears the same name (its toolbar, say), while grabbing the
// widget still finds the right picture. So once shown, the widget is told
// what a reparented widget is told, and Qt makes it a context in the
// window's share group. The old context goes with every OpenGL object the
// device made in it; the device reports D3DERR_DEVICENOTRESET and the next
// CanRender resets it into the new one (Invalidate, Restore).
void TCustomD3DBase::ReplaceHiddenContext()
{
    QOpenGLContext* const hidden = std::exchange(FHiddenContext, nullptr);
    if (!hidden || context() != hidden || !isVisible() || FDestroying)
        return; // a newer Qt replaced it on show already
    QEvent changed(QEvent::WindowChangeInternal);
    QCoreApplication::sendEvent(this, &changed);
    update();
}

void TCustomD3DBase::showEvent(QShowEvent* event)
{
    QOpenGLWidget::showEvent(event);
    // After the show has run its course the window's context exists.
    if (FHiddenContext)
        QTimer::singleShot(0, this, [this] { Guarded([this] { ReplaceHiddenContext(); }); });
}

void TCustomD3DBase::paintGL()
{
    if (FInDeviceCall)
        return;
    FPainting = true;
    const bool presented = FFramePresented;
    FFramePresented = false;
    if (Device && presented && OnPaint) {
        // The frame Present put into the framebuffer is what to show.
    } else if (Device) {
        // The host draws a whole frame when the window is painted (its form's
        // paint); without one the last back buffer is shown again.
        Guarded([this] {
            if (OnPaint)
                OnPaint(this);
            else
                Paint();
        });
    } else if (QOpenGLContext* current = QOpenGLContext::currentContext()) {
        QOpenGLFunctions* gl = current->functions();
        gl->glClearColor(static_cast<float>(FColor.redF()), static_cast<float>(FColor.greenF()),
                         static_cast<float>(FColor.blueF()), 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    FPainting = false;
}

void TCustomD3DBase::resizeEvent(QResizeEvent* event)
{
    QOpenGLWidget::resizeEvent(event);
    Guarded([this] { Resize(); });
}

void TCustomD3DBase::mousePressEvent(QMouseEvent* event)
{
    FDoubleClicked = false;
    const QPoint at = event->position().toPoint();
    Guarded([&] {
        if (OnMouseDown)
            OnMouseDown(this, event->button(), ShiftOf(event, false), at.x(), at.y());
    });
}

void TCustomD3DBase::mouseDoubleClickEvent(QMouseEvent* event)
{
    FDoubleClicked = true;
    const QPoint at = event->position().toPoint();
    Guarded([&] {
        if (event->button() == Qt::LeftButton)
            Raise(OnDblClick);
        if (OnMouseDown)
            OnMouseDown(this, event->button(), ShiftOf(event, true), at.x(), at.y());
    });
}

void TCustomD3DBase::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    Guarded([&] {
        if (OnMouseMove)
            OnMouseMove(this, ShiftOf(event, false), at.x(), at.y());
    });
}

void TCustomD3DBase::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    Guarded([&] {
        if (OnMouseUp)
            OnMouseUp(this, event->button(), ShiftOf(event, false), at.x(), at.y());
        if (event->button() == Qt::LeftButton && !FDoubleClicked && rect().contains(at))
            Raise(OnClick);
    });
    FDoubleClicked = false;
}

void TCustomD3DBase::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    const QPoint at = event->position().toPoint();
    const TShiftState shift{event->buttons(), event->modifiers(), false};
    bool handled = false;
    Guarded([&] {
        if (OnMouseWheel)
            OnMouseWheel(this, shift, delta, at, handled);
        if (!handled && delta > 0 && OnMouseWheelUp)
            OnMouseWheelUp(this, shift, at, handled);
        if (!handled && delta < 0 && OnMouseWheelDown)
            OnMouseWheelDown(this, shift, at, handled);
    });
    event->setAccepted(handled);
}

void TCustomD3DBase::SetAlign(TAlign value)
{
    FAlign = value;
    if (FAlignParent != parentWidget()) {
        if (FAlignParent)
            FAlignParent->removeEventFilter(this);
        FAlignParent = parentWidget();
        if (FAlignParent)
            FAlignParent->installEventFilter(this);
    }
    ApplyAlign();
}

void TCustomD3DBase::ApplyAlign()
{
    const QWidget* parent = parentWidget();
    if (!parent || FAlign == TAlign::alNone)
        return;
    const QRect area = parent->rect();
    switch (FAlign) {
    case TAlign::alNone:
        break;
    case TAlign::alTop:
        setGeometry(0, 0, area.width(), height());
        break;
    case TAlign::alBottom:
        setGeometry(0, area.height() - height(), area.width(), height());
        break;
    case TAlign::alLeft:
        setGeometry(0, 0, width(), area.height());
        break;
    case TAlign::alRight:
        setGeometry(area.width() - width(), 0, width(), area.height());
        break;
    case TAlign::alClient:
        setGeometry(area);
        break;
    }
}

bool TCustomD3DBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FAlignParent && event->type() == QEvent::Resize)
        ApplyAlign();
    return QOpenGLWidget::eventFilter(watched, event);
}

void TCustomD3DBase::SetColor(const QColor& value)
{
    FColor = value;
    update();
}
