// The Direct3D object over OpenGL: one adapter (the OpenGL implementation
// Qt gives us on the primary screen), its display modes and format checks,
// and device creation.
#include "d3d9_gl_internal.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QScreen>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace d3d9gl {

namespace {

// Full-screen sizes offered besides the desktop's own: the common monitor
// and television sizes from 640 x 480 up, each listed when it fits on the
// primary screen.
constexpr std::pair<UINT, UINT> kUsualModes[] = {
    {640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},  {1280, 768},  {1280, 800},
    {1280, 960},  {1280, 1024}, {1360, 768},  {1366, 768},  {1440, 900},  {1600, 900},  {1600, 1200},
    {1680, 1050}, {1920, 1080}, {1920, 1200}, {2560, 1440}, {2560, 1600}, {3840, 2160},
};

constexpr D3DFORMAT kDesktopFormat = D3DFMT_X8R8G8B8;

bool IsDisplayFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5;
}

bool IsBackBufferFormatFor(D3DFORMAT display, D3DFORMAT backBuffer)
{
    if (display == D3DFMT_X8R8G8B8)
        return backBuffer == D3DFMT_X8R8G8B8 || backBuffer == D3DFMT_A8R8G8B8;
    if (display == D3DFMT_R5G6B5)
        return backBuffer == D3DFMT_R5G6B5;
    return false;
}

void CopyText(char* target, std::size_t capacity, const std::string& text)
{
    const std::size_t n = std::min(capacity - 1, text.size());
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

bool ProbeFramebuffer(QOpenGLExtraFunctions* gl, D3DFORMAT color, D3DFORMAT depth)
{
    GLuint fbo = 0;
    GLuint buffers[2] = {0, 0};
    gl->glGenFramebuffers(1, &fbo);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl->glGenRenderbuffers(2, buffers);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, ColorStorage(color), 16, 16);
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    bool ok = gl->glGetError() == GL_NO_ERROR;
    if (ok && depth != D3DFMT_UNKNOWN) {
        const GLenum storage = DepthStorage(depth);
        gl->glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
        gl->glRenderbufferStorage(GL_RENDERBUFFER, storage, 16, 16);
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
        if (StencilBitsOf(depth) > 0)
            gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
        ok = gl->glGetError() == GL_NO_ERROR;
        if (ok) {
            // The storage must really have the bits the format promises.
            GLint depthBits = 0;
            GLint stencilBits = 0;
            gl->glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_DEPTH_SIZE, &depthBits);
            gl->glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_STENCIL_SIZE, &stencilBits);
            const GLint wantDepth = depth == D3DFMT_D16 ? 16 : depth == D3DFMT_D32 ? 32 : 24;
            ok = depthBits >= wantDepth && stencilBits >= static_cast<GLint>(StencilBitsOf(depth));
        }
    }
    ok = ok && gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->glDeleteRenderbuffers(2, buffers);
    gl->glDeleteFramebuffers(1, &fbo);
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    return ok;
}

bool ProbeOpenGL(GlCapabilities& caps)
{
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    QSurface* previousSurface = previous ? previous->surface() : nullptr;

    bool ok = false;
    {
        QOffscreenSurface surface;
        surface.setFormat(QSurfaceFormat::defaultFormat());
        surface.create();
        QOpenGLContext context;
        context.setFormat(QSurfaceFormat::defaultFormat());
        if (context.create() && context.makeCurrent(&surface)) {
            QOpenGLExtraFunctions* gl = context.extraFunctions();
            auto text = [gl](GLenum name) {
                const auto* s = reinterpret_cast<const char*>(gl->glGetString(name));
                return std::string(s ? s : "");
            };
            caps.renderer = text(GL_RENDERER);
            caps.vendor = text(GL_VENDOR);
            caps.version = text(GL_VERSION);
            gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &caps.maxTextureSize);
            // The shaders are GLSL 1.20, which came with OpenGL 2.1. The
            // version string is asked, as not every platform's context
            // format reports the version it really got.
            int major = 0;
            int minor = 0;
            const bool recentEnough = !context.isOpenGLES() &&
                                      std::sscanf(caps.version.c_str(), "%d.%d", &major, &minor) == 2 &&
                                      (major > 2 || (major == 2 && minor >= 1));
            for (D3DFORMAT color : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5}) {
                if (!recentEnough || !ProbeFramebuffer(gl, color, D3DFMT_UNKNOWN))
                    continue;
                caps.completeFramebuffers.insert({color, D3DFMT_UNKNOWN});
                for (D3DFORMAT depth : {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D32})
                    if (ProbeFramebuffer(gl, color, depth))
                        caps.completeFramebuffers.insert({color, depth});
            }
            context.doneCurrent();
            ok = caps.completeFramebuffers.count({kDesktopFormat, D3DFMT_UNKNOWN}) > 0;
        }
    }
    if (previous && previousSurface)
        previous->makeCurrent(previousSurface);
    return ok;
}

} // namespace

GLenum ColorStorage(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return GL_RGBA8;
    case D3DFMT_R5G6B5:
        return GL_RGB565;
    default:
        return GL_RGB8; // X8R8G8B8: no alpha, so destination alpha reads 1
    }
}

GLenum DepthStorage(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_D16:
        return GL_DEPTH_COMPONENT16;
    case D3DFMT_D24X8:
        return GL_DEPTH_COMPONENT24;
    case D3DFMT_D24S8:
        return GL_DEPTH24_STENCIL8;
    case D3DFMT_D32:
        return GL_DEPTH_COMPONENT32;
    default:
        return 0; // D15S1, D24X4S4 and the lockable ones have no OpenGL match
    }
}

Direct3D::Direct3D(GlCapabilities caps, ScreenInfo screen) : caps_(std::move(caps)), screen_(std::move(screen))
{
    for (const auto& [w, h] : kUsualModes)
        if (w <= screen_.width && h <= screen_.height && !(w == screen_.width && h == screen_.height))
            modes32_.push_back({w, h, screen_.refreshRate, D3DFMT_X8R8G8B8});
    modes32_.push_back({screen_.width, screen_.height, screen_.refreshRate, D3DFMT_X8R8G8B8});
    std::sort(modes32_.begin(), modes32_.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        return a.Width != b.Width ? a.Width < b.Width : a.Height < b.Height;
    });
    for (D3DDISPLAYMODE mode : modes32_) {
        mode.Format = D3DFMT_R5G6B5;
        modes16_.push_back(mode);
    }
}

HRESULT Direct3D::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3D9) {
        AddRef();
        *object = static_cast<IDirect3D9*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT Direct3D::checkAdapter(UINT adapter, D3DDEVTYPE type) const
{
    if (adapter != 0)
        return D3DERR_INVALIDCALL;
    if (type == D3DDEVTYPE_HAL)
        return D3D_OK;
    if (type == D3DDEVTYPE_REF || type == D3DDEVTYPE_SW || type == D3DDEVTYPE_NULLREF)
        return D3DERR_NOTAVAILABLE;
    return D3DERR_INVALIDCALL;
}

UINT Direct3D::GetAdapterCount()
{
    return 1;
}

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier)
{
    if (adapter != 0 || !identifier)
        return D3DERR_INVALIDCALL;
    std::memset(identifier, 0, sizeof(*identifier));
    CopyText(identifier->Driver, sizeof(identifier->Driver), "OpenGL " + caps_.version);
    CopyText(identifier->Description, sizeof(identifier->Description), caps_.renderer);
    CopyText(identifier->DeviceName, sizeof(identifier->DeviceName), screen_.name);
    return D3D_OK;
}

const std::vector<D3DDISPLAYMODE>& Direct3D::modesOf(D3DFORMAT format) const
{
    static const std::vector<D3DDISPLAYMODE> none;
    if (format == D3DFMT_X8R8G8B8)
        return modes32_;
    if (format == D3DFMT_R5G6B5)
        return modes16_;
    return none;
}

UINT Direct3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    if (adapter != 0)
        return 0;
    return static_cast<UINT>(modesOf(format).size());
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode)
{
    if (adapter != 0 || !displayMode)
        return D3DERR_INVALIDCALL;
    const auto& modes = modesOf(format);
    if (modes.empty())
        return D3DERR_NOTAVAILABLE;
    if (mode >= modes.size())
        return D3DERR_INVALIDCALL;
    *displayMode = modes[mode];
    return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    if (adapter != 0 || !mode)
        return D3DERR_INVALIDCALL;
    *mode = {screen_.width, screen_.height, screen_.refreshRate, kDesktopFormat};
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                  D3DFORMAT backBufferFormat, BOOL windowed)
{
    if (const HRESULT hr = checkAdapter(adapter, deviceType); FAILED(hr))
        return hr;
    if (windowed && adapterFormat != kDesktopFormat)
        return D3DERR_NOTAVAILABLE;
    if (!IsDisplayFormat(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    if (windowed && backBufferFormat == D3DFMT_UNKNOWN)
        return D3D_OK;
    if (!IsBackBufferFormatFor(adapterFormat, backBufferFormat))
        return D3DERR_NOTAVAILABLE;
    return isRenderable(backBufferFormat, D3DFMT_UNKNOWN) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

bool Direct3D::isRenderable(D3DFORMAT color, D3DFORMAT depth) const
{
    return caps_.completeFramebuffers.count({color, depth}) > 0;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    if (const HRESULT hr = checkAdapter(adapter, deviceType); FAILED(hr))
        return hr;
    if (!IsDisplayFormat(adapterFormat))
        return D3DERR_INVALIDCALL;
    switch (resourceType) {
    case D3DRTYPE_SURFACE:
        if (usage & D3DUSAGE_DEPTHSTENCIL) {
            for (const auto& [color, depth] : caps_.completeFramebuffers)
                if (depth == checkFormat)
                    return D3D_OK;
            return D3DERR_NOTAVAILABLE;
        }
        if (usage & D3DUSAGE_RENDERTARGET)
            return isRenderable(checkFormat, D3DFMT_UNKNOWN) ? D3D_OK : D3DERR_NOTAVAILABLE;
        return TexelBytes(checkFormat) > 0 ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_TEXTURE:
        if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL))
            return D3DERR_NOTAVAILABLE;
        return TexelBytes(checkFormat) > 0 ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_VERTEXBUFFER:
        return checkFormat == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_INDEXBUFFER:
        return checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32 ? D3D_OK : D3DERR_NOTAVAILABLE;
    default:
        return D3DERR_NOTAVAILABLE;
    }
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    if (const HRESULT hr = checkAdapter(adapter, deviceType); FAILED(hr))
        return hr;
    if (!IsDisplayFormat(adapterFormat) || !IsDepthFormat(depthStencilFormat))
        return D3DERR_INVALIDCALL;
    return isRenderable(renderTargetFormat, depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

D3DCAPS9 Direct3D::deviceCaps() const
{
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.AdapterOrdinal = 0;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    caps.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                   D3DDEVCAPS_TLVERTEXVIDEOMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                   D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                   D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION |
                   D3DDEVCAPS_PUREDEVICE;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                             D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP;
    const DWORD allCompares = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_LESSEQUAL |
                              D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL | D3DPCMPCAPS_GREATEREQUAL |
                              D3DPCMPCAPS_ALWAYS;
    caps.ZCmpCaps = allCompares;
    caps.AlphaCmpCaps = allCompares;
    const DWORD blends = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR |
                         D3DPBLENDCAPS_INVSRCCOLOR | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA |
                         D3DPBLENDCAPS_DESTALPHA | D3DPBLENDCAPS_INVDESTALPHA | D3DPBLENDCAPS_DESTCOLOR |
                         D3DPBLENDCAPS_INVDESTCOLOR;
    caps.SrcBlendCaps = blends | D3DPBLENDCAPS_SRCALPHASAT;
    caps.DestBlendCaps = blends;
    caps.ShadeCaps =
        D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                             D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    caps.StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                                 D3DPTFILTERCAPS_MAGFLINEAR;
    caps.TextureAddressCaps =
        D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER;
    caps.LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP;
    caps.MaxTextureWidth = static_cast<DWORD>(caps_.maxTextureSize);
    caps.MaxTextureHeight = static_cast<DWORD>(caps_.maxTextureSize);
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = static_cast<DWORD>(caps_.maxTextureSize);
    caps.MaxAnisotropy = 1;
    caps.MaxVertexW = 1.0e10f;
    caps.GuardBandLeft = -32768.0f;
    caps.GuardBandTop = -32768.0f;
    caps.GuardBandRight = 32767.0f;
    caps.GuardBandBottom = 32767.0f;
    caps.FVFCaps = 8; // eight texture coordinate sets
    caps.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                         D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X |
                         D3DTEXOPCAPS_ADD | D3DTEXOPCAPS_ADDSIGNED | D3DTEXOPCAPS_SUBTRACT;
    caps.MaxTextureBlendStages = 1;
    caps.MaxSimultaneousTextures = 1;
    caps.VertexProcessingCaps =
        D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    caps.MaxActiveLights = kMaxLights;
    caps.MaxPointSize = 1.0f;
    caps.MaxPrimitiveCount = 0x00FFFFFF;
    caps.MaxVertexIndex = 0x00FFFFFF;
    caps.MaxStreams = 1;
    caps.MaxStreamStride = 255;
    caps.MasterAdapterOrdinal = 0;
    caps.AdapterOrdinalInGroup = 0;
    caps.NumberOfAdaptersInGroup = 1;
    caps.NumSimultaneousRTs = 1;
    return caps;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps)
{
    if (const HRESULT hr = checkAdapter(adapter, deviceType); FAILED(hr))
        return hr;
    if (!caps)
        return D3DERR_INVALIDCALL;
    *caps = deviceCaps();
    return D3D_OK;
}

HRESULT Direct3D::completePresentParameters(D3DPRESENT_PARAMETERS& pp, HWND focusWindow) const
{
    if (!pp.hDeviceWindow)
        pp.hDeviceWindow = focusWindow;
    if (!pp.hDeviceWindow)
        return D3DERR_INVALIDCALL;
    if (pp.BackBufferCount > 1 || pp.MultiSampleType != D3DMULTISAMPLE_NONE)
        return D3DERR_NOTAVAILABLE;
    if (pp.SwapEffect < D3DSWAPEFFECT_DISCARD || pp.SwapEffect > D3DSWAPEFFECT_COPY)
        return D3DERR_INVALIDCALL;
    pp.BackBufferCount = 1;
    if (pp.Windowed) {
        if (pp.BackBufferWidth == 0)
            pp.BackBufferWidth = static_cast<UINT>(std::max(1, pp.hDeviceWindow->pixelWidth()));
        if (pp.BackBufferHeight == 0)
            pp.BackBufferHeight = static_cast<UINT>(std::max(1, pp.hDeviceWindow->pixelHeight()));
        if (pp.BackBufferFormat == D3DFMT_UNKNOWN)
            pp.BackBufferFormat = kDesktopFormat;
        if (!IsBackBufferFormatFor(kDesktopFormat, pp.BackBufferFormat))
            return D3DERR_INVALIDCALL;
    } else {
        // Full screen: the size must be one of the listed modes.
        const D3DFORMAT display = pp.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8 : pp.BackBufferFormat;
        const auto& modes = modesOf(display);
        const bool listed = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) {
            return m.Width == pp.BackBufferWidth && m.Height == pp.BackBufferHeight;
        });
        if (!listed)
            return D3DERR_INVALIDCALL;
    }
    if (pp.BackBufferWidth > static_cast<UINT>(caps_.maxTextureSize) ||
        pp.BackBufferHeight > static_cast<UINT>(caps_.maxTextureSize))
        return D3DERR_OUTOFVIDEOMEMORY;
    if (pp.EnableAutoDepthStencil) {
        if (!isRenderable(pp.BackBufferFormat, pp.AutoDepthStencilFormat))
            return D3DERR_NOTAVAILABLE;
    } else if (!isRenderable(pp.BackBufferFormat, D3DFMT_UNKNOWN)) {
        return D3DERR_NOTAVAILABLE;
    }
    return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* presentationParameters,
                               IDirect3DDevice9** returnedDeviceInterface)
{
    if (!returnedDeviceInterface)
        return D3DERR_INVALIDCALL;
    *returnedDeviceInterface = nullptr;
    if (const HRESULT hr = checkAdapter(adapter, deviceType); FAILED(hr))
        return hr;
    if (!presentationParameters)
        return D3DERR_INVALIDCALL;
    const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    if ((behaviorFlags & D3DCREATE_PUREDEVICE) && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;

    D3DPRESENT_PARAMETERS pp = *presentationParameters;
    if (const HRESULT hr = completePresentParameters(pp, focusWindow); FAILED(hr))
        return hr;

    auto* device = new Device(this, pp.hDeviceWindow, behaviorFlags);
    if (const HRESULT hr = device->initialize(pp); FAILED(hr)) {
        device->Release();
        return hr;
    }
    *presentationParameters = pp;
    *returnedDeviceInterface = device;
    return D3D_OK;
}

} // namespace d3d9gl

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != 31 && sdkVersion != 32)
        return nullptr;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    d3d9gl::GlCapabilities caps;
    if (!d3d9gl::ProbeOpenGL(caps))
        return nullptr;
    d3d9gl::ScreenInfo screen;
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        // Device pixels: what a full-screen back buffer would cover.
        const qreal ratio = primary->devicePixelRatio();
        screen.width = static_cast<UINT>(std::lround(primary->size().width() * ratio));
        screen.height = static_cast<UINT>(std::lround(primary->size().height() * ratio));
        screen.refreshRate = static_cast<UINT>(std::lround(primary->refreshRate()));
        screen.name = primary->name().toStdString();
    }
    return new d3d9gl::Direct3D(std::move(caps), std::move(screen));
}
