// Render-target and depth-stencil surfaces of the OpenGL device, and
// StretchRect between them and the back buffer. Every surface that StretchRect
// can touch lives in a framebuffer object (the back buffer and the device's
// depth-stencil buffer in the device's own, each other surface in one of its
// own), so that a copy is one glBlitFramebuffer, colour or depth alike.
#include "d3d9_gl_internal.h"

#include <algorithm>

namespace d3d9gl {

namespace {

// What StretchRect needs to know of one side of a copy.
struct CopySide {
    // Stays false for a null pointer, for a surface of another device and for one that is neither
    // the back buffer nor a TargetSurface; StretchRect then refuses the call.
    bool known = false;
    bool depth = false;
    UINT width = 0;
    UINT height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    TargetSurface* target = nullptr; // nullptr: the back buffer
};

// A Direct3D rectangle (rows from the top) as OpenGL's x0, y0, x1, y1 (rows
// from the bottom) on a surface of the given height; the whole surface
// without one. False when it does not lie within the surface.
bool GlRect(const RECT* r, UINT width, UINT height, GLint (&out)[4])
{
    if (!r) {
        out[0] = 0, out[1] = 0, out[2] = static_cast<GLint>(width), out[3] = static_cast<GLint>(height);
        return true;
    }
    // Empty and inverted rectangles fail here too, so a copy can't be mirrored by swapping edges.
    // The unsigned sizes are cast to LONG to keep the comparison signed.
    if (r->left < 0 || r->top < 0 || r->left >= r->right || r->top >= r->bottom ||
        r->right > static_cast<LONG>(width) || r->bottom > static_cast<LONG>(height))
        return false;
    out[0] = r->left;
    out[2] = r->right;
    // The bottom edge becomes the lower y. On a surface 100 high, top 10 and bottom 30 give y0 =
    // 70 and y1 = 90.
    out[1] = static_cast<GLint>(height) - r->bottom;
    out[3] = static_cast<GLint>(height) - r->top;
    return true;
}

} // namespace

// --- TargetSurface ------------------------------------------------------------

TargetSurface::TargetSurface(Device* device, UINT width, UINT height, D3DFORMAT format, DWORD usage)
    : ResourceLink(device, D3DPOOL_DEFAULT, usage), width_(width), height_(height), format_(format)
{
    // Without a current context no storage is made and the object exists all the same;
    // framebuffer() makes up for it on first use.
    if (device_->makeCurrent())
        createStorage();
}

// Stands for the device's own depth-stencil buffer. It creates no storage and leaves size and
// format unset, so GetDesc and framebuffer() must ask the device instead.
TargetSurface::TargetSurface(Device* device)
    : ResourceLink(device, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL), automatic_(true)
{
}

TargetSurface::~TargetSurface()
{
    // The names mean something only in the generation they were created in, so the device is asked
    // before they are deleted. A surface that never got storage, an automatic one included, has
    // nothing to delete.
    if (framebuffer_ && device_->canDeleteObjectsOf(generation_)) {
        device_->gl()->glDeleteFramebuffers(1, &framebuffer_);
        device_->gl()->glDeleteRenderbuffers(1, &renderbuffer_);
    }
}

// Needs a current context: the constructor makes one current first, and StretchRect does so before
// it calls framebuffer().
void TargetSurface::createStorage()
{
    QOpenGLExtraFunctions* gl = device_->gl();
    gl->glGenRenderbuffers(1, &renderbuffer_);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, depth() ? DepthStorage(format_) : ColorStorage(format_),
                              static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
    gl->glGenFramebuffers(1, &framebuffer_);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    if (depth()) {
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffer_);
        // Depth and stencil share one renderbuffer, attached at both points; a format without
        // stencil bits gets the depth attachment alone.
        if (StencilBitsOf(format_) > 0)
            gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffer_);
        // A framebuffer without colour is complete only when it says so.
        const GLenum none = GL_NONE;
        gl->glDrawBuffers(1, &none);
        gl->glReadBuffer(GL_NONE);
    } else {
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
    }
    // Ties the new names to the current generation, which framebuffer() and the destructor check
    // later.
    markGeneration();
    // The binding now points at this surface's framebuffer, so the device must not go on assuming
    // that its own is bound.
    device_->framebufferBound_ = false;
}

// May create storage and so change the GL_FRAMEBUFFER binding; callers should fetch the name
// before they bind anything themselves.
GLuint TargetSurface::framebuffer()
{
    if (automatic_)
        return device_->framebuffer_;
    // Names from an earlier generation are dropped, not deleted, as they no longer refer to this
    // surface's objects. The new storage starts with undefined contents; the old picture is not
    // restored.
    if (!framebuffer_ || !currentGeneration()) {
        framebuffer_ = renderbuffer_ = 0;
        createStorage();
    }
    return framebuffer_;
}

HRESULT TargetSurface::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DSurface9) {
        // The caller receives a reference of its own and must release it; the same holds for the
        // device from GetDevice.
        AddRef();
        *object = static_cast<IDirect3DSurface9*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT TargetSurface::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT TargetSurface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    // Read afresh on each call, so an automatic surface reports the device's present parameters as
    // they are now.
    const D3DPRESENT_PARAMETERS& pp = device_->presentParameters();
    if (automatic_)
        *desc = {pp.AutoDepthStencilFormat, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                 D3DMULTISAMPLE_NONE, 0, pp.BackBufferWidth, pp.BackBufferHeight};
    else
        *desc = {format_, D3DRTYPE_SURFACE, usage_, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0, width_, height_};
    return D3D_OK;
}

// --- Device ----------------------------------------------------------------------

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                   DWORD /*multisampleQuality*/, BOOL lockable, IDirect3DSurface9** surface,
                                   HANDLE* sharedHandle)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (sharedHandle || width == 0 || height == 0 || width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    // Surfaces here are never multisampled and are read only through
    // StretchRect.
    if (multiSample != D3DMULTISAMPLE_NONE || lockable || !direct3d_->isRenderable(format, D3DFMT_UNKNOWN))
        return D3DERR_NOTAVAILABLE;
    *surface = new TargetSurface(this, width, height, format, D3DUSAGE_RENDERTARGET);
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                          DWORD /*multisampleQuality*/, BOOL /*discard*/,
                                          IDirect3DSurface9** surface, HANDLE* sharedHandle)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // A format that is no depth format is an invalid call, while a depth format without a matching
    // OpenGL storage is merely not available, below.
    if (sharedHandle || width == 0 || height == 0 || width > caps_.MaxTextureWidth ||
        height > caps_.MaxTextureHeight || !IsDepthFormat(format))
        return D3DERR_INVALIDCALL;
    if (multiSample != D3DMULTISAMPLE_NONE || DepthStorage(format) == 0)
        return D3DERR_NOTAVAILABLE;
    *surface = new TargetSurface(this, width, height, format, D3DUSAGE_DEPTHSTENCIL);
    return D3D_OK;
}

// Makes a new automatic TargetSurface on each call, so two calls return different pointers to
// objects that stand for the same buffer.
HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface)
{
    if (!zStencilSurface)
        return D3DERR_INVALIDCALL;
    *zStencilSurface = nullptr;
    if (!hasDepth_)
        return D3DERR_NOTFOUND;
    *zStencilSurface = new TargetSurface(this);
    return D3D_OK;
}

HRESULT Device::StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect, IDirect3DSurface9* destSurface,
                            const RECT* destRect, D3DTEXTUREFILTERTYPE filter)
{
    const auto sideOf = [this](IDirect3DSurface9* surface) {
        CopySide side;
        if (!surface)
            return side;
        // The back buffer is recognised by its pointer, before the cast, and takes its size and
        // format from the present parameters.
        if (backBufferSurface_ && surface == static_cast<IDirect3DSurface9*>(backBufferSurface_)) {
            side = {true, false, pp_.BackBufferWidth, pp_.BackBufferHeight, pp_.BackBufferFormat, nullptr};
            return side;
        }
        auto* target = dynamic_cast<TargetSurface*>(surface);
        if (!target || target->owner() != this)
            return side;
        D3DSURFACE_DESC desc{};
        // Goes through GetDesc because an automatic surface has no size or format in its own
        // fields.
        target->GetDesc(&desc);
        side = {true, target->depth(), desc.Width, desc.Height, desc.Format, target};
        return side;
    };
    const CopySide from = sideOf(sourceSurface);
    const CopySide to = sideOf(destSurface);
    // The filter test lets none, point and linear through. Colour can't be copied to depth or the
    // reverse, nor a surface onto itself.
    if (!from.known || !to.known || sourceSurface == destSurface || from.depth != to.depth || filter > D3DTEXF_LINEAR)
        return D3DERR_INVALIDCALL;
    // Depth and stencil are copied whole, unstretched, between scenes.
    if (from.depth && (sourceRect || destRect || inScene_ || from.width != to.width || from.height != to.height ||
                       from.format != to.format))
        return D3DERR_INVALIDCALL;
    GLint src[4], dst[4];
    if (!GlRect(sourceRect, from.width, from.height, src) || !GlRect(destRect, to.width, to.height, dst))
        return D3DERR_INVALIDCALL;
    // Comes after the argument checks, so an invalid call fails even while the device is lost.
    if (!isDrawable() || !makeCurrent())
        return D3D_OK; // a lost device ignores drawing

    // Both names are fetched before the two binds below, since framebuffer() may create storage
    // and rebind GL_FRAMEBUFFER, which replaces the read and draw bindings together.
    const GLuint readFrom = from.target ? from.target->framebuffer() : framebuffer_;
    const GLuint drawInto = to.target ? to.target->framebuffer() : framebuffer_;
    // The scissor test would clip the blit to the application's scissor rectangle.
    gl_->glDisable(GL_SCISSOR_TEST);
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (from.depth) {
        gl_->glDepthMask(GL_TRUE);
        gl_->glStencilMask(0xFFFFFFFFu);
        mask = GL_DEPTH_BUFFER_BIT | (StencilBitsOf(from.format) > 0 ? GL_STENCIL_BUFFER_BIT : 0u);
    } else {
        gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    // Compares extents, not positions: 64x64 to 64x64 elsewhere is the same size, 64x64 to 128x64
    // is a stretch. Only a stretch can use linear filtering. Depth copies, whose sizes must match,
    // therefore always use GL_NEAREST, the one filter OpenGL accepts for them.
    const bool sameSize = src[2] - src[0] == dst[2] - dst[0] && src[3] - src[1] == dst[3] - dst[1];
    gl_->glBindFramebuffer(GL_READ_FRAMEBUFFER, readFrom);
    gl_->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawInto);
    gl_->glBlitFramebuffer(src[0], src[1], src[2], src[3], dst[0], dst[1], dst[2], dst[3], mask,
                           !sameSize && filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    // The read and draw bindings are left on the two sides of the copy.
    framebufferBound_ = false;
    // This also covers the scissor test, which was switched off above and is not switched back on
    // here.
    applied_.valid = false; // masks were opened for the copy
    return D3D_OK;
}

} // namespace d3d9gl
