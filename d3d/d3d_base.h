// The host control: a Qt OpenGL widget that owns the Direct3D object, the
// list of usable adapters, devices and modes, and one device. It creates,
// resets and releases the device, switches between windowed and full-screen
// rendering, and tells its host through four events when device-dependent
// objects must be created, restored, invalidated or deleted:
//   device created:  Init, Restore
//   device reset:    Invalidate, Restore
//   device released: Invalidate, Delete
// The control draws nothing itself; its own paint only presents the last
// back buffer again.
#pragma once

#include "d3d9.h"
#include "d3d_camera.h"
#include "d3d_enumeration.h"
#include "d3d_error.h"
#include "d3d_window.h"

#include <QColor>
#include <QOpenGLWidget>
#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>

class TCustomD3DBase;

using TNotifyEvent = std::function<void(TCustomD3DBase* sender)>;

// Held mouse buttons and keys, and whether the press is the second of a
// double click.
struct TShiftState {
    Qt::MouseButtons Buttons;
    Qt::KeyboardModifiers Keys;
    bool DoubleClick = false;
};

using TMouseEvent =
    std::function<void(TCustomD3DBase* sender, Qt::MouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TCustomD3DBase* sender, TShiftState shift, int x, int y)>;
using TMouseWheelEvent =
    std::function<void(TCustomD3DBase* sender, TShiftState shift, int wheelDelta, QPoint mousePos, bool& handled)>;
using TMouseWheelUpDownEvent =
    std::function<void(TCustomD3DBase* sender, TShiftState shift, QPoint mousePos, bool& handled)>;

// Placement of the control in its parent.
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TCustomD3DBase : public QOpenGLWidget {
public:
    explicit TCustomD3DBase(QWidget* owner = nullptr);
    // Releases the device (Invalidate, Delete) and the Direct3D object.
    ~TCustomD3DBase() override;

    // Creates the Direct3D object and the device list, then the device when
    // AutoInitialize is set. Call it once, after the settings are made.
    virtual void Loaded();
    // Creates the device; on failure the Direct3D object is released too.
    void Initialize();
    // Whether the host may draw now. Notices a lost device, and resets it
    // once it can be reset (that call answers false, and the host's window
    // is asked to paint again).
    bool CanRender();
    // True while ReleaseDevice raises its events: what is invalidated then
    // is deleted next, never restored, so it need not be kept.
    bool DeviceReleasing() const { return FReleasing; }
    // Shows the device dialog and re-creates the device with the choice.
    void ChangeDevice();
    // Invalidate and Delete when there is a device, then the Direct3D object
    // goes. A host whose handlers use members of its own should call this
    // before those members are destroyed.
    void ReleaseDirect3D();

    int Width() const { return width(); }
    int Height() const { return height(); }

    // How the Direct3D object is made; tests put a fake here before Loaded.
    std::function<IDirect3D9*(UINT sdkVersion)> Direct3DCreator;

    // State, read by the host (and written only by the control).
    bool Active = false;                    // device exists and is restored: drawing allowed
    QRect SavedWindowRect;                  // owner window geometry before full screen
    Qt::WindowFlags SavedWindowStyle;       // owner window flags before full screen
    QWidget* SavedMenu = nullptr;           // owner window menu bar hidden for full screen
    std::unique_ptr<TD3DDeviceList> DeviceList;
    TD3DAdapterInfo* ChosenAdapter = nullptr;
    TD3DDeviceInfo* ChosenDevice = nullptr;
    TD3DModeInfo* ChosenMode = nullptr;     // its depth format and flags serve windowed rendering too
    bool Windowed = true;                   // write through SetFullscreen
    DWORD CreateFlags = 0;
    IDirect3DDevice9* Device = nullptr;
    D3DSURFACE_DESC BackBufferDesc{};
    D3DPRESENT_PARAMETERS PresentParams{};
    IDirect3D9* Direct3D = nullptr;

    // The windows a device may draw into: the control's own, and its owner
    // window's (used for full-screen rendering).
    D3DWindow* ControlWindow();
    D3DWindow* OwnerWindow();

protected:
    // Settings and events, published by TD3DBase.
    bool AutoInitialize = true;
    bool UseDepthBuffer = true;
    int MinDepthBits = 16;
    int MinStencilBits = 0;
    bool Fullscreen() const { return !Windowed; }
    // While inactive the value is only recorded for the next device creation.
    void SetFullscreen(bool value);
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign value);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& value);

    TNotifyEvent OnInitDeviceObjects;
    TNotifyEvent OnRestoreDeviceObjects;
    TNotifyEvent OnInvalidateDeviceObjects;
    TNotifyEvent OnDeleteDeviceObjects;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TMouseWheelEvent OnMouseWheel;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;
    TNotifyEvent OnResize;
    // The host's paint: draws and presents a frame whenever the control is
    // painted. Not assigned, the control presents its last back buffer again.
    TNotifyEvent OnPaint;

    void CreateDevice();
    void ResetDevice();
    void ReleaseDevice();
    void SwitchRenderingMode();
    void SwitchToWindowed();
    void EnterFullscreenWindow();
    void LeaveFullscreenWindow();

    // Presents the last back buffer again.
    virtual void Paint();
    // The control changed size: a windowed, active device is reset to it.
    virtual void Resize();

    void paintGL() override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Surface;
    friend class Surface;

    void SetBackBuffer();
    void ReadBackBufferDesc();
    void Raise(const TNotifyEvent& event);
    void ApplyAlign();
    bool EnsureContext();
    void ReplaceHiddenContext();
    UINT PixelSize(int logical) const;

    std::unique_ptr<Surface> FControlWindow;
    std::unique_ptr<Surface> FOwnerWindow;
    TAlign FAlign = TAlign::alNone;
    QColor FColor;
    QWidget* FAlignParent = nullptr;
    // The context EnsureContext made while the window was hidden; the window
    // cannot show what is drawn in it (see ReplaceHiddenContext).
    QOpenGLContext* FHiddenContext = nullptr;
    bool FPainting = false;          // inside paintGL: showing a frame needs no repaint
    bool FFramePresented = false;    // a frame was presented outside paintGL and waits to be shown
    bool FReleasing = false;         // inside ReleaseDevice's events
    bool FInDeviceCall = false;      // the runtime is creating or resetting: paint nothing
    bool FDestroying = false;
    bool FDoubleClicked = false;
};

// The control as the host places it: the settings and events are public.
class TD3DBase : public TCustomD3DBase {
public:
    using TCustomD3DBase::TCustomD3DBase;

    using TCustomD3DBase::Align;
    using TCustomD3DBase::AutoInitialize;
    using TCustomD3DBase::Color;
    using TCustomD3DBase::Fullscreen;
    using TCustomD3DBase::MinDepthBits;
    using TCustomD3DBase::MinStencilBits;
    using TCustomD3DBase::OnClick;
    using TCustomD3DBase::OnDblClick;
    using TCustomD3DBase::OnDeleteDeviceObjects;
    using TCustomD3DBase::OnInitDeviceObjects;
    using TCustomD3DBase::OnInvalidateDeviceObjects;
    using TCustomD3DBase::OnMouseDown;
    using TCustomD3DBase::OnMouseMove;
    using TCustomD3DBase::OnMouseUp;
    using TCustomD3DBase::OnMouseWheel;
    using TCustomD3DBase::OnMouseWheelDown;
    using TCustomD3DBase::OnMouseWheelUp;
    using TCustomD3DBase::OnPaint;
    using TCustomD3DBase::OnResize;
    using TCustomD3DBase::OnRestoreDeviceObjects;
    using TCustomD3DBase::SetAlign;
    using TCustomD3DBase::SetColor;
    using TCustomD3DBase::SetFullscreen;
    using TCustomD3DBase::UseDepthBuffer;
};
