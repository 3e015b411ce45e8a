// Vertex and index buffers, textures and surfaces of the OpenGL device.
// Textures and most buffers keep a system-memory copy: Lock hands out a
// pointer into it, and what was written reaches OpenGL at Unlock (buffers)
// or before the next draw (textures); the copy also lets managed resources
// outlive a context. Default-pool buffers that are not dynamic live in
// OpenGL alone and are mapped while locked, or, given memory by the mesh
// library, draw from that memory where it lies.
#include "d3d9_gl_internal.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace d3d9gl {

namespace {

struct TexelTransfer {
    GLint internalFormat;
    GLenum format;
    GLenum type;
};

// Direct3D's little-endian ARGB words read as OpenGL's BGRA order.
TexelTransfer TransferOf(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case D3DFMT_X8R8G8B8:
        return {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE};
    case D3DFMT_R5G6B5:
        return {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case D3DFMT_X1R5G5B5:
        return {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case D3DFMT_A1R5G5B5:
        return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case D3DFMT_A4R4G4B4:
        return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    default:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    }
}

template <class Interface>
HRESULT QueryResource(Interface* self, REFIID riid, REFIID own, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == own) {
        self->AddRef();
        *object = self;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

} // namespace

// --- ResourceLink ----------------------------------------------------------

ResourceLink::ResourceLink(Device* device, D3DPOOL pool, DWORD usage) : device_(device), pool_(pool), usage_(usage)
{
    device_->AddRef();
    device_->attach(this);
}

ResourceLink::~ResourceLink()
{
    device_->detach(this);
    device_->Release();
}

bool ResourceLink::currentGeneration() const
{
    return generation_ == device_->generation();
}

void ResourceLink::markGeneration()
{
    generation_ = device_->generation();
}

// --- GlBuffer ----------------------------------------------------------------

GlBuffer::GlBuffer(Device* device, UINT size, DWORD usage, D3DPOOL pool, GLenum target, UINT granule)
    : ResourceLink(device, pool, usage), target_(target), granule_(std::max(granule, 1u)),
      keepCopy_(pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC) || !device->mapsBuffers()), size_(size),
      dynamic_((usage & D3DUSAGE_DYNAMIC) != 0)
{
    if (keepCopy_ && !allocateCopy())
        throw std::bad_alloc();
}

GlBuffer::~GlBuffer()
{
    if (name_ && device_->canDeleteObjectsOf(generation_)) {
        if (mapped_)
            unmap(device_->gl());
        // The given memory goes with this buffer: nothing may still read it.
        if (givenBytes_ && drawnSinceFinish_)
            device_->gl()->glFinish();
        device_->gl()->glDeleteBuffers(1, &name_);
    }
}

HRESULT GlBuffer::takeMemory(std::shared_ptr<void> owner, void* bytes)
{
    static const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (!owner || !bytes || reinterpret_cast<std::uintptr_t>(bytes) % pageSize != 0)
        return D3DERR_INVALIDCALL;
    // Only a buffer nothing has written yet, that lives in OpenGL alone.
    if (keepCopy_ || !device_->pinsMemory() || bytes_ || name_ || givenBytes_ || lockCount_ > 0)
        return D3DERR_NOTAVAILABLE;
    givenOwner_ = std::move(owner);
    givenBytes_ = static_cast<std::uint8_t*>(bytes);
    if (size_ > 0)
        written(givenBytes_, 0, static_cast<UINT>(size_));
    return D3D_OK;
}

void GlBuffer::pinGivenMemory(QOpenGLExtraFunctions* gl)
{
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    gl->glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, name_);
    gl->glBufferData(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, static_cast<GLsizeiptr>(size_), givenBytes_, GL_STATIC_DRAW);
    const bool pinned = gl->glGetError() == GL_NO_ERROR;
    gl->glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, 0);
    // Refused (an address or size this OpenGL will not pin): a copy of its
    // own, as every other buffer of the pool has.
    if (!pinned)
        copyGivenMemory(gl);
}

void GlBuffer::copyGivenMemory(QOpenGLExtraFunctions* gl)
{
    if (name_ && currentGeneration()) {
        finishDrawsFromGivenMemory();
        gl->glDeleteBuffers(1, &name_);
    }
    name_ = 0;
    markGeneration();
    gl->glGenBuffers(1, &name_);
    gl->glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
    gl->glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(size_), givenBytes_, GL_STATIC_DRAW);
    glHoldsContent_ = true;
    givenBytes_ = nullptr;
    givenOwner_.reset();
}

HRESULT GlBuffer::leaveGivenMemory()
{
    if (device_->makeCurrent()) {
        copyGivenMemory(device_->gl());
        return D3D_OK;
    }
    // No OpenGL now: a system copy, sent on when there is one again.
    std::unique_ptr<std::uint8_t[], Free> copy(static_cast<std::uint8_t*>(std::malloc(size_ > 0 ? size_ : 1)));
    if (!copy)
        return E_OUTOFMEMORY;
    std::memcpy(copy.get(), givenBytes_, size_);
    bytes_ = std::move(copy);
    glHoldsContent_ = false;
    givenBytes_ = nullptr;
    givenOwner_.reset();
    return D3D_OK;
}

void GlBuffer::finishDrawsFromGivenMemory()
{
    if (givenBytes_ && drawnSinceFinish_ && device_->makeCurrent()) {
        device_->gl()->glFinish();
        drawnSinceFinish_ = false;
    }
}

bool GlBuffer::allocateCopy()
{
    bytes_.reset(static_cast<std::uint8_t*>(std::calloc(size_ > 0 ? size_ : 1, 1)));
    return bytes_ != nullptr;
}

void GlBuffer::widen(UINT& begin, UINT& end) const
{
    begin -= begin % granule_;
    const std::size_t up = (static_cast<std::size_t>(end) + granule_ - 1) / granule_ * granule_;
    end = static_cast<UINT>(std::min(up, size_));
}

bool GlBuffer::ensureGlBuffer(QOpenGLExtraFunctions* gl)
{
    if (name_ && currentGeneration())
        return true;
    // A buffer of an earlier context went with it; what it held was read
    // back then (contextEnding) or is lost.
    name_ = 0;
    markGeneration();
    gl->glGenBuffers(1, &name_);
    glHoldsContent_ = true;
    if (givenBytes_) {
        pinGivenMemory(gl);
        return true;
    }
    gl->glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
    gl->glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(size_), nullptr, GL_STATIC_DRAW);
    return true;
}

void* GlBuffer::mapRange(QOpenGLExtraFunctions* gl, UINT begin, UINT end, GLbitfield access)
{
    gl->glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
    return gl->glMapBufferRange(GL_COPY_WRITE_BUFFER, begin, end - begin, access);
}

void GlBuffer::unmap(QOpenGLExtraFunctions* gl)
{
    gl->glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
    gl->glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    mapped_ = nullptr;
}

HRESULT GlBuffer::lockRange(UINT offset, UINT size, void** data, DWORD flags)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    const UINT total = static_cast<UINT>(size_);
    if (offset > total)
        return D3DERR_INVALIDCALL;
    if (size == 0)
        size = total - offset;
    if (size > total - offset)
        return D3DERR_INVALIDCALL;
    const bool write = !(flags & D3DLOCK_READONLY);
    UINT begin = offset, end = offset + size;
    widen(begin, end);

    // Given memory someone else still reads is written only in a copy.
    if (givenBytes_ && write && givenOwner_.use_count() > 1) {
        if (lockCount_ > 0)
            return D3DERR_INVALIDCALL;
        if (const HRESULT hr = leaveGivenMemory(); FAILED(hr))
            return hr;
    }
    if (mapped_) {
        if (begin < mapBegin_ || end > mapEnd_ || (write && !(mapAccess_ & GL_MAP_WRITE_BIT)))
            return D3DERR_INVALIDCALL;
    } else if (givenBytes_) {
        if (write)
            finishDrawsFromGivenMemory();
    } else if (!bytes_) {
        // OpenGL alone holds this buffer: map the range, or, without a
        // context, take a copy to send on when there is one again.
        QOpenGLExtraFunctions* gl = device_->makeCurrent() ? device_->gl() : nullptr;
        if (!write && glHoldsContent_ && name_ && !currentGeneration())
            return D3DERR_DEVICELOST; // its bytes went with the context
        if (gl && ensureGlBuffer(gl)) {
            // Index buffers read what they are written (see written).
            const bool readable = !write || !(usage_ & D3DUSAGE_WRITEONLY) || granule_ > 1;
            const GLbitfield access = (readable ? GL_MAP_READ_BIT : 0) | (write ? GL_MAP_WRITE_BIT : 0);
            void* p = mapRange(gl, begin, end, access);
            if (!p)
                return D3DERR_INVALIDCALL;
            mapped_ = static_cast<std::uint8_t*>(p);
            mapBegin_ = begin;
            mapEnd_ = end;
            mapAccess_ = access;
        } else {
            if (!write && glHoldsContent_)
                return D3DERR_DEVICELOST; // its bytes went with the context
            if (!allocateCopy())
                return E_OUTOFMEMORY;
            glHoldsContent_ = false;
        }
    }
    // Only dynamic buffers may be discarded; elsewhere the flag means nothing.
    if (dynamic_ && (flags & D3DLOCK_DISCARD))
        discard_ = true;
    if (write) {
        if (dirtyEnd_ <= dirtyBegin_) {
            dirtyBegin_ = begin;
            dirtyEnd_ = end;
        } else {
            dirtyBegin_ = std::min(dirtyBegin_, begin);
            dirtyEnd_ = std::max(dirtyEnd_, end);
        }
    }
    ++lockCount_;
    *data = mapped_ ? mapped_ + (offset - mapBegin_) : givenBytes_ ? givenBytes_ + offset : bytes_.get() + offset;
    return D3D_OK;
}

HRESULT GlBuffer::unlockRange()
{
    if (lockCount_ == 0)
        return D3DERR_INVALIDCALL;
    if (--lockCount_ > 0)
        return D3D_OK;
    const bool changed = dirtyEnd_ > dirtyBegin_;
    if (givenBytes_) {
        // OpenGL reads these very bytes: nothing to send.
        if (changed)
            written(givenBytes_ + dirtyBegin_, dirtyBegin_, dirtyEnd_);
        dirtyBegin_ = dirtyEnd_ = 0;
        return D3D_OK;
    }
    if (mapped_) {
        if (changed)
            written(mapped_ + (dirtyBegin_ - mapBegin_), dirtyBegin_, dirtyEnd_);
        dirtyBegin_ = dirtyEnd_ = 0;
        if (device_->makeCurrent())
            unmap(device_->gl());
        mapped_ = nullptr;
        return D3D_OK;
    }
    if (changed)
        written(bytes_.get() + dirtyBegin_, dirtyBegin_, dirtyEnd_);
    if (!device_->makeCurrent())
        return D3D_OK;
    if (!keepsCopy()) {
        // Written while OpenGL could not be reached: sent whole now, and
        // OpenGL holds it alone again.
        const bool fresh = !currentGeneration();
        if (fresh) {
            name_ = 0;
            markGeneration();
        }
        uploadCopy(device_->gl(), GL_COPY_WRITE_BUFFER, fresh);
        bytes_.reset();
        glHoldsContent_ = true;
    } else if (target_ == GL_ARRAY_BUFFER) {
        // The element binding belongs to the vertex array object, so an
        // index buffer's upload waits for the next indexed draw, which
        // binds it anyway.
        bind(device_->gl());
    }
    return D3D_OK;
}

void GlBuffer::uploadCopy(QOpenGLExtraFunctions* gl, GLenum target, bool fresh)
{
    const auto size = static_cast<GLsizeiptr>(size_);
    const GLenum usage = dynamic_ ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    if (fresh || name_ == 0) {
        if (name_ == 0)
            gl->glGenBuffers(1, &name_);
        gl->glBindBuffer(target, name_);
        gl->glBufferData(target, size, bytes_.get(), usage);
        dirtyBegin_ = dirtyEnd_ = 0;
        discard_ = false;
        return;
    }
    gl->glBindBuffer(target, name_);
    if (dirtyEnd_ <= dirtyBegin_)
        return;
    if (discard_) {
        // New storage: draws still reading the old contents keep them, and
        // nothing has to wait for them.
        gl->glBufferData(target, size, nullptr, usage);
        discard_ = false;
    }
    gl->glBufferSubData(target, dirtyBegin_, dirtyEnd_ - dirtyBegin_, bytes_.get() + dirtyBegin_);
    dirtyBegin_ = dirtyEnd_ = 0;
}

void GlBuffer::bind(QOpenGLExtraFunctions* gl)
{
    const bool fresh = !currentGeneration();
    if (fresh) {
        name_ = 0;
        markGeneration();
    }
    if (bytes_) {
        uploadCopy(gl, target_, fresh);
        if (!keepsCopy()) {
            // Sent whole to OpenGL, which holds it alone from here.
            bytes_.reset();
            glHoldsContent_ = true;
        }
        return;
    }
    ensureGlBuffer(gl);
    gl->glBindBuffer(target_, name_);
    drawnSinceFinish_ = true;
}

void GlBuffer::contextEnding(QOpenGLExtraFunctions* gl)
{
    // Given memory is the buffer's own and stays; the next context is
    // pointed at it again.
    if (bytes_ || givenBytes_ || !name_ || !currentGeneration() || !glHoldsContent_)
        return;
    // Read back now, as Direct3D keeps a lost device's buffers until they
    // are released: the invalidate handler that runs after a context change
    // still reads its meshes back from them.
    std::unique_ptr<std::uint8_t[], Free> copy(static_cast<std::uint8_t*>(std::malloc(size_ > 0 ? size_ : 1)));
    if (!copy)
        return;
    if (mapped_)
        unmap(gl);
    const void* p = mapRange(gl, 0, static_cast<UINT>(size_), GL_MAP_READ_BIT);
    if (!p)
        return;
    std::memcpy(copy.get(), p, size_);
    unmap(gl);
    bytes_ = std::move(copy);
    glHoldsContent_ = false;
}

template <class F>
bool GlBuffer::readRange(UINT begin, UINT end, F&& f)
{
    if (givenBytes_) {
        f(givenBytes_ + begin, begin, end);
        return true;
    }
    if (bytes_ || mapped_) {
        // A mapping in use covers what its locks may read; beyond it the
        // caller holds the buffer and nothing else reads it.
        if (mapped_ && (begin < mapBegin_ || end > mapEnd_))
            return false;
        f(bytes_ ? bytes_.get() + begin : mapped_ + (begin - mapBegin_), begin, end);
        return true;
    }
    if (!device_->makeCurrent() || !name_ || !currentGeneration())
        return false;
    QOpenGLExtraFunctions* gl = device_->gl();
    const void* p = mapRange(gl, begin, end, GL_MAP_READ_BIT);
    if (!p)
        return false;
    f(static_cast<const std::uint8_t*>(p), begin, end);
    unmap(gl);
    return true;
}

// --- VertexBuffer ------------------------------------------------------------

VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : GlBuffer(device, length, usage, pool, GL_ARRAY_BUFFER), fvf_(fvf)
{
}

HRESULT VertexBuffer::QueryInterface(REFIID riid, void** object)
{
    if (object && riid == IID_IKestrixGivenMemory) {
        AddRef();
        *object = static_cast<IKestrixGivenMemory*>(this);
        return S_OK;
    }
    return QueryResource<IDirect3DVertexBuffer9>(this, riid, IID_IDirect3DVertexBuffer9, object);
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT VertexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags)
{
    return lockRange(offsetToLock, sizeToLock, data, flags);
}

HRESULT VertexBuffer::Unlock()
{
    return unlockRange();
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_, size(), fvf_};
    return D3D_OK;
}

// --- IndexBuffer -------------------------------------------------------------

IndexBuffer::IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : GlBuffer(device, length, usage, pool, GL_ELEMENT_ARRAY_BUFFER,
               kBlockIndices * (format == D3DFMT_INDEX16 ? 2 : 4)),
      format_(format)
{
    // A new buffer holds zeros.
    blockLargest_.assign((length / indexBytes() + kBlockIndices - 1) / kBlockIndices, 0);
}

HRESULT IndexBuffer::QueryInterface(REFIID riid, void** object)
{
    if (object && riid == IID_IKestrixGivenMemory) {
        AddRef();
        *object = static_cast<IKestrixGivenMemory*>(this);
        return S_OK;
    }
    return QueryResource<IDirect3DIndexBuffer9>(this, riid, IID_IDirect3DIndexBuffer9, object);
}

HRESULT IndexBuffer::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT IndexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags)
{
    return lockRange(offsetToLock, sizeToLock, data, flags);
}

HRESULT IndexBuffer::Unlock()
{
    return unlockRange();
}

UINT IndexBuffer::largestOf(const std::uint8_t* bytes, UINT count) const
{
    UINT largest = 0;
    if (format_ == D3DFMT_INDEX16) {
        for (UINT i = 0; i < count; ++i) {
            std::uint16_t index;
            std::memcpy(&index, bytes + 2 * static_cast<std::size_t>(i), 2);
            largest = std::max<UINT>(largest, index);
        }
    } else {
        for (UINT i = 0; i < count; ++i) {
            std::uint32_t index;
            std::memcpy(&index, bytes + 4 * static_cast<std::size_t>(i), 4);
            largest = std::max<UINT>(largest, index);
        }
    }
    return largest;
}

void IndexBuffer::written(const std::uint8_t* bytes, UINT begin, UINT end)
{
    // Whole blocks, as the buffer widens locks to them; a size that is no
    // multiple of the index size leaves a stray byte or three unread.
    const UINT blockBytes = kBlockIndices * indexBytes();
    for (UINT at = begin; at < end && at / blockBytes < blockLargest_.size(); at += blockBytes) {
        const UINT count = (std::min(at + blockBytes, end) - at) / indexBytes();
        blockLargest_[at / blockBytes] = largestOf(bytes + (at - begin), count);
    }
    largest_ = blockLargest_.empty() ? 0 : *std::max_element(blockLargest_.begin(), blockLargest_.end());
}

bool IndexBuffer::allBelow(UINT start, UINT count, std::uint64_t limit)
{
    if (largest_ < limit || count == 0)
        return true;
    const UINT last = start + count; // one past
    const UINT firstBlock = start / kBlockIndices;
    const UINT endBlock = (last + kBlockIndices - 1) / kBlockIndices;
    for (UINT block = firstBlock; block < endBlock; ++block) {
        if (blockLargest_[block] < limit)
            continue;
        const UINT from = std::max(start, block * kBlockIndices);
        const UINT to = std::min(last, (block + 1) * kBlockIndices);
        if (from == block * kBlockIndices && to == std::min((block + 1) * kBlockIndices, size() / indexBytes()))
            return false; // the whole block is drawn
        // A block the draw starts or ends in: its own indices decide.
        UINT largest = 0;
        if (!readRange(from * indexBytes(), to * indexBytes(),
                       [&](const std::uint8_t* bytes, UINT, UINT) { largest = largestOf(bytes, to - from); }))
            return false;
        if (largest >= limit)
            return false;
    }
    return true;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {format_, D3DRTYPE_INDEXBUFFER, usage_, pool_, size()};
    return D3D_OK;
}

// --- Texture -----------------------------------------------------------------

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : ResourceLink(device, pool, usage), width_(width), height_(height), format_(format)
{
    const UINT full = FullMipChainLength(width, height);
    const UINT count = levels == 0 ? full : std::min(levels, full);
    levels_.resize(count);
    for (UINT i = 0; i < count; ++i)
        levels_[i].bytes.assign(static_cast<std::size_t>(levelWidth(i)) * levelHeight(i) * TexelBytes(format), 0);
}

Texture::~Texture()
{
    if (name_ && device_->canDeleteObjectsOf(generation_))
        device_->gl()->glDeleteTextures(1, &name_);
}

HRESULT Texture::QueryInterface(REFIID riid, void** object)
{
    if (object && riid == IID_IDirect3DBaseTexture9) {
        AddRef();
        *object = static_cast<IDirect3DBaseTexture9*>(this);
        return S_OK;
    }
    return QueryResource<IDirect3DTexture9>(this, riid, IID_IDirect3DTexture9, object);
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

UINT Texture::levelWidth(UINT level) const
{
    return std::max(1u, width_ >> level);
}

UINT Texture::levelHeight(UINT level) const
{
    return std::max(1u, height_ >> level);
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (!desc || level >= levels_.size())
        return D3DERR_INVALIDCALL;
    *desc = {format_, D3DRTYPE_SURFACE, usage_, pool_, D3DMULTISAMPLE_NONE, 0, levelWidth(level), levelHeight(level)};
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (!surface || level >= levels_.size())
        return D3DERR_INVALIDCALL;
    *surface = new Surface(device_, this, level);
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags)
{
    if (!lockedRect || level >= levels_.size())
        return D3DERR_INVALIDCALL;
    Level& l = levels_[level];
    // Default-pool textures live in video memory only, unless dynamic.
    if (l.locked || (pool_ == D3DPOOL_DEFAULT && !(usage_ & D3DUSAGE_DYNAMIC)))
        return D3DERR_INVALIDCALL;
    const UINT bytes = TexelBytes(format_);
    const UINT pitch = levelWidth(level) * bytes;
    UINT left = 0, top = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(levelWidth(level)) ||
            rect->bottom > static_cast<LONG>(levelHeight(level)) || rect->left >= rect->right ||
            rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        left = static_cast<UINT>(rect->left);
        top = static_cast<UINT>(rect->top);
    }
    l.locked = true;
    if (!(flags & D3DLOCK_READONLY))
        l.dirty = true;
    lockedRect->Pitch = static_cast<INT>(pitch);
    lockedRect->pBits = l.bytes.data() + static_cast<std::size_t>(top) * pitch + static_cast<std::size_t>(left) * bytes;
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level)
{
    if (level >= levels_.size() || !levels_[level].locked)
        return D3DERR_INVALIDCALL;
    levels_[level].locked = false;
    return D3D_OK;
}

void Texture::bind(QOpenGLExtraFunctions* gl, const SamplerSetting& sampler)
{
    if (!currentGeneration() || name_ == 0) {
        name_ = 0;
        markGeneration();
        gl->glGenTextures(1, &name_);
        gl->glBindTexture(GL_TEXTURE_2D, name_);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_.size()) - 1);
        for (Level& l : levels_)
            l.dirty = true;
        applied_ = SamplerSetting{};
    } else {
        gl->glBindTexture(GL_TEXTURE_2D, name_);
    }
    const TexelTransfer transfer = TransferOf(format_);
    for (UINT i = 0; i < levels_.size(); ++i) {
        if (!levels_[i].dirty)
            continue;
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl->glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), transfer.internalFormat,
                         static_cast<GLsizei>(levelWidth(i)), static_cast<GLsizei>(levelHeight(i)), 0, transfer.format,
                         transfer.type, levels_[i].bytes.data());
        levels_[i].dirty = false;
    }
    if (!(sampler == applied_)) {
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sampler.minFilter);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sampler.magFilter);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, sampler.wrapS);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, sampler.wrapT);
        gl->glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, sampler.border.data());
        applied_ = sampler;
    }
}

// --- Surface -----------------------------------------------------------------

Surface::Surface(Device* device, Texture* texture, UINT level)
    : ResourceLink(device, texture->pool(), texture->usage()), texture_(texture), level_(level)
{
    texture_->AddRef();
}

Surface::Surface(Device* device) : ResourceLink(device, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET) {}

Surface::~Surface()
{
    if (texture_)
        texture_->Release();
}

bool Surface::blocksReset() const
{
    return texture_ ? texture_->pool() == D3DPOOL_DEFAULT : true;
}

HRESULT Surface::QueryInterface(REFIID riid, void** object)
{
    return QueryResource<IDirect3DSurface9>(this, riid, IID_IDirect3DSurface9, object);
}

HRESULT Surface::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    if (texture_)
        return texture_->GetLevelDesc(level_, desc);
    const D3DPRESENT_PARAMETERS& pp = device_->presentParameters();
    *desc = {pp.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
             pp.MultiSampleType,  pp.MultiSampleQuality, pp.BackBufferWidth, pp.BackBufferHeight};
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags)
{
    if (texture_)
        return texture_->LockRect(level_, lockedRect, rect, flags);
    // The back buffer: only when created lockable, and what is written to
    // the copy is not sent back.
    const D3DPRESENT_PARAMETERS& pp = device_->presentParameters();
    if (!lockedRect || locked_ || !(pp.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER))
        return D3DERR_INVALIDCALL;
    UINT pitch = 0;
    if (!device_->readBackBuffer(readBack_, pitch))
        return D3DERR_DEVICELOST;
    const UINT bytes = pp.BackBufferFormat == D3DFMT_R5G6B5 ? 2 : 4;
    UINT left = 0, top = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(pp.BackBufferWidth) ||
            rect->bottom > static_cast<LONG>(pp.BackBufferHeight) || rect->left >= rect->right ||
            rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        left = static_cast<UINT>(rect->left);
        top = static_cast<UINT>(rect->top);
    }
    locked_ = true;
    lockedRect->Pitch = static_cast<INT>(pitch);
    lockedRect->pBits = readBack_.data() + static_cast<std::size_t>(top) * pitch + static_cast<std::size_t>(left) * bytes;
    return D3D_OK;
}

HRESULT Surface::UnlockRect()
{
    if (texture_)
        return texture_->UnlockRect(level_);
    if (!locked_)
        return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

} // namespace d3d9gl
