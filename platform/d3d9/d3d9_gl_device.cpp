// The Direct3D 9 device over OpenGL.
//
// The device renders into a framebuffer object of its own (the back buffer,
// with the depth/stencil format it was created with) and Present copies that
// into the window's framebuffer. Direct3D's conventions are kept at the edge:
// row-vector matrices are handed to the shaders as they are, clip-space depth
// 0..w is mapped to OpenGL's -w..w, pixel centres are moved by half a pixel to
// where Direct3D 9 samples them, and culling follows the on-screen winding.
#include "d3d9_gl_internal.h"

#include "d3dx9math.h"

#include <QObject>
#include <QOpenGLContext>

#include <algorithm>
#include <cmath>
#include <cstring>

#ifndef GL_FIRST_VERTEX_CONVENTION
#define GL_FIRST_VERTEX_CONVENTION 0x8E4D
#endif
#ifndef GL_FLAT
#define GL_FLAT 0x1D00
#define GL_SMOOTH 0x1D01
#endif
#ifndef GL_FILL
#define GL_POINT 0x1B00
#define GL_LINE 0x1B01
#define GL_FILL 0x1B02
#endif

namespace d3d9gl {

namespace {

DWORD AsBits(float f)
{
    DWORD bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

D3DCOLORVALUE ColorValue(D3DCOLOR c)
{
    return {static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
            static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>((c >> 24) & 0xFF) / 255.0f};
}

GLenum BlendFactor(DWORD blend)
{
    switch (blend) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR:
        return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

GLenum BlendEquation(DWORD op)
{
    switch (op) {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

GLenum CompareFunction(DWORD cmp)
{
    switch (cmp) {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

GLenum PrimitiveMode(D3DPRIMITIVETYPE type)
{
    switch (type) {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

GLint WrapMode(DWORD address)
{
    switch (address) {
    case D3DTADDRESS_MIRROR:
    case D3DTADDRESS_MIRRORONCE:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

D3DXMATRIX AsMatrix(const D3DMATRIX& m)
{
    return D3DXMATRIX(m);
}

// The 3 x 3 matrix that takes object normals to view space: the inverse
// transpose of the world-view matrix's upper 3 x 3, stored row-major.
std::array<float, 9> NormalMatrix(const D3DXMATRIX& wv)
{
    const double a = wv._11, b = wv._12, c = wv._13;
    const double d = wv._21, e = wv._22, f = wv._23;
    const double g = wv._31, h = wv._32, i = wv._33;
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    const double G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    const double det = a * A + b * B + c * C;
    if (det == 0.0)
        return {};
    const double k = 1.0 / det;
    // inverse = adjugate / det, adjugate = cofactor matrix transposed; the
    // inverse transpose is therefore the cofactor matrix / det.
    return {static_cast<float>(A * k), static_cast<float>(B * k), static_cast<float>(C * k),
            static_cast<float>(D * k), static_cast<float>(E * k), static_cast<float>(F * k),
            static_cast<float>(G * k), static_cast<float>(H * k), static_cast<float>(I * k)};
}

} // namespace

Device::Device(Direct3D* direct3d, HWND window, DWORD behaviorFlags)
    : direct3d_(direct3d), window_(window), behaviorFlags_(behaviorFlags)
{
    direct3d_->AddRef();
}

Device::~Device()
{
    QObject::disconnect(contextWatch_);
    if (context_ && !contextChanged_ && window_->makeCurrent() && window_->context() == context_) {
        for (auto& [key, program] : programs_)
            gl_->glDeleteProgram(program->id);
        destroyBackBuffer();
        if (vertexArray_)
            gl_->glDeleteVertexArrays(1, &vertexArray_);
    }
    direct3d_->Release();
}

HRESULT Device::initialize(const D3DPRESENT_PARAMETERS& pp)
{
    pp_ = pp;
    caps_ = direct3d_->deviceCaps();
    if (!window_->makeCurrent() || !window_->context())
        return D3DERR_NOTAVAILABLE;
    adoptContext(window_->context());
    if (const HRESULT hr = createBackBuffer(); FAILED(hr))
        return hr;
    setDefaultState();
    return D3D_OK;
}

void Device::adoptContext(QOpenGLContext* context)
{
    QObject::disconnect(contextWatch_);
    context_ = context;
    gl_ = context->extraFunctions();
    gl_->initializeOpenGLFunctions();
    shadeModel_ = reinterpret_cast<void (*)(GLenum)>(context->getProcAddress("glShadeModel"));
    provokingVertex_ = reinterpret_cast<void (*)(GLenum)>(context->getProcAddress("glProvokingVertex"));
    polygonMode_ = reinterpret_cast<void (*)(GLenum, GLenum)>(context->getProcAddress("glPolygonMode"));
    ++generation_;
    programs_.clear();
    framebuffer_ = colorBuffer_ = depthBuffer_ = 0;
    vertexArray_ = 0;
    const QSurfaceFormat format = context->format();
    if (format.majorVersion() >= 3 || context->hasExtension("GL_ARB_vertex_array_object"))
        gl_->glGenVertexArrays(1, &vertexArray_);
    mapsBuffers_ = (context->isOpenGLES() ? format.majorVersion() >= 3 : format.version() >= qMakePair(3, 1)) ||
                   (context->hasExtension("GL_ARB_map_buffer_range") && context->hasExtension("GL_ARB_copy_buffer"));
    pinsMemory_ = mapsBuffers_ && context->hasExtension("GL_AMD_pinned_memory");
    const auto* renderer = reinterpret_cast<const char*>(gl_->glGetString(GL_RENDERER));
    softwareRasteriser_ = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
    applied_ = AppliedState{};
    viewportApplied_ = false;
    contextChanged_ = false;
    // A context that goes away takes every OpenGL object with it; the
    // device then needs a Reset to rebuild in the window's next context.
    contextWatch_ = QObject::connect(context, &QOpenGLContext::aboutToBeDestroyed, [this, context] {
        // Slots of this signal may still make the context current; the
        // resources that live in it alone read their bytes back meanwhile.
        if (QOpenGLContext::currentContext() == context ||
            (window_->makeCurrent() && QOpenGLContext::currentContext() == context))
            for (ResourceLink* resource : resources_)
                resource->contextEnding(gl_);
        contextChanged_ = true;
        context_ = nullptr;
        gl_ = nullptr;
    });
}

HRESULT Device::createBackBuffer()
{
    const GLsizei width = static_cast<GLsizei>(pp_.BackBufferWidth);
    const GLsizei height = static_cast<GLsizei>(pp_.BackBufferHeight);
    gl_->glGenFramebuffers(1, &framebuffer_);
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl_->glGenRenderbuffers(1, &colorBuffer_);
    gl_->glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
    gl_->glRenderbufferStorage(GL_RENDERBUFFER, ColorStorage(pp_.BackBufferFormat), width, height);
    gl_->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
    hasDepth_ = pp_.EnableAutoDepthStencil != FALSE;
    hasStencil_ = hasDepth_ && StencilBitsOf(pp_.AutoDepthStencilFormat) > 0;
    if (hasDepth_) {
        gl_->glGenRenderbuffers(1, &depthBuffer_);
        gl_->glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
        gl_->glRenderbufferStorage(GL_RENDERBUFFER, DepthStorage(pp_.AutoDepthStencilFormat), width, height);
        gl_->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
        if (hasStencil_)
            gl_->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    }
    if (gl_->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        destroyBackBuffer();
        return D3DERR_NOTAVAILABLE;
    }
    // Direct3D leaves a new back buffer undefined; black makes it repeatable.
    gl_->glDisable(GL_SCISSOR_TEST);
    gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_->glDepthMask(GL_TRUE);
    gl_->glStencilMask(0xFFFFFFFFu);
    gl_->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl_->glClearDepthf(1.0f);
    gl_->glClearStencil(0);
    gl_->glClear(GL_COLOR_BUFFER_BIT | (hasDepth_ ? GL_DEPTH_BUFFER_BIT : 0u) |
                 (hasStencil_ ? GL_STENCIL_BUFFER_BIT : 0u));
    applied_.valid = false;
    viewportApplied_ = false;
    return D3D_OK;
}

void Device::destroyBackBuffer()
{
    if (!gl_)
        return;
    if (framebuffer_)
        gl_->glDeleteFramebuffers(1, &framebuffer_);
    if (colorBuffer_)
        gl_->glDeleteRenderbuffers(1, &colorBuffer_);
    if (depthBuffer_)
        gl_->glDeleteRenderbuffers(1, &depthBuffer_);
    framebuffer_ = colorBuffer_ = depthBuffer_ = 0;
}

void Device::setDefaultState()
{
    renderStates_.fill(0);
    auto rs = [this](D3DRENDERSTATETYPE s, DWORD v) { renderStates_[s] = v; };
    rs(D3DRS_ZENABLE, pp_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE);
    rs(D3DRS_FILLMODE, D3DFILL_SOLID);
    rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    rs(D3DRS_ZWRITEENABLE, TRUE);
    rs(D3DRS_LASTPIXEL, TRUE);
    rs(D3DRS_SRCBLEND, D3DBLEND_ONE);
    rs(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    rs(D3DRS_CULLMODE, D3DCULL_CCW);
    rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    rs(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    rs(D3DRS_FOGEND, AsBits(1.0f));
    rs(D3DRS_FOGDENSITY, AsBits(1.0f));
    rs(D3DRS_STENCILFAIL, 1);
    rs(D3DRS_STENCILZFAIL, 1);
    rs(D3DRS_STENCILPASS, 1);
    rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    rs(D3DRS_STENCILMASK, 0xFFFFFFFFu);
    rs(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    rs(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
    rs(D3DRS_CLIPPING, TRUE);
    rs(D3DRS_LIGHTING, TRUE);
    rs(D3DRS_COLORVERTEX, TRUE);
    rs(D3DRS_LOCALVIEWER, TRUE);
    rs(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    rs(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
    rs(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    rs(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    rs(D3DRS_POINTSIZE, AsBits(1.0f));
    rs(D3DRS_POINTSIZE_MIN, AsBits(1.0f));
    rs(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
    rs(D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu);
    rs(D3DRS_POINTSIZE_MAX, AsBits(64.0f));
    rs(D3DRS_COLORWRITEENABLE, 0xF);
    rs(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    rs(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
    rs(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
    rs(D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD);

    for (UINT stage = 0; stage < kTextureStages; ++stage) {
        auto& s = stageStates_[stage];
        s.fill(0);
        s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        s[D3DTSS_TEXCOORDINDEX] = stage;
        s[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        s[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    for (auto& s : samplerStates_) {
        s.fill(0);
        s[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        s[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        s[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        s[D3DSAMP_MAXANISOTROPY] = 1;
    }
    transforms_.clear();
    material_ = {};
    lights_.clear();
    viewport_ = {0, 0, pp_.BackBufferWidth, pp_.BackBufferHeight, 0.0f, 1.0f};
    releaseBindings();
    fvf_ = 0;
    ++transformVersion_;
    ++materialVersion_;
    ++lightVersion_;
    ++constantsVersion_;
    ++viewportVersion_;
    viewportApplied_ = false;
    applied_.valid = false;
}

void Device::releaseBindings()
{
    textures_.fill(nullptr);
    stream_ = nullptr;
    streamOffset_ = 0;
    streamStride_ = 0;
    indices_ = nullptr;
}

HRESULT Device::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DDevice9) {
        AddRef();
        *object = static_cast<IDirect3DDevice9*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

void Device::attach(ResourceLink* resource)
{
    resources_.insert(resource);
}

void Device::detach(ResourceLink* resource)
{
    resources_.erase(resource);
    for (auto& texture : textures_)
        if (texture && static_cast<ResourceLink*>(texture) == resource)
            texture = nullptr;
    if (stream_ && static_cast<ResourceLink*>(stream_) == resource)
        stream_ = nullptr;
    if (indices_ && static_cast<ResourceLink*>(indices_) == resource)
        indices_ = nullptr;
    if (backBufferSurface_ && static_cast<ResourceLink*>(backBufferSurface_) == resource)
        backBufferSurface_ = nullptr;
}

bool Device::makeCurrent()
{
    if (contextChanged_ || !context_)
        return false;
    if (QOpenGLContext::currentContext() == context_)
        return true;
    if (!window_->makeCurrent() || window_->context() != context_) {
        contextChanged_ = contextChanged_ || window_->context() != context_;
        return false;
    }
    // Someone else had the thread; the binding and state cache are stale.
    applied_.valid = false;
    viewportApplied_ = false;
    framebufferBound_ = false;
    return true;
}

bool Device::canDeleteObjectsOf(unsigned generation)
{
    return generation == generation_ && makeCurrent();
}

bool Device::isDrawable() const
{
    return context_ && !contextChanged_ && !lost_;
}

bool Device::prepareTarget(bool sync)
{
    if (sync) {
        if (contextChanged_ || !context_ || !window_->makeCurrent() || window_->context() != context_) {
            contextChanged_ = contextChanged_ || window_->context() != context_;
            return false;
        }
        applied_.valid = false;
        viewportApplied_ = false;
        framebufferBound_ = false;
    } else if (!makeCurrent()) {
        return false;
    }
    if (!framebufferBound_) {
        gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        framebufferBound_ = true;
    }
    return true;
}

HRESULT Device::TestCooperativeLevel()
{
    if (window_->isLost()) {
        lost_ = true;
        return D3DERR_DEVICELOST;
    }
    if (window_->context() != context_)
        contextChanged_ = true;
    if (lost_ || contextChanged_)
        return D3DERR_DEVICENOTRESET;
    return D3D_OK;
}

HRESULT Device::GetDirect3D(IDirect3D9** direct3d)
{
    if (!direct3d)
        return D3DERR_INVALIDCALL;
    direct3d_->AddRef();
    *direct3d = direct3d_;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    *caps = caps_;
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode)
{
    if (swapChain != 0 || !mode)
        return D3DERR_INVALIDCALL;
    if (pp_.Windowed)
        return direct3d_->GetAdapterDisplayMode(0, mode);
    *mode = {pp_.BackBufferWidth, pp_.BackBufferHeight, direct3d_->screen().refreshRate, pp_.BackBufferFormat};
    if (mode->Format == D3DFMT_A8R8G8B8)
        mode->Format = D3DFMT_X8R8G8B8;
    return D3D_OK;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* presentationParameters)
{
    if (!presentationParameters || inScene_)
        return D3DERR_INVALIDCALL;
    // Default-pool resources (and the back buffer) must be released first.
    for (const ResourceLink* resource : resources_)
        if (resource->blocksReset())
            return D3DERR_INVALIDCALL;
    if (window_->isLost()) {
        lost_ = true;
        return D3DERR_DEVICELOST;
    }
    D3DPRESENT_PARAMETERS pp = *presentationParameters;
    if (const HRESULT hr = direct3d_->completePresentParameters(pp, window_); FAILED(hr)) {
        lost_ = true;
        return hr;
    }
    if (!window_->makeCurrent() || !window_->context()) {
        lost_ = true;
        return D3DERR_DEVICELOST;
    }
    if (window_->context() != context_ || contextChanged_)
        adoptContext(window_->context()); // the old objects went with the old context
    else
        destroyBackBuffer();
    framebufferBound_ = false;
    pp_ = pp;
    if (const HRESULT hr = createBackBuffer(); FAILED(hr)) {
        lost_ = true;
        return hr;
    }
    setDefaultState();
    lost_ = false;
    *presentationParameters = pp;
    return D3D_OK;
}

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                        const RGNDATA* /*dirtyRegion*/)
{
    if (inScene_)
        return D3DERR_INVALIDCALL;
    if (destWindowOverride && destWindowOverride != window_)
        return D3DERR_INVALIDCALL;
    if (window_->isLost()) {
        lost_ = true;
        return D3DERR_DEVICELOST;
    }
    if (window_->context() != context_)
        contextChanged_ = true;
    if (!isDrawable() || !prepareTarget(true))
        return D3DERR_DEVICELOST;

    GLint src[4] = {0, 0, static_cast<GLint>(pp_.BackBufferWidth), static_cast<GLint>(pp_.BackBufferHeight)};
    if (sourceRect) {
        // Rows counted from the top in Direct3D, from the bottom here.
        src[0] = sourceRect->left;
        src[2] = sourceRect->right;
        src[1] = static_cast<GLint>(pp_.BackBufferHeight) - sourceRect->bottom;
        src[3] = static_cast<GLint>(pp_.BackBufferHeight) - sourceRect->top;
    }
    const GLint windowHeight = std::max(1, window_->pixelHeight());
    GLint dst[4] = {0, 0, std::max(1, window_->pixelWidth()), windowHeight};
    if (destRect) {
        dst[0] = destRect->left;
        dst[2] = destRect->right;
        dst[1] = windowHeight - destRect->bottom;
        dst[3] = windowHeight - destRect->top;
    }
    const bool sameSize = src[2] - src[0] == dst[2] - dst[0] && src[3] - src[1] == dst[3] - dst[1];

    gl_->glDisable(GL_SCISSOR_TEST);
    gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_->glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    gl_->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, window_->framebuffer());
    gl_->glBlitFramebuffer(src[0], src[1], src[2], src[3], dst[0], dst[1], dst[2], dst[3], GL_COLOR_BUFFER_BIT,
                           sameSize ? GL_NEAREST : GL_LINEAR);
    // The window's framebuffer stays bound for reading and drawing: the
    // window's own code that runs after a paint (resolving, grabbing,
    // painting over the frame) finds the binding it left. The device binds
    // its back buffer again before it next draws.
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, window_->framebuffer());
    applied_.valid = false;
    window_->showFrame();
    framebufferBound_ = false; // showing a frame may bind the window's own
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (swapChain != 0 || backBuffer != 0 || type != D3DBACKBUFFER_TYPE_MONO)
        return D3DERR_INVALIDCALL;
    if (backBufferSurface_) {
        backBufferSurface_->AddRef();
    } else {
        backBufferSurface_ = new Surface(this);
    }
    *surface = backBufferSurface_;
    return D3D_OK;
}

bool Device::readBackBuffer(std::vector<std::uint8_t>& bytes, UINT& pitch)
{
    if (!isDrawable() || !prepareTarget(false))
        return false;
    const UINT width = pp_.BackBufferWidth;
    const UINT height = pp_.BackBufferHeight;
    const bool wide = pp_.BackBufferFormat != D3DFMT_R5G6B5;
    pitch = width * (wide ? 4 : 2);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(pitch) * height);
    gl_->glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    gl_->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_->glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), wide ? GL_BGRA : GL_RGB,
                      wide ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT_5_6_5, rows.data());
    bytes.resize(rows.size());
    for (UINT y = 0; y < height; ++y)
        std::memcpy(bytes.data() + static_cast<std::size_t>(y) * pitch,
                    rows.data() + static_cast<std::size_t>(height - 1 - y) * pitch, pitch);
    return true;
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE* sharedHandle)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (sharedHandle || width == 0 || height == 0 || pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL))
        return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return D3DERR_INVALIDCALL;
    if (TexelBytes(format) == 0)
        return D3DERR_INVALIDCALL;
    if (width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    *texture = new Texture(this, width, height, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle)
{
    if (!vertexBuffer)
        return D3DERR_INVALIDCALL;
    *vertexBuffer = nullptr;
    if (sharedHandle || length == 0 || pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return D3DERR_INVALIDCALL;
    if (fvf != 0 && length < DescribeFvf(fvf).stride)
        return D3DERR_INVALIDCALL;
    *vertexBuffer = new VertexBuffer(this, length, usage, fvf, pool);
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle)
{
    if (!indexBuffer)
        return D3DERR_INVALIDCALL;
    *indexBuffer = nullptr;
    if (sharedHandle || length == 0 || pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return D3DERR_INVALIDCALL;
    *indexBuffer = new IndexBuffer(this, length, usage, format, pool);
    return D3D_OK;
}

HRESULT Device::BeginScene()
{
    if (inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = true;
    if (isDrawable())
        prepareTarget(true);
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    if ((count > 0 && !rects) || flags == 0 ||
        (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return D3DERR_INVALIDCALL;
    if (((flags & D3DCLEAR_ZBUFFER) && !hasDepth_) || ((flags & D3DCLEAR_STENCIL) && !hasStencil_))
        return D3DERR_INVALIDCALL;
    // Outside a scene the host may have run code of its own in the context
    // since the last frame (a widget binds its framebuffer before painting),
    // so the target is set up afresh; inside one it is already ours.
    if (!isDrawable() || !prepareTarget(!inScene_))
        return D3D_OK; // a lost device ignores drawing

    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        const D3DCOLORVALUE c = ColorValue(color);
        gl_->glClearColor(c.r, c.g, c.b, c.a);
        gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        gl_->glClearDepthf(std::clamp(z, 0.0f, 1.0f));
        gl_->glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        gl_->glClearStencil(static_cast<GLint>(stencil));
        gl_->glStencilMask(0xFFFFFFFFu);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // Clear covers the viewport, or the given rectangles within it.
    const LONG vx1 = static_cast<LONG>(viewport_.X);
    const LONG vy1 = static_cast<LONG>(viewport_.Y);
    const LONG vx2 = vx1 + static_cast<LONG>(viewport_.Width);
    const LONG vy2 = vy1 + static_cast<LONG>(viewport_.Height);
    const D3DRECT whole{vx1, vy1, vx2, vy2};
    const DWORD n = count > 0 ? count : 1;
    gl_->glEnable(GL_SCISSOR_TEST);
    for (DWORD i = 0; i < n; ++i) {
        const D3DRECT& r = count > 0 ? rects[i] : whole;
        const LONG x1 = std::max(r.x1, vx1), y1 = std::max(r.y1, vy1);
        const LONG x2 = std::min(r.x2, vx2), y2 = std::min(r.y2, vy2);
        if (x2 <= x1 || y2 <= y1)
            continue;
        gl_->glScissor(x1, static_cast<GLint>(pp_.BackBufferHeight) - y2, x2 - x1, y2 - y1);
        gl_->glClear(mask);
    }
    gl_->glDisable(GL_SCISSOR_TEST);
    applied_.valid = false; // masks were opened for the clear
    return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (!matrix || state > 511)
        return D3DERR_INVALIDCALL;
    transforms_[state] = *matrix;
    if (state == D3DTS_WORLD || state == D3DTS_VIEW || state == D3DTS_PROJECTION)
        ++transformVersion_;
    if (state == D3DTS_VIEW)
        ++lightVersion_; // light directions live in view space
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (!matrix || state > 511)
        return D3DERR_INVALIDCALL;
    const auto it = transforms_.find(state);
    if (it != transforms_.end()) {
        *matrix = it->second;
    } else {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        *matrix = identity;
    }
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport)
{
    if (!viewport || viewport->Width == 0 || viewport->Height == 0 ||
        viewport->X + viewport->Width > pp_.BackBufferWidth || viewport->Y + viewport->Height > pp_.BackBufferHeight ||
        viewport->MinZ < 0.0f || viewport->MaxZ > 1.0f || viewport->MinZ > viewport->MaxZ)
        return D3DERR_INVALIDCALL;
    viewport_ = *viewport;
    ++viewportVersion_;
    viewportApplied_ = false;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = viewport_;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    material_ = *material;
    ++materialVersion_;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    *material = material_;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light)
{
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    if (light->Type != D3DLIGHT_POINT && light->Direction.x == 0.0f && light->Direction.y == 0.0f &&
        light->Direction.z == 0.0f)
        return D3DERR_INVALIDCALL;
    lights_[index].light = *light;
    ++lightVersion_;
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light)
{
    const auto it = lights_.find(index);
    if (!light || it == lights_.end())
        return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable)
{
    auto it = lights_.find(index);
    if (it == lights_.end()) {
        // Enabling a light never set gives the default: white, pointing along +z.
        LightSlot slot;
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        slot.light.Direction = {0.0f, 0.0f, 1.0f};
        it = lights_.emplace(index, slot).first;
    }
    it->second.enabled = enable != FALSE;
    ++lightVersion_;
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable)
{
    const auto it = lights_.find(index);
    if (!enable || it == lights_.end())
        return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (state >= renderStates_.size())
        return D3DERR_INVALIDCALL;
    renderStates_[state] = value;
    if (state == D3DRS_AMBIENT || state == D3DRS_TEXTUREFACTOR || state == D3DRS_ALPHAREF)
        ++constantsVersion_;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (!value || state >= renderStates_.size())
        return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    if (!texture || stage >= kTextureStages)
        return D3DERR_INVALIDCALL;
    *texture = textures_[stage];
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    if (stage >= kTextureStages)
        return D3DERR_INVALIDCALL;
    Texture* ours = nullptr;
    if (texture) {
        ours = dynamic_cast<Texture*>(texture);
        if (!ours || ours->owner() != this || !ours->drawable())
            return D3DERR_INVALIDCALL;
    }
    textures_[stage] = ours;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (!value || stage >= kTextureStages || type >= stageStates_[0].size())
        return D3DERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (stage >= kTextureStages || type >= stageStates_[0].size())
        return D3DERR_INVALIDCALL;
    stageStates_[stage][type] = value;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (!value || sampler >= kSamplers || type >= samplerStates_[0].size())
        return D3DERR_INVALIDCALL;
    *value = samplerStates_[sampler][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (sampler >= kSamplers || type >= samplerStates_[0].size())
        return D3DERR_INVALIDCALL;
    samplerStates_[sampler][type] = value;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf)
{
    fvf_ = fvf;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf)
{
    if (!fvf)
        return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                UINT stride)
{
    if (streamNumber >= caps_.MaxStreams || stride > caps_.MaxStreamStride)
        return D3DERR_INVALIDCALL;
    VertexBuffer* ours = nullptr;
    if (streamData) {
        ours = dynamic_cast<VertexBuffer*>(streamData);
        if (!ours || ours->owner() != this)
            return D3DERR_INVALIDCALL;
    }
    stream_ = ours;
    streamOffset_ = offsetInBytes;
    streamStride_ = stride;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes,
                                UINT* stride)
{
    if (streamNumber >= caps_.MaxStreams || !streamData || !offsetInBytes || !stride)
        return D3DERR_INVALIDCALL;
    *streamData = stream_;
    if (stream_)
        stream_->AddRef();
    *offsetInBytes = streamOffset_;
    *stride = streamStride_;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* indexData)
{
    IndexBuffer* ours = nullptr;
    if (indexData) {
        ours = dynamic_cast<IndexBuffer*>(indexData);
        if (!ours || ours->owner() != this)
            return D3DERR_INVALIDCALL;
    }
    indices_ = ours;
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** indexData)
{
    if (!indexData)
        return D3DERR_INVALIDCALL;
    *indexData = indices_;
    if (indices_)
        indices_->AddRef();
    return D3D_OK;
}

// --- drawing -----------------------------------------------------------------

PipelineKey Device::currentKey(const FvfLayout& layout) const
{
    const auto& rs = renderStates_;
    const auto& stage = stageStates_[0];
    PipelineKey key;
    key.lighting = rs[D3DRS_LIGHTING] != FALSE;
    key.hasNormal = layout.normal >= 0;
    key.hasDiffuse = layout.diffuse >= 0;
    key.hasSpecular = layout.specular >= 0;
    const DWORD texCoordIndex = stage[D3DTSS_TEXCOORDINDEX] & 0xFFFF;
    key.hasTexCoord = texCoordIndex < layout.texCount;
    // A material colour source that names a vertex colour the vertices lack
    // falls back to the material.
    auto source = [&](DWORD s) -> unsigned {
        if (!rs[D3DRS_COLORVERTEX])
            return 0;
        if (s == D3DMCS_COLOR1 && key.hasDiffuse)
            return 1;
        if (s == D3DMCS_COLOR2 && key.hasSpecular)
            return 2;
        return 0;
    };
    key.diffuseSource = source(rs[D3DRS_DIFFUSEMATERIALSOURCE]);
    key.ambientSource = source(rs[D3DRS_AMBIENTMATERIALSOURCE]);
    key.specularSource = source(rs[D3DRS_SPECULARMATERIALSOURCE]);
    key.emissiveSource = source(rs[D3DRS_EMISSIVEMATERIALSOURCE]);
    key.localViewer = rs[D3DRS_LOCALVIEWER] != FALSE;
    key.normalizeNormals = rs[D3DRS_NORMALIZENORMALS] != FALSE;
    key.specularEnable = rs[D3DRS_SPECULARENABLE] != FALSE;
    if (key.lighting) {
        for (const auto& [index, slot] : lights_)
            if (slot.enabled && slot.light.Type == D3DLIGHT_DIRECTIONAL && key.lightCount < kMaxLights)
                ++key.lightCount;
    }
    key.textureBound = textures_[0] != nullptr;
    key.colorOp = stage[D3DTSS_COLOROP] & 0x1F;
    key.colorArg1 = stage[D3DTSS_COLORARG1] & 0x3F;
    key.colorArg2 = stage[D3DTSS_COLORARG2] & 0x3F;
    key.alphaOp = stage[D3DTSS_ALPHAOP] & 0x1F;
    key.alphaArg1 = stage[D3DTSS_ALPHAARG1] & 0x3F;
    key.alphaArg2 = stage[D3DTSS_ALPHAARG2] & 0x3F;
    // A stage whose first argument is a texture that is not there is
    // disabled, and with it the whole cascade.
    if (!key.textureBound && (key.colorArg1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE)
        key.colorOp = D3DTOP_DISABLE;
    if (key.colorOp == D3DTOP_DISABLE) {
        key.colorArg1 = key.colorArg2 = key.alphaOp = key.alphaArg1 = key.alphaArg2 = 0;
    }
    key.alphaTest = rs[D3DRS_ALPHATESTENABLE] != FALSE && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS;
    key.alphaFunc = key.alphaTest ? (rs[D3DRS_ALPHAFUNC] & 0xF) : 0;
    return key;
}

Program* Device::programFor(const PipelineKey& key)
{
    const std::uint64_t packed = key.pack();
    if (auto it = programs_.find(packed); it != programs_.end())
        return it->second.get();

    auto compile = [this](GLenum type, const std::string& source) -> GLuint {
        const GLuint shader = gl_->glCreateShader(type);
        const char* text = source.c_str();
        gl_->glShaderSource(shader, 1, &text, nullptr);
        gl_->glCompileShader(shader);
        GLint ok = GL_FALSE;
        gl_->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            gl_->glGetShaderInfoLog(shader, sizeof log, nullptr, log);
            qWarning("Direct3D emulation shader failed to compile: %s", log);
            gl_->glDeleteShader(shader);
            return 0;
        }
        return shader;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, VertexShaderSource(key));
    const GLuint fs = compile(GL_FRAGMENT_SHADER, FragmentShaderSource(key));
    if (!vs || !fs) {
        if (vs)
            gl_->glDeleteShader(vs);
        if (fs)
            gl_->glDeleteShader(fs);
        return nullptr;
    }
    auto program = std::make_unique<Program>();
    program->id = gl_->glCreateProgram();
    gl_->glAttachShader(program->id, vs);
    gl_->glAttachShader(program->id, fs);
    gl_->glBindAttribLocation(program->id, kPositionAttribute, "a_position");
    gl_->glBindAttribLocation(program->id, kNormalAttribute, "a_normal");
    gl_->glBindAttribLocation(program->id, kDiffuseAttribute, "a_diffuse");
    gl_->glBindAttribLocation(program->id, kSpecularAttribute, "a_specular");
    gl_->glBindAttribLocation(program->id, kTexCoordAttribute, "a_texcoord");
    gl_->glLinkProgram(program->id);
    gl_->glDeleteShader(vs);
    gl_->glDeleteShader(fs);
    GLint linked = GL_FALSE;
    gl_->glGetProgramiv(program->id, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[2048] = {};
        gl_->glGetProgramInfoLog(program->id, sizeof log, nullptr, log);
        qWarning("Direct3D emulation program failed to link: %s", log);
        gl_->glDeleteProgram(program->id);
        return nullptr;
    }
    auto location = [&](const char* name) { return gl_->glGetUniformLocation(program->id, name); };
    program->worldViewProj = location("u_worldViewProj");
    program->worldView = location("u_worldView");
    program->normalMatrix = location("u_normalMatrix");
    program->pixelOffset = location("u_pixelOffset");
    program->materialDiffuse = location("u_materialDiffuse");
    program->materialAmbient = location("u_materialAmbient");
    program->materialSpecular = location("u_materialSpecular");
    program->materialEmissive = location("u_materialEmissive");
    program->materialPower = location("u_materialPower");
    program->globalAmbient = location("u_globalAmbient");
    program->lightDirection = location("u_lightDirection");
    program->lightDiffuse = location("u_lightDiffuse");
    program->lightSpecular = location("u_lightSpecular");
    program->lightAmbient = location("u_lightAmbient");
    program->texture = location("u_texture");
    program->textureFactor = location("u_textureFactor");
    program->alphaRef = location("u_alphaRef");
    gl_->glUseProgram(program->id);
    applied_.program = program->id;
    if (program->texture >= 0)
        gl_->glUniform1i(program->texture, 0);
    Program* result = program.get();
    programs_.emplace(packed, std::move(program));
    return result;
}

void Device::uploadUniforms(Program& p)
{
    auto matrixOf = [this](D3DTRANSFORMSTATETYPE state) {
        const auto it = transforms_.find(state);
        D3DXMATRIX m;
        if (it != transforms_.end())
            m = AsMatrix(it->second);
        else
            D3DXMatrixIdentity(&m);
        return m;
    };
    if (p.transformVersion != transformVersion_) {
        const D3DXMATRIX world = matrixOf(D3DTS_WORLD);
        const D3DXMATRIX view = matrixOf(D3DTS_VIEW);
        const D3DXMATRIX projection = matrixOf(D3DTS_PROJECTION);
        D3DXMATRIX worldView;
        D3DXMatrixMultiply(&worldView, &world, &view);
        D3DXMATRIX worldViewProj;
        D3DXMatrixMultiply(&worldViewProj, &worldView, &projection);
        // Row-major row-vector matrices read column-major are their
        // transposes, which is what column vectors need: no transposing.
        gl_->glUniformMatrix4fv(p.worldViewProj, 1, GL_FALSE, &worldViewProj._11);
        if (p.worldView >= 0)
            gl_->glUniformMatrix4fv(p.worldView, 1, GL_FALSE, &worldView._11);
        if (p.normalMatrix >= 0) {
            const auto normal = NormalMatrix(worldView);
            gl_->glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, normal.data());
        }
        p.transformVersion = transformVersion_;
    }
    if (p.viewportVersion != viewportVersion_ && p.pixelOffset >= 0) {
        // Half a pixel right and down puts Direct3D 9's pixel centres under
        // OpenGL's samples. A further 1/128 pixel up settles edges that
        // pass exactly through a sample Direct3D's way (top edges in,
        // bottom edges out) whichever edge rule the OpenGL driver follows.
        const float width = static_cast<float>(viewport_.Width);
        const float height = static_cast<float>(viewport_.Height);
        gl_->glUniform2f(p.pixelOffset, 1.0f / width, (-1.0f + 2.0f / 128.0f) / height);
        p.viewportVersion = viewportVersion_;
    }
    // The compiler drops uniforms a program does not read (a material colour
    // taken from the vertices, say); each is set only where it exists.
    auto color = [this](GLint location, const D3DCOLORVALUE& c) {
        if (location >= 0)
            gl_->glUniform4f(location, c.r, c.g, c.b, c.a);
    };
    if (p.materialVersion != materialVersion_) {
        color(p.materialDiffuse, material_.Diffuse);
        color(p.materialAmbient, material_.Ambient);
        color(p.materialSpecular, material_.Specular);
        color(p.materialEmissive, material_.Emissive);
        if (p.materialPower >= 0)
            gl_->glUniform1f(p.materialPower, material_.Power);
        p.materialVersion = materialVersion_;
    }
    if (p.lightVersion != lightVersion_) {
        const D3DXMATRIX view = matrixOf(D3DTS_VIEW);
        std::vector<float> direction, diffuse, specular, ambient;
        for (const auto& [index, slot] : lights_) {
            if (!slot.enabled || slot.light.Type != D3DLIGHT_DIRECTIONAL || direction.size() >= 3 * kMaxLights)
                continue;
            // Towards the light, in view space.
            D3DXVECTOR3 d;
            const D3DXVECTOR3 worldDirection(slot.light.Direction);
            D3DXVec3TransformNormal(&d, &worldDirection, &view);
            D3DXVec3Normalize(&d, &d);
            direction.insert(direction.end(), {-d.x, -d.y, -d.z});
            const auto& l = slot.light;
            diffuse.insert(diffuse.end(), {l.Diffuse.r, l.Diffuse.g, l.Diffuse.b, l.Diffuse.a});
            specular.insert(specular.end(), {l.Specular.r, l.Specular.g, l.Specular.b, l.Specular.a});
            ambient.insert(ambient.end(), {l.Ambient.r, l.Ambient.g, l.Ambient.b, l.Ambient.a});
        }
        const auto count = static_cast<GLsizei>(direction.size() / 3);
        if (count > 0) {
            if (p.lightDirection >= 0)
                gl_->glUniform3fv(p.lightDirection, count, direction.data());
            if (p.lightDiffuse >= 0)
                gl_->glUniform4fv(p.lightDiffuse, count, diffuse.data());
            if (p.lightSpecular >= 0)
                gl_->glUniform4fv(p.lightSpecular, count, specular.data());
            if (p.lightAmbient >= 0)
                gl_->glUniform4fv(p.lightAmbient, count, ambient.data());
        }
        p.lightVersion = lightVersion_;
    }
    if (p.constantsVersion != constantsVersion_) {
        color(p.globalAmbient, ColorValue(renderStates_[D3DRS_AMBIENT]));
        color(p.textureFactor, ColorValue(renderStates_[D3DRS_TEXTUREFACTOR]));
        if (p.alphaRef >= 0)
            gl_->glUniform1f(p.alphaRef, static_cast<float>(renderStates_[D3DRS_ALPHAREF] & 0xFF));
        p.constantsVersion = constantsVersion_;
    }
}

void Device::applyViewport()
{
    if (viewportApplied_)
        return;
    const GLint y = static_cast<GLint>(pp_.BackBufferHeight) - static_cast<GLint>(viewport_.Y + viewport_.Height);
    gl_->glViewport(static_cast<GLint>(viewport_.X), y, static_cast<GLsizei>(viewport_.Width),
                    static_cast<GLsizei>(viewport_.Height));
    gl_->glDepthRangef(viewport_.MinZ, viewport_.MaxZ);
    viewportApplied_ = true;
}

void Device::applyFixedState()
{
    const auto& rs = renderStates_;
    AppliedState want = applied_;
    want.blend = rs[D3DRS_ALPHABLENDENABLE] != FALSE;
    want.srcBlend = BlendFactor(rs[D3DRS_SRCBLEND]);
    want.dstBlend = BlendFactor(rs[D3DRS_DESTBLEND]);
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) {
        want.srcBlend = GL_SRC_ALPHA;
        want.dstBlend = GL_ONE_MINUS_SRC_ALPHA;
    } else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) {
        want.srcBlend = GL_ONE_MINUS_SRC_ALPHA;
        want.dstBlend = GL_SRC_ALPHA;
    }
    want.blendOp = BlendEquation(rs[D3DRS_BLENDOP]);
    want.depthTest = hasDepth_ && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    want.depthFunc = CompareFunction(rs[D3DRS_ZFUNC]);
    want.depthMask = rs[D3DRS_ZWRITEENABLE] != FALSE;
    want.cull = static_cast<D3DCULL>(rs[D3DRS_CULLMODE]);
    want.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    want.colorWrite = rs[D3DRS_COLORWRITEENABLE] & 0xF;
    want.fill = static_cast<D3DFILLMODE>(rs[D3DRS_FILLMODE]);

    const bool all = !applied_.valid;
    if (all || want.blend != applied_.blend)
        want.blend ? gl_->glEnable(GL_BLEND) : gl_->glDisable(GL_BLEND);
    if (all || want.srcBlend != applied_.srcBlend || want.dstBlend != applied_.dstBlend)
        gl_->glBlendFunc(want.srcBlend, want.dstBlend);
    if (all || want.blendOp != applied_.blendOp)
        gl_->glBlendEquation(want.blendOp);
    if (all || want.depthTest != applied_.depthTest)
        want.depthTest ? gl_->glEnable(GL_DEPTH_TEST) : gl_->glDisable(GL_DEPTH_TEST);
    if (all || want.depthFunc != applied_.depthFunc)
        gl_->glDepthFunc(want.depthFunc);
    if (all || want.depthMask != applied_.depthMask)
        gl_->glDepthMask(want.depthMask ? GL_TRUE : GL_FALSE);
    if (all || want.cull != applied_.cull) {
        // Windings are judged as they appear on screen in both APIs.
        if (want.cull == D3DCULL_CW || want.cull == D3DCULL_CCW) {
            gl_->glEnable(GL_CULL_FACE);
            gl_->glCullFace(GL_BACK);
            gl_->glFrontFace(want.cull == D3DCULL_CCW ? GL_CW : GL_CCW);
        } else {
            gl_->glDisable(GL_CULL_FACE);
        }
    }
    if ((all || want.flat != applied_.flat) && shadeModel_)
        shadeModel_(want.flat ? GL_FLAT : GL_SMOOTH);
    if (all && provokingVertex_)
        provokingVertex_(GL_FIRST_VERTEX_CONVENTION); // flat shading takes the first vertex's colour
    if (all || want.colorWrite != applied_.colorWrite)
        gl_->glColorMask((want.colorWrite & 1) != 0, (want.colorWrite & 2) != 0, (want.colorWrite & 4) != 0,
                         (want.colorWrite & 8) != 0);
    if ((all || want.fill != applied_.fill) && polygonMode_)
        polygonMode_(GL_FRONT_AND_BACK,
                     want.fill == D3DFILL_POINT ? GL_POINT : want.fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    if (all) {
        gl_->glDisable(GL_SCISSOR_TEST);
        gl_->glDisable(GL_STENCIL_TEST);
        gl_->glDisable(GL_DITHER);
        if (vertexArray_)
            gl_->glBindVertexArray(vertexArray_);
        want.program = 0;
        want.enabledAttributes = 0;
        for (GLuint i = 0; i < kAttributeCount; ++i)
            gl_->glDisableVertexAttribArray(i);
    }
    want.valid = true;
    applied_ = want;
}

HRESULT Device::prepareDraw(UINT firstVertexByte, const FvfLayout& layout)
{
    if (!prepareTarget(false))
        return D3D_OK;
    applyViewport();
    applyFixedState();

    const PipelineKey key = currentKey(layout);
    Program* program = programFor(key);
    if (!program)
        return D3DERR_DRIVERINTERNALERROR;
    if (applied_.program != program->id) {
        gl_->glUseProgram(program->id);
        applied_.program = program->id;
    }
    uploadUniforms(*program);

    if (key.textureBound && key.colorOp != D3DTOP_DISABLE) {
        const auto& s = samplerStates_[0];
        SamplerSetting sampler;
        const bool linearMin = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        switch (s[D3DSAMP_MIPFILTER]) {
        case D3DTEXF_NONE:
            sampler.minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
            break;
        case D3DTEXF_POINT:
            sampler.minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            break;
        default:
            sampler.minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            break;
        }
        sampler.magFilter = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
        sampler.wrapS = WrapMode(s[D3DSAMP_ADDRESSU]);
        sampler.wrapT = WrapMode(s[D3DSAMP_ADDRESSV]);
        const D3DCOLORVALUE border = ColorValue(s[D3DSAMP_BORDERCOLOR]);
        sampler.border = {border.r, border.g, border.b, border.a};
        gl_->glActiveTexture(GL_TEXTURE0);
        textures_[0]->bind(gl_, sampler);
    }

    stream_->bind(gl_);
    const auto stride = static_cast<GLsizei>(streamStride_);
    auto at = [firstVertexByte](int offset) {
        return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(firstVertexByte) +
                                             static_cast<std::uintptr_t>(offset));
    };
    unsigned wanted = 1u << kPositionAttribute;
    gl_->glVertexAttribPointer(kPositionAttribute, 3, GL_FLOAT, GL_FALSE, stride, at(0));
    if (layout.normal >= 0) {
        wanted |= 1u << kNormalAttribute;
        gl_->glVertexAttribPointer(kNormalAttribute, 3, GL_FLOAT, GL_FALSE, stride, at(layout.normal));
    }
    if (layout.diffuse >= 0) {
        wanted |= 1u << kDiffuseAttribute;
        gl_->glVertexAttribPointer(kDiffuseAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(layout.diffuse));
    }
    if (layout.specular >= 0) {
        wanted |= 1u << kSpecularAttribute;
        gl_->glVertexAttribPointer(kSpecularAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(layout.specular));
    }
    if (key.hasTexCoord) {
        const DWORD set = stageStates_[0][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
        wanted |= 1u << kTexCoordAttribute;
        gl_->glVertexAttribPointer(kTexCoordAttribute, static_cast<GLint>(layout.texSize[set]), GL_FLOAT, GL_FALSE,
                                   stride, at(layout.texOffset[set]));
    }
    for (GLuint i = 0; i < kAttributeCount; ++i) {
        const unsigned bit = 1u << i;
        if ((wanted & bit) && !(applied_.enabledAttributes & bit))
            gl_->glEnableVertexAttribArray(i);
        else if (!(wanted & bit) && (applied_.enabledAttributes & bit))
            gl_->glDisableVertexAttribArray(i);
    }
    applied_.enabledAttributes = wanted;
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount)
{
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    const UINT vertices = VertexCountOf(primitiveType, primitiveCount);
    if (primitiveType < D3DPT_POINTLIST || primitiveType > D3DPT_TRIANGLEFAN)
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0)
        return D3D_OK;
    if (primitiveCount > caps_.MaxPrimitiveCount)
        return D3DERR_INVALIDCALL;
    const FvfLayout layout = DescribeFvf(fvf_);
    if (!stream_ || !layout.valid || layout.transformed || streamStride_ < layout.stride)
        return D3DERR_INVALIDCALL;
    // The locked range is the caller's until Unlock: nothing draws from it.
    if (stream_->locked())
        return D3DERR_INVALIDCALL;
    const std::uint64_t first = streamOffset_ + static_cast<std::uint64_t>(startVertex) * streamStride_;
    const std::uint64_t end = first + static_cast<std::uint64_t>(vertices - 1) * streamStride_ + layout.stride;
    if (end > stream_->size())
        return D3DERR_INVALIDCALL;
    if (!isDrawable())
        return D3D_OK;
    if (const HRESULT hr = prepareDraw(static_cast<UINT>(first), layout); FAILED(hr))
        return hr;
    gl_->glDrawArrays(PrimitiveMode(primitiveType), 0, static_cast<GLsizei>(vertices));
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex,
                                     UINT numVertices, UINT startIndex, UINT primitiveCount)
{
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    if (primitiveType < D3DPT_POINTLIST || primitiveType > D3DPT_TRIANGLEFAN)
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0)
        return D3D_OK;
    const UINT count = VertexCountOf(primitiveType, primitiveCount);
    const FvfLayout layout = DescribeFvf(fvf_);
    if (!stream_ || !indices_ || !layout.valid || layout.transformed || streamStride_ < layout.stride ||
        baseVertexIndex < 0 || numVertices == 0)
        return D3DERR_INVALIDCALL;
    if (stream_->locked() || indices_->locked())
        return D3DERR_INVALIDCALL;
    const UINT indexSize = indices_->format() == D3DFMT_INDEX16 ? 2 : 4;
    if ((static_cast<std::uint64_t>(startIndex) + count) * indexSize > indices_->size())
        return D3DERR_INVALIDCALL;
    const std::uint64_t first = streamOffset_ + static_cast<std::uint64_t>(baseVertexIndex) * streamStride_;
    const std::uint64_t end =
        first + static_cast<std::uint64_t>(minVertexIndex + numVertices - 1) * streamStride_ + layout.stride;
    if (end > stream_->size())
        return D3DERR_INVALIDCALL;
    // Indices past the end of the vertices would make OpenGL read beyond
    // the buffer; Direct3D leaves that undefined, here it is refused.
    const std::uint64_t verticesThere = (stream_->size() - first - layout.stride) / streamStride_ + 1;
    if (!indices_->allBelow(startIndex, count, verticesThere))
        return D3DERR_INVALIDCALL;
    if (!isDrawable())
        return D3D_OK;
    if (const HRESULT hr = prepareDraw(static_cast<UINT>(first), layout); FAILED(hr))
        return hr;
    indices_->bind(gl_);
    // A software rasteriser bins a whole draw before it rasterises any of
    // it: tens of megabytes for a million-triangle mesh. Sent on in pieces,
    // it holds little more than a piece or two at a time; the pixels are the
    // same, as the triangles come in the same order.
    UINT piece = primitiveCount;
    if (softwareRasteriser_ && primitiveType == D3DPT_TRIANGLELIST && trianglesPerPiece > 0)
        piece = std::min(primitiveCount, trianglesPerPiece);
    for (UINT done = 0; done < primitiveCount; done += piece) {
        const UINT primitives = std::min(piece, primitiveCount - done);
        const std::uintptr_t first = startIndex + static_cast<std::uintptr_t>(done) * 3;
        gl_->glDrawRangeElements(PrimitiveMode(primitiveType), minVertexIndex, minVertexIndex + numVertices - 1,
                                 static_cast<GLsizei>(VertexCountOf(primitiveType, primitives)),
                                 indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                 reinterpret_cast<const void*>(first * indexSize));
        if (done + primitives < primitiveCount)
            gl_->glFlush();
    }
    return D3D_OK;
}

} // namespace d3d9gl
