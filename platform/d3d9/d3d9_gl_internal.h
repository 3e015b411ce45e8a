// Inside of the Direct3D 9 runtime over OpenGL: the Direct3D object, the
// device and its resources. Only d3d9_gl_*.cpp include this, and tests that
// look at where a resource keeps its bytes.
#pragma once

#include "d3d9.h"
#include "d3d9_formats.h"
#include "d3d9_given_memory.h"
#include "d3d_window.h"

#include <QMetaObject>
#include <QOpenGLExtraFunctions>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QOpenGLContext;

namespace d3d9gl {

class Device;

// What the OpenGL implementation offered when the Direct3D object was made.
struct GlCapabilities {
    std::string renderer;
    std::string vendor;
    std::string version;
    int maxTextureSize = 2048;
    // Back-buffer and depth/stencil formats whose framebuffer is complete,
    // alone (depth D3DFMT_UNKNOWN) and in pairs.
    std::set<std::pair<D3DFORMAT, D3DFORMAT>> completeFramebuffers;
};

struct ScreenInfo {
    UINT width = 1024;
    UINT height = 768;
    UINT refreshRate = 60;
    std::string name;
};

class Direct3D final : public TRefCounted<IDirect3D9> {
public:
    Direct3D(GlCapabilities caps, ScreenInfo screen);

    HRESULT QueryInterface(REFIID riid, void** object) override;

    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentationParameters,
                         IDirect3DDevice9** returnedDeviceInterface) override;

    const GlCapabilities& glCaps() const { return caps_; }
    const ScreenInfo& screen() const { return screen_; }
    D3DCAPS9 deviceCaps() const;
    // Checks presentation parameters and fills in what they leave to the
    // runtime (sizes from the window, formats, counts).
    HRESULT completePresentParameters(D3DPRESENT_PARAMETERS& pp, HWND focusWindow) const;
    bool isRenderable(D3DFORMAT color, D3DFORMAT depth) const;

private:
    HRESULT checkAdapter(UINT adapter, D3DDEVTYPE type) const;
    const std::vector<D3DDISPLAYMODE>& modesOf(D3DFORMAT format) const;

    GlCapabilities caps_;
    ScreenInfo screen_;
    std::vector<D3DDISPLAYMODE> modes32_;
    std::vector<D3DDISPLAYMODE> modes16_;
};

// Common part of every resource: its owner and pool. A resource holds a
// reference on its device, so the device outlives all its resources.
class ResourceLink {
public:
    ResourceLink(Device* device, D3DPOOL pool, DWORD usage);
    virtual ~ResourceLink();

    ResourceLink(const ResourceLink&) = delete;
    ResourceLink& operator=(const ResourceLink&) = delete;

    Device* owner() const { return device_; }
    D3DPOOL pool() const { return pool_; }
    DWORD usage() const { return usage_; }
    // Whether this resource blocks Reset (default-pool resources do).
    virtual bool blocksReset() const { return pool_ == D3DPOOL_DEFAULT; }
    // The context is about to go, and is current: what lives in OpenGL alone
    // and must outlive it is read back now.
    virtual void contextEnding(QOpenGLExtraFunctions* /*gl*/) {}

protected:
    // The OpenGL objects of a resource belong to one context generation;
    // after a context change they are gone and are rebuilt from the
    // system-memory copy on next use.
    bool currentGeneration() const;
    void markGeneration();

    Device* device_;
    D3DPOOL pool_;
    DWORD usage_;
    unsigned generation_ = 0;
};

// What vertex and index buffers share. A default-pool buffer that is not
// dynamic lives in its OpenGL buffer alone, as in video memory: Lock maps the
// locked range of it, and a readable lock reads what OpenGL holds. Every other
// buffer (dynamic, managed, system memory, or any buffer where OpenGL cannot
// map buffers) keeps a system-memory copy: Lock hands out a pointer into it and
// the last Unlock sends what changed to OpenGL.
class GlBuffer : public ResourceLink {
public:
    // Locks are widened to whole multiples of granule bytes (see written).
    GlBuffer(Device* device, UINT size, DWORD usage, D3DPOOL pool, GLenum target, UINT granule = 1);
    ~GlBuffer() override;

    // Direct3D's Lock: a pointer to size bytes from offset (0: to the end).
    // A nested lock must lie inside the range the first one mapped.
    HRESULT lockRange(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT unlockRange();
    bool locked() const { return lockCount_ > 0; }
    UINT size() const { return static_cast<UINT>(size_); }
    // Binds the OpenGL buffer at its target, uploading what is pending.
    void bind(QOpenGLExtraFunctions* gl);
    // Bytes kept in system memory for this buffer: its size for a buffer with
    // a copy, 0 while OpenGL alone holds it.
    std::size_t systemBytes() const { return bytes_ ? size_ : 0; }
    void contextEnding(QOpenGLExtraFunctions* gl) override;
    // IKestrixGivenMemory's TakeMemory (d3d9_given_memory.h).
    HRESULT takeMemory(std::shared_ptr<void> owner, void* bytes);
    // Whether the buffer draws from memory it was given, for tests.
    bool drawsFromGivenMemory() const { return givenBytes_ != nullptr; }

protected:
    // Called on the last Unlock for each written range [begin, end), whole
    // granules (the last one cut at the end of the buffer), with the
    // buffer's bytes from begin.
    virtual void written(const std::uint8_t* /*bytes*/, UINT /*begin*/, UINT /*end*/) {}
    // Calls f(bytes, begin, end) with the buffer's bytes over [begin, end),
    // mapping them for a moment where OpenGL alone holds them. False when
    // they cannot be reached (no context).
    template <class F>
    bool readRange(UINT begin, UINT end, F&& f);

private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    bool keepsCopy() const { return keepCopy_; }
    // Makes the system-memory copy, zeroed as a new buffer is.
    bool allocateCopy();
    // Creates the OpenGL buffer of this context generation when there is
    // none; true when it exists.
    bool ensureGlBuffer(QOpenGLExtraFunctions* gl);
    void* mapRange(QOpenGLExtraFunctions* gl, UINT begin, UINT end, GLbitfield access);
    void unmap(QOpenGLExtraFunctions* gl);
    void uploadCopy(QOpenGLExtraFunctions* gl, GLenum target, bool fresh);
    void widen(UINT& begin, UINT& end) const;
    // Makes OpenGL draw from the given memory where it lies; where OpenGL
    // refuses, the buffer holds a copy of its own instead.
    void pinGivenMemory(QOpenGLExtraFunctions* gl);
    // An OpenGL buffer of its own with the given memory's bytes, which the
    // buffer then lets go; the context is current.
    void copyGivenMemory(QOpenGLExtraFunctions* gl);
    // Storage of its own with the given memory's bytes, before a write
    // while someone else still holds that memory.
    HRESULT leaveGivenMemory();
    // Waits until OpenGL no longer reads given memory drawn from.
    void finishDrawsFromGivenMemory();

    GLenum target_;
    UINT granule_;
    bool keepCopy_;
    std::size_t size_;
    bool dynamic_;
    // Zeroed as a new buffer is, but by calloc: a large one then takes the
    // system's zero pages instead of being written twice.
    std::unique_ptr<std::uint8_t[], Free> bytes_;
    GLuint name_ = 0;
    bool glHoldsContent_ = false; // the OpenGL buffer of this generation holds what the buffer holds
    int lockCount_ = 0;
    UINT dirtyBegin_ = 0;
    UINT dirtyEnd_ = 0;
    bool discard_ = false;
    std::uint8_t* mapped_ = nullptr; // while locked through a mapping
    UINT mapBegin_ = 0;
    UINT mapEnd_ = 0;
    GLbitfield mapAccess_ = 0;
    // Memory given by TakeMemory, held by givenOwner_: the buffer's bytes,
    // which OpenGL draws from where they lie.
    std::shared_ptr<void> givenOwner_;
    std::uint8_t* givenBytes_ = nullptr;
    bool drawnSinceFinish_ = false;
};

class VertexBuffer final : public TRefCounted<IDirect3DVertexBuffer9>, public GlBuffer, public IKestrixGivenMemory {
public:
    ULONG AddRef() override { return TRefCounted::AddRef(); }
    ULONG Release() override { return TRefCounted::Release(); }
    HRESULT TakeMemory(std::shared_ptr<void> owner, void* bytes) override { return takeMemory(std::move(owner), bytes); }
    VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

private:
    DWORD fvf_;
};

class IndexBuffer final : public TRefCounted<IDirect3DIndexBuffer9>, public GlBuffer, public IKestrixGivenMemory {
public:
    ULONG AddRef() override { return TRefCounted::AddRef(); }
    ULONG Release() override { return TRefCounted::Release(); }
    HRESULT TakeMemory(std::shared_ptr<void> owner, void* bytes) override { return takeMemory(std::move(owner), bytes); }
    IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    D3DFORMAT format() const { return format_; }
    // Whether every one of count indices from start is below limit. Kept
    // per block of indices as they are written, so that a draw need not
    // read them; only a draw that starts or ends inside a block holding an
    // index at or above limit reads those blocks' ends.
    bool allBelow(UINT start, UINT count, std::uint64_t limit);

protected:
    void written(const std::uint8_t* bytes, UINT begin, UINT end) override;

private:
    static constexpr UINT kBlockIndices = 1024;
    UINT indexBytes() const { return format_ == D3DFMT_INDEX16 ? 2 : 4; }
    UINT largestOf(const std::uint8_t* bytes, UINT count) const;

    D3DFORMAT format_;
    std::vector<UINT> blockLargest_; // per block of kBlockIndices indices
    UINT largest_ = 0;               // over the whole buffer
};

class Texture;

// A surface is either one level of a texture (it keeps its texture alive)
// or the device's back buffer.
class Surface final : public TRefCounted<IDirect3DSurface9>, public ResourceLink {
public:
    Surface(Device* device, Texture* texture, UINT level);
    explicit Surface(Device* device); // the back buffer
    ~Surface() override;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    bool blocksReset() const override;

private:
    Texture* texture_ = nullptr;
    UINT level_ = 0;
    std::vector<std::uint8_t> readBack_; // back buffer pixels while locked
    bool locked_ = false;
};

// A surface with storage of its own, made by CreateRenderTarget or
// CreateDepthStencilSurface, or the device's own depth-stencil buffer as
// GetDepthStencilSurface hands it out. Each of its own holds a framebuffer
// with its one attachment, for StretchRect to read from and draw into.
class TargetSurface final : public TRefCounted<IDirect3DSurface9>, public ResourceLink {
public:
    // usage is D3DUSAGE_RENDERTARGET or D3DUSAGE_DEPTHSTENCIL.
    TargetSurface(Device* device, UINT width, UINT height, D3DFORMAT format, DWORD usage);
    // The device's depth-stencil buffer.
    explicit TargetSurface(Device* device);
    ~TargetSurface() override;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT*, const RECT*, DWORD) override { return D3DERR_INVALIDCALL; }
    HRESULT UnlockRect() override { return D3DERR_INVALIDCALL; }

    bool depth() const { return usage_ & D3DUSAGE_DEPTHSTENCIL; }
    bool automatic() const { return automatic_; }
    // The framebuffer holding it, made in the current context when the last
    // one went with an earlier context (the contents then are undefined).
    GLuint framebuffer();

private:
    void createStorage();

    bool automatic_ = false;
    UINT width_ = 0;
    UINT height_ = 0;
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    GLuint renderbuffer_ = 0;
    GLuint framebuffer_ = 0;
};

struct SamplerSetting {
    GLint minFilter = 0;
    GLint magFilter = 0;
    GLint wrapS = 0;
    GLint wrapT = 0;
    std::array<float, 4> border{};
    bool operator==(const SamplerSetting&) const = default;
};

class Texture final : public TRefCounted<IDirect3DTexture9>, public ResourceLink {
public:
    Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~Texture() override;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    // Binds to the active texture unit, uploading changed levels and
    // applying the sampler setting.
    void bind(QOpenGLExtraFunctions* gl, const SamplerSetting& sampler);
    bool drawable() const { return pool_ == D3DPOOL_DEFAULT || pool_ == D3DPOOL_MANAGED; }
    D3DFORMAT format() const { return format_; }
    UINT levelWidth(UINT level) const;
    UINT levelHeight(UINT level) const;

private:
    struct Level {
        std::vector<std::uint8_t> bytes;
        bool dirty = true;
        bool locked = false;
    };

    UINT width_;
    UINT height_;
    D3DFORMAT format_;
    std::vector<Level> levels_;
    GLuint name_ = 0;
    SamplerSetting applied_;
};

// One compiled fixed-function emulation program and what it last received.
struct Program {
    GLuint id = 0;
    GLint worldViewProj = -1;
    GLint worldView = -1;
    GLint normalMatrix = -1;
    GLint pixelOffset = -1;
    GLint materialDiffuse = -1;
    GLint materialAmbient = -1;
    GLint materialSpecular = -1;
    GLint materialEmissive = -1;
    GLint materialPower = -1;
    GLint globalAmbient = -1;
    GLint lightDirection = -1;
    GLint lightDiffuse = -1;
    GLint lightSpecular = -1;
    GLint lightAmbient = -1;
    GLint texture = -1;
    GLint textureFactor = -1;
    GLint alphaRef = -1;
    std::uint64_t transformVersion = ~0ull;
    std::uint64_t materialVersion = ~0ull;
    std::uint64_t lightVersion = ~0ull;
    std::uint64_t constantsVersion = ~0ull;
    std::uint64_t viewportVersion = ~0ull;
};

// The fixed-function state that selects a program (everything else is a
// uniform). Packed into a 64-bit key.
struct PipelineKey {
    bool lighting = false;
    bool hasNormal = false;
    bool hasDiffuse = false;
    bool hasSpecular = false;
    bool hasTexCoord = false;
    unsigned diffuseSource = 0; // 0 material, 1 vertex diffuse, 2 vertex specular
    unsigned ambientSource = 0;
    unsigned specularSource = 0;
    unsigned emissiveSource = 0;
    bool localViewer = false;
    bool normalizeNormals = false;
    bool specularEnable = false;
    unsigned lightCount = 0;
    bool textureBound = false;
    unsigned colorOp = 0;
    unsigned colorArg1 = 0;
    unsigned colorArg2 = 0;
    unsigned alphaOp = 0;
    unsigned alphaArg1 = 0;
    unsigned alphaArg2 = 0;
    bool alphaTest = false;
    unsigned alphaFunc = 0;

    std::uint64_t pack() const;
};

std::string VertexShaderSource(const PipelineKey& key);
// Renderbuffer storage for a back-buffer or depth/stencil format.
GLenum ColorStorage(D3DFORMAT format);
GLenum DepthStorage(D3DFORMAT format);
std::string FragmentShaderSource(const PipelineKey& key);

enum AttributeLocation : GLuint {
    kPositionAttribute = 0,
    kNormalAttribute = 1,
    kDiffuseAttribute = 2,
    kSpecularAttribute = 3,
    kTexCoordAttribute = 4,
    kAttributeCount = 5
};

constexpr UINT kMaxLights = 8;
constexpr UINT kTextureStages = 8;
constexpr UINT kSamplers = 16;

class Device final : public TRefCounted<IDirect3DDevice9> {
public:
    Device(Direct3D* direct3d, HWND window, DWORD behaviorFlags);
    ~Device() override;

    // Makes the back buffer for pp; D3D_OK or the failure CreateDevice answers.
    HRESULT initialize(const D3DPRESENT_PARAMETERS& pp);

    HRESULT QueryInterface(REFIID riid, void** object) override;

    HRESULT TestCooperativeLevel() override;
    HRESULT GetDirect3D(IDirect3D9** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                            UINT stride) override;
    HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes,
                            UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** indexData) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                               HANDLE* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD multisampleQuality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* sharedHandle) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) override;
    HRESULT StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect, IDirect3DSurface9* destSurface,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;

    // --- for the resources ---
    void attach(ResourceLink* resource);
    void detach(ResourceLink* resource);
    // Makes the context current; false when it is gone (the device is lost).
    bool makeCurrent();
    QOpenGLExtraFunctions* gl() const { return gl_; }
    unsigned generation() const { return generation_; }
    // Whether OpenGL can map buffers (3.1, or map_buffer_range and
    // copy_buffer): without it every buffer keeps a system-memory copy.
    bool mapsBuffers() const { return mapsBuffers_; }
    // Whether OpenGL draws from memory where it lies (AMD_pinned_memory),
    // so that buffers may be given memory rather than copy it.
    bool pinsMemory() const { return pinsMemory_ && pinnedMemoryAllowed; }
    // Off in tests that exercise the copying path on an OpenGL that pins.
    static inline bool pinnedMemoryAllowed = true;
    // Triangles a software rasteriser is sent at a time (0: a draw whole).
    // 160K keep the first frame of a 1M mesh to about 2.7 times the mesh's
    // size in memory instead of 3.8, for under a tenth more time a frame.
    static inline UINT trianglesPerPiece = 160 * 1024;
    const D3DPRESENT_PARAMETERS& presentParameters() const { return pp_; }
    // Reads the back buffer into rows of D3D format, top row first.
    bool readBackBuffer(std::vector<std::uint8_t>& bytes, UINT& pitch);
    // Makes the context current for deleting an OpenGL object of the given
    // generation; false when that object went with an earlier context.
    bool canDeleteObjectsOf(unsigned generation);

private:
    struct LightSlot {
        D3DLIGHT9 light{};
        bool enabled = false;
    };

    struct AppliedState {
        bool valid = false;
        bool blend = false;
        GLenum srcBlend = 0, dstBlend = 0, blendOp = 0;
        bool depthTest = false;
        GLenum depthFunc = 0;
        bool depthMask = true;
        D3DCULL cull = D3DCULL_NONE;
        bool flat = false;
        DWORD colorWrite = 0xF;
        D3DFILLMODE fill = D3DFILL_SOLID;
        GLuint program = 0;
        GLuint arrayBuffer = 0;
        unsigned enabledAttributes = 0;
    };

    void setDefaultState();
    HRESULT createBackBuffer();
    void destroyBackBuffer();
    // Context current and back buffer bound; resynchronises the OpenGL state
    // cache when sync is set (start of a frame, after foreign code ran).
    bool prepareTarget(bool sync);
    void adoptContext(QOpenGLContext* context);
    bool isDrawable() const;
    HRESULT prepareDraw(UINT firstVertexByte, const FvfLayout& layout);
    Program* programFor(const PipelineKey& key);
    PipelineKey currentKey(const FvfLayout& layout) const;
    void uploadUniforms(Program& program);
    void applyFixedState();
    void applyViewport();
    void releaseBindings();

    Direct3D* direct3d_;
    HWND window_;
    DWORD behaviorFlags_;
    D3DPRESENT_PARAMETERS pp_{};
    D3DCAPS9 caps_{};

    QOpenGLContext* context_ = nullptr;
    QOpenGLExtraFunctions* gl_ = nullptr;
    void (*shadeModel_)(GLenum) = nullptr;
    void (*provokingVertex_)(GLenum) = nullptr;
    void (*polygonMode_)(GLenum, GLenum) = nullptr;
    unsigned generation_ = 0;
    bool mapsBuffers_ = false;
    bool pinsMemory_ = false;
    bool softwareRasteriser_ = false; // Mesa's llvmpipe or softpipe
    GLuint vertexArray_ = 0;
    GLuint framebuffer_ = 0;
    GLuint colorBuffer_ = 0;
    GLuint depthBuffer_ = 0;
    bool hasDepth_ = false;
    bool hasStencil_ = false;

    QMetaObject::Connection contextWatch_;
    bool framebufferBound_ = false;
    bool inScene_ = false;
    bool lost_ = false;          // window reported lost since the last Reset
    bool contextChanged_ = false;
    std::set<ResourceLink*> resources_;
    Surface* backBufferSurface_ = nullptr; // weak: cleared when it dies

    // Direct3D state.
    std::array<DWORD, 256> renderStates_{};
    std::array<std::array<DWORD, 33>, kTextureStages> stageStates_{};
    std::array<std::array<DWORD, 14>, kSamplers> samplerStates_{};
    std::map<DWORD, D3DMATRIX> transforms_;
    D3DMATERIAL9 material_{};
    std::map<DWORD, LightSlot> lights_;
    D3DVIEWPORT9 viewport_{};
    std::array<Texture*, kTextureStages> textures_{}; // weak: a dying texture unbinds itself
    VertexBuffer* stream_ = nullptr;
    UINT streamOffset_ = 0;
    UINT streamStride_ = 0;
    IndexBuffer* indices_ = nullptr;
    DWORD fvf_ = 0;

    // What the programs need to know changed.
    std::uint64_t transformVersion_ = 0;
    std::uint64_t materialVersion_ = 0;
    std::uint64_t lightVersion_ = 0;
    std::uint64_t constantsVersion_ = 0;
    std::uint64_t viewportVersion_ = 0;
    std::unordered_map<std::uint64_t, std::unique_ptr<Program>> programs_;
    AppliedState applied_;
    bool viewportApplied_ = false;

    friend class Texture;
    friend class GlBuffer;
    friend class Surface;
    friend class TargetSurface;
};

} // namespace d3d9gl
