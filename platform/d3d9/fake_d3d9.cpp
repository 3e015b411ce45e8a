#include "fake_d3d9.h"

#include "d3d9_formats.h"
#include "d3dx9math.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <array>
#include <deque>
#include <type_traits>

struct FakeD3D9::Shared {
    std::vector<FakeAdapter> adapters;
    std::vector<FakeCall> calls;
    std::map<std::string, std::deque<HRESULT>> next;
    std::map<std::string, HRESULT> always;
    std::map<std::string, int> labels;
    int live = 0;
    FakeDevice* device = nullptr;

    HRESULT scripted(const std::string& method)
    {
        if (auto it = next.find(method); it != next.end() && !it->second.empty()) {
            const HRESULT hr = it->second.front();
            it->second.pop_front();
            return hr;
        }
        if (auto it = always.find(method); it != always.end())
            return it->second;
        return D3D_OK;
    }

    std::string label(const std::string& kind) { return kind + "#" + std::to_string(++labels[kind]); }

    FakeCall& record(std::string method, std::vector<std::string> args, HRESULT result)
    {
        FakeCall call;
        call.method = std::move(method);
        call.args = std::move(args);
        call.result = result;
        calls.push_back(std::move(call));
        return calls.back();
    }
};

namespace {

using Shared = FakeD3D9::Shared;

std::string Num(std::uint64_t v)
{
    return std::to_string(v);
}

std::string Int(std::int64_t v)
{
    return std::to_string(v);
}

std::string Real(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

std::string Hex(DWORD v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

class FakeDeviceImpl;

// Label, liveness count and destruction record shared by every fake object.
class FakeIdentity {
public:
    FakeIdentity(std::shared_ptr<Shared> shared, const std::string& kind)
        : shared_(std::move(shared)), label_(shared_->label(kind))
    {
        ++shared_->live;
    }
    virtual ~FakeIdentity()
    {
        --shared_->live;
        shared_->record("Destroyed", {label_}, D3D_OK);
    }
    FakeIdentity(const FakeIdentity&) = delete;
    FakeIdentity& operator=(const FakeIdentity&) = delete;

    const std::string& label() const { return label_; }

protected:
    std::shared_ptr<Shared> shared_;
    std::string label_;
};

// --- resources -----------------------------------------------------------------

class FakeResourceLink : public FakeIdentity {
public:
    FakeResourceLink(FakeDeviceImpl* device, const std::string& kind, D3DPOOL pool, DWORD usage);
    ~FakeResourceLink() override;

    FakeDeviceImpl* owner() const { return device_; }
    D3DPOOL pool() const { return pool_; }
    virtual bool blocksReset() const { return pool_ == D3DPOOL_DEFAULT; }

protected:
    HRESULT getDevice(IDirect3DDevice9** device);

    FakeDeviceImpl* device_;
    D3DPOOL pool_;
    DWORD usage_;
};

struct FakeBufferData {
    std::vector<std::uint8_t> bytes;
    int locks = 0;

    HRESULT lock(UINT offset, UINT size, void** data)
    {
        if (!data)
            return D3DERR_INVALIDCALL;
        const UINT total = static_cast<UINT>(bytes.size());
        if (offset > total)
            return D3DERR_INVALIDCALL;
        if (size == 0)
            size = total - offset;
        if (size > total - offset)
            return D3DERR_INVALIDCALL;
        ++locks;
        *data = bytes.data() + offset;
        return D3D_OK;
    }
};

// Lock and Unlock are the same for vertex and index buffers.
template <class Interface>
class FakeBuffer : public TRefCounted<Interface>, public FakeResourceLink {
public:
    FakeBuffer(FakeDeviceImpl* device, const char* label, UINT length, DWORD usage, D3DPOOL pool)
        : FakeResourceLink(device, label, pool, usage)
    {
        data_.bytes.assign(length, 0);
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override { return getDevice(device); }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override
    {
        HRESULT hr = shared_->scripted("Lock");
        if (SUCCEEDED(hr))
            hr = data_.lock(offset, size, data);
        shared_->record("Lock", {label_, Num(offset), Num(size), Num(flags)}, hr);
        return hr;
    }
    HRESULT Unlock() override
    {
        const HRESULT hr = data_.locks > 0 ? D3D_OK : D3DERR_INVALIDCALL;
        if (data_.locks > 0)
            --data_.locks;
        shared_->record("Unlock", {label_}, hr);
        return hr;
    }

protected:
    HRESULT Query(REFIID riid, REFIID own, void** object)
    {
        if (object && (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == own)) {
            this->AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }

public:
    FakeBufferData data_;
};

class FakeVertexBuffer final : public FakeBuffer<IDirect3DVertexBuffer9> {
public:
    FakeVertexBuffer(FakeDeviceImpl* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
        : FakeBuffer(device, "vb", length, usage, pool), fvf_(fvf)
    {
    }
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return Query(riid, IID_IDirect3DVertexBuffer9, object);
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override
    {
        if (!desc)
            return D3DERR_INVALIDCALL;
        *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_, static_cast<UINT>(data_.bytes.size()),
                 fvf_};
        return D3D_OK;
    }

    DWORD fvf_;
};

class FakeIndexBuffer final : public FakeBuffer<IDirect3DIndexBuffer9> {
public:
    FakeIndexBuffer(FakeDeviceImpl* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : FakeBuffer(device, "ib", length, usage, pool), format_(format)
    {
    }
    HRESULT QueryInterface(REFIID riid, void** object) override { return Query(riid, IID_IDirect3DIndexBuffer9, object); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override
    {
        if (!desc)
            return D3DERR_INVALIDCALL;
        *desc = {format_, D3DRTYPE_INDEXBUFFER, usage_, pool_, static_cast<UINT>(data_.bytes.size())};
        return D3D_OK;
    }

    D3DFORMAT format_;
};

class FakeTexture;

class FakeSurface final : public TRefCounted<IDirect3DSurface9>, public FakeResourceLink {
public:
    FakeSurface(FakeDeviceImpl* device, FakeTexture* texture, UINT level);
    explicit FakeSurface(FakeDeviceImpl* device);
    // A render target or depth-stencil surface of its own.
    FakeSurface(FakeDeviceImpl* device, const D3DSURFACE_DESC& desc);
    ~FakeSurface() override;

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object && (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DSurface9)) {
            AddRef();
            *object = static_cast<IDirect3DSurface9*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override { return getDevice(device); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    bool blocksReset() const override;
    bool depth() const { return plain_ && (plain_->Usage & D3DUSAGE_DEPTHSTENCIL); }

private:
    FakeTexture* texture_ = nullptr;
    UINT level_ = 0;
    std::optional<D3DSURFACE_DESC> plain_;
};

class FakeTexture final : public TRefCounted<IDirect3DTexture9>, public FakeResourceLink {
public:
    FakeTexture(FakeDeviceImpl* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                D3DPOOL pool)
        : FakeResourceLink(device, "tex", pool, usage), width_(width), height_(height), format_(format)
    {
        const UINT full = FullMipChainLength(width, height);
        levels_.resize(levels == 0 ? full : std::min(levels, full));
        for (UINT i = 0; i < levels_.size(); ++i)
            levels_[i].bytes.assign(static_cast<std::size_t>(levelWidth(i)) * levelHeight(i) * TexelBytes(format), 0);
    }
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object && (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DBaseTexture9 ||
                       riid == IID_IDirect3DTexture9)) {
            AddRef();
            *object = static_cast<IDirect3DTexture9*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override { return getDevice(device); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override
    {
        if (!desc || level >= levels_.size())
            return D3DERR_INVALIDCALL;
        *desc = {format_, D3DRTYPE_SURFACE, usage_, pool_, D3DMULTISAMPLE_NONE, 0, levelWidth(level),
                 levelHeight(level)};
        return D3D_OK;
    }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD) override
    {
        if (!lockedRect || level >= levels_.size() || levels_[level].locked ||
            (pool_ == D3DPOOL_DEFAULT && !(usage_ & D3DUSAGE_DYNAMIC)))
            return D3DERR_INVALIDCALL;
        const UINT bytes = TexelBytes(format_);
        const UINT pitch = levelWidth(level) * bytes;
        std::size_t offset = 0;
        if (rect)
            offset = static_cast<std::size_t>(rect->top) * pitch + static_cast<std::size_t>(rect->left) * bytes;
        levels_[level].locked = true;
        lockedRect->Pitch = static_cast<INT>(pitch);
        lockedRect->pBits = levels_[level].bytes.data() + offset;
        return D3D_OK;
    }
    HRESULT UnlockRect(UINT level) override
    {
        if (level >= levels_.size() || !levels_[level].locked)
            return D3DERR_INVALIDCALL;
        levels_[level].locked = false;
        return D3D_OK;
    }

    UINT levelWidth(UINT level) const { return std::max(1u, width_ >> level); }
    UINT levelHeight(UINT level) const { return std::max(1u, height_ >> level); }

private:
    struct Level {
        std::vector<std::uint8_t> bytes;
        bool locked = false;
    };
    UINT width_;
    UINT height_;
    D3DFORMAT format_;
    std::vector<Level> levels_;
};

template <class Resource>
std::string LabelOf(const Resource* resource)
{
    return resource ? resource->label() : "null";
}

// --- device ----------------------------------------------------------------------

class FakeDirect3D;

class FakeDeviceImpl final : public TRefCounted<FakeDevice>, public FakeIdentity {
public:
    FakeDeviceImpl(std::shared_ptr<Shared> shared, FakeDirect3D* direct3d, UINT adapter, D3DDEVTYPE type,
                   DWORD behaviorFlags, const D3DPRESENT_PARAMETERS& pp);
    ~FakeDeviceImpl() override;

    void attach(FakeResourceLink* resource) { resources_.insert(resource); }
    void detach(FakeResourceLink* resource)
    {
        resources_.erase(resource);
        for (auto& t : textures_)
            if (t && static_cast<FakeResourceLink*>(t) == resource)
                t = nullptr;
        if (stream_ && static_cast<FakeResourceLink*>(stream_) == resource)
            stream_ = nullptr;
        if (indices_ && static_cast<FakeResourceLink*>(indices_) == resource)
            indices_ = nullptr;
        if (backBuffer_ && static_cast<FakeResourceLink*>(backBuffer_) == resource)
            backBuffer_ = nullptr;
    }

    // --- FakeDevice ---
    DWORD renderState(D3DRENDERSTATETYPE state) const override
    {
        const auto it = renderStates_.find(state);
        return it == renderStates_.end() ? 0 : it->second;
    }
    DWORD textureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const override
    {
        const auto it = stageStates_.find({stage, type});
        return it == stageStates_.end() ? 0 : it->second;
    }
    DWORD samplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const override
    {
        const auto it = samplerStates_.find({sampler, type});
        return it == samplerStates_.end() ? 0 : it->second;
    }
    D3DMATRIX transform(D3DTRANSFORMSTATETYPE state) const override
    {
        const auto it = transforms_.find(state);
        if (it != transforms_.end())
            return it->second;
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        return identity;
    }
    D3DMATERIAL9 material() const override { return material_; }
    std::optional<D3DLIGHT9> light(DWORD index) const override
    {
        const auto it = lights_.find(index);
        if (it == lights_.end())
            return std::nullopt;
        return it->second;
    }
    bool lightEnabled(DWORD index) const override { return enabledLights_.count(index) > 0; }
    IDirect3DBaseTexture9* texture(DWORD stage) const override
    {
        return stage < textures_.size() ? textures_[stage] : nullptr;
    }
    D3DPRESENT_PARAMETERS presentParameters() const override { return pp_; }
    bool inScene() const override { return inScene_; }
    int defaultPoolResources() const override
    {
        return static_cast<int>(std::count_if(resources_.begin(), resources_.end(),
                                              [](const FakeResourceLink* r) { return r->blocksReset(); }));
    }
    ULONG refCount() const override { return RefCount(); }

    // --- IUnknown ---
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object && (riid == IID_IUnknown || riid == IID_IDirect3DDevice9)) {
            AddRef();
            *object = static_cast<IDirect3DDevice9*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    // --- IDirect3DDevice9 ---
    HRESULT TestCooperativeLevel() override { return log("TestCooperativeLevel", {}, D3D_OK); }
    HRESULT GetDirect3D(IDirect3D9** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pp) override
    {
        HRESULT hr = D3D_OK;
        if (!pp || inScene_ || defaultPoolResources() > 0)
            hr = D3DERR_INVALIDCALL;
        hr = log("Reset", {}, hr, [&](FakeCall& c) {
            if (pp)
                c.presentParameters = *pp;
        });
        if (SUCCEEDED(hr)) {
            pp_ = *pp;
            completeParameters(pp_);
            *pp = pp_;
            setDefaults();
        }
        return hr;
    }
    HRESULT Present(const RECT* src, const RECT* dst, HWND window, const RGNDATA* dirty) override
    {
        return log("Present", {src ? "rect" : "null", dst ? "rect" : "null", window ? "window" : "null",
                               dirty ? "region" : "null"},
                   inScene_ ? D3DERR_INVALIDCALL : D3D_OK);
    }
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override
    {
        HRESULT hr = (!surface || swapChain || index || type != D3DBACKBUFFER_TYPE_MONO) ? D3DERR_INVALIDCALL : D3D_OK;
        hr = log("GetBackBuffer", {Num(swapChain), Num(index), Num(type)}, hr);
        if (surface)
            *surface = nullptr;
        if (SUCCEEDED(hr)) {
            if (backBuffer_)
                backBuffer_->AddRef();
            else
                backBuffer_ = new FakeSurface(this);
            *surface = backBuffer_;
        }
        return hr;
    }
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) override
    {
        return createSurface("CreateRenderTarget",
                             {format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multiSample, quality,
                              width, height},
                             Num(lockable), surface, shared);
    }
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* shared) override
    {
        return createSurface("CreateDepthStencilSurface",
                             {format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multiSample, quality,
                              width, height},
                             Num(discard), surface, shared);
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override
    {
        HRESULT hr = !surface ? D3DERR_INVALIDCALL : pp_.EnableAutoDepthStencil ? D3D_OK : D3DERR_NOTFOUND;
        if (surface)
            *surface = nullptr;
        FakeSurface* made = nullptr;
        if (SUCCEEDED(hr) && SUCCEEDED(hr = shared_->scripted("GetDepthStencilSurface")))
            made = new FakeSurface(this, {pp_.AutoDepthStencilFormat, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL,
                                          D3DPOOL_DEFAULT, pp_.MultiSampleType, pp_.MultiSampleQuality,
                                          pp_.BackBufferWidth, pp_.BackBufferHeight});
        log("GetDepthStencilSurface", {LabelOf(made)}, hr, {}, false);
        if (made)
            *surface = made;
        return hr;
    }
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override
    {
        auto* from = dynamic_cast<FakeSurface*>(source);
        auto* to = dynamic_cast<FakeSurface*>(dest);
        HRESULT hr = D3D_OK;
        if (!from || !to || from == to || from->depth() != to->depth() || filter > D3DTEXF_LINEAR ||
            (from->depth() && (sourceRect || destRect || inScene_)))
            hr = D3DERR_INVALIDCALL;
        return log("StretchRect", {LabelOf(from), sourceRect ? "rect" : "null", LabelOf(to),
                                   destRect ? "rect" : "null", Num(filter)},
                   hr);
    }
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override
    {
        HRESULT hr = (!texture || shared || width == 0 || height == 0 || TexelBytes(format) == 0)
                         ? D3DERR_INVALIDCALL
                         : D3D_OK;
        if (texture)
            *texture = nullptr;
        FakeTexture* created = nullptr;
        if (SUCCEEDED(hr) && SUCCEEDED(hr = shared_->scripted("CreateTexture")))
            created = new FakeTexture(this, width, height, levels, usage, format, pool);
        log("CreateTexture",
            {Num(width), Num(height), Num(levels), Num(usage), Num(format), Num(pool),
             created ? created->label() : "null"},
            hr, {}, false);
        if (created)
            *texture = created;
        return hr;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** vb,
                               HANDLE* shared) override
    {
        HRESULT hr = (!vb || shared || length == 0) ? D3DERR_INVALIDCALL : D3D_OK;
        if (vb)
            *vb = nullptr;
        FakeVertexBuffer* created = nullptr;
        if (SUCCEEDED(hr) && SUCCEEDED(hr = shared_->scripted("CreateVertexBuffer")))
            created = new FakeVertexBuffer(this, length, usage, fvf, pool);
        log("CreateVertexBuffer",
            {Num(length), Num(usage), Num(fvf), Num(pool), created ? created->label() : "null"}, hr, {}, false);
        if (created)
            *vb = created;
        return hr;
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** ib,
                              HANDLE* shared) override
    {
        HRESULT hr = (!ib || shared || length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
                         ? D3DERR_INVALIDCALL
                         : D3D_OK;
        if (ib)
            *ib = nullptr;
        FakeIndexBuffer* created = nullptr;
        if (SUCCEEDED(hr) && SUCCEEDED(hr = shared_->scripted("CreateIndexBuffer")))
            created = new FakeIndexBuffer(this, length, usage, format, pool);
        log("CreateIndexBuffer",
            {Num(length), Num(usage), Num(format), Num(pool), created ? created->label() : "null"}, hr, {}, false);
        if (created)
            *ib = created;
        return hr;
    }
    HRESULT BeginScene() override
    {
        const HRESULT hr = log("BeginScene", {}, inScene_ ? D3DERR_INVALIDCALL : D3D_OK);
        if (SUCCEEDED(hr))
            inScene_ = true;
        return hr;
    }
    HRESULT EndScene() override
    {
        const HRESULT hr = log("EndScene", {}, inScene_ ? D3D_OK : D3DERR_INVALIDCALL);
        if (SUCCEEDED(hr))
            inScene_ = false;
        return hr;
    }
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override
    {
        HRESULT hr = (count > 0 && !rects) ? D3DERR_INVALIDCALL : D3D_OK;
        if (((flags & D3DCLEAR_ZBUFFER) && !pp_.EnableAutoDepthStencil) ||
            ((flags & D3DCLEAR_STENCIL) && StencilBitsOf(pp_.AutoDepthStencilFormat) == 0))
            hr = D3DERR_INVALIDCALL;
        return log("Clear", {Num(count), rects ? "rects" : "null", Num(flags), Hex(color), Real(z), Num(stencil)},
                   hr);
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override
    {
        const HRESULT hr = log("SetTransform", {Num(state)}, matrix ? D3D_OK : D3DERR_INVALIDCALL,
                               [&](FakeCall& c) {
                                   if (matrix)
                                       c.matrix = *matrix;
                               });
        if (SUCCEEDED(hr))
            transforms_[state] = *matrix;
        return hr;
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override
    {
        if (!matrix)
            return D3DERR_INVALIDCALL;
        *matrix = transform(state);
        return D3D_OK;
    }
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override
    {
        const HRESULT hr = log("SetViewport",
                               viewport ? std::vector<std::string>{Num(viewport->X), Num(viewport->Y),
                                                                   Num(viewport->Width), Num(viewport->Height)}
                                        : std::vector<std::string>{"null"},
                               viewport ? D3D_OK : D3DERR_INVALIDCALL);
        if (SUCCEEDED(hr))
            viewport_ = *viewport;
        return hr;
    }
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override
    {
        if (!viewport)
            return D3DERR_INVALIDCALL;
        *viewport = viewport_;
        return D3D_OK;
    }
    HRESULT SetMaterial(const D3DMATERIAL9* material) override
    {
        const HRESULT hr = log("SetMaterial", {}, material ? D3D_OK : D3DERR_INVALIDCALL, [&](FakeCall& c) {
            if (material)
                c.material = *material;
        });
        if (SUCCEEDED(hr))
            material_ = *material;
        return hr;
    }
    HRESULT GetMaterial(D3DMATERIAL9* material) override
    {
        if (!material)
            return D3DERR_INVALIDCALL;
        *material = material_;
        return D3D_OK;
    }
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override
    {
        const HRESULT hr = log("SetLight", {Num(index)}, light ? D3D_OK : D3DERR_INVALIDCALL, [&](FakeCall& c) {
            if (light)
                c.light = *light;
        });
        if (SUCCEEDED(hr))
            lights_[index] = *light;
        return hr;
    }
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override
    {
        const auto it = lights_.find(index);
        if (!light || it == lights_.end())
            return D3DERR_INVALIDCALL;
        *light = it->second;
        return D3D_OK;
    }
    HRESULT LightEnable(DWORD index, BOOL enable) override
    {
        const HRESULT hr = log("LightEnable", {Num(index), Int(enable)}, D3D_OK);
        if (SUCCEEDED(hr)) {
            if (enable)
                enabledLights_.insert(index);
            else
                enabledLights_.erase(index);
        }
        return hr;
    }
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override
    {
        if (!enable)
            return D3DERR_INVALIDCALL;
        *enable = lightEnabled(index) ? TRUE : FALSE;
        return D3D_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        const HRESULT hr = log("SetRenderState", {Num(state), Num(value)}, D3D_OK);
        if (SUCCEEDED(hr))
            renderStates_[state] = value;
        return hr;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override
    {
        if (!value)
            return D3DERR_INVALIDCALL;
        *value = renderState(state);
        return D3D_OK;
    }
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override
    {
        if (!texture || stage >= textures_.size())
            return D3DERR_INVALIDCALL;
        *texture = textures_[stage];
        if (*texture)
            (*texture)->AddRef();
        return D3D_OK;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override
    {
        auto* ours = dynamic_cast<FakeTexture*>(texture);
        const bool valid = stage < textures_.size() && (!texture || (ours && ours->owner() == this));
        const HRESULT hr = log("SetTexture", {Num(stage), texture ? LabelOf(ours) : "null"},
                               valid ? D3D_OK : D3DERR_INVALIDCALL);
        if (SUCCEEDED(hr))
            textures_[stage] = ours;
        return hr;
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override
    {
        if (!value)
            return D3DERR_INVALIDCALL;
        *value = textureStageState(stage, type);
        return D3D_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override
    {
        const HRESULT hr = log("SetTextureStageState", {Num(stage), Num(type), Num(value)}, D3D_OK);
        if (SUCCEEDED(hr))
            stageStates_[{stage, type}] = value;
        return hr;
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override
    {
        if (!value)
            return D3DERR_INVALIDCALL;
        *value = samplerState(sampler, type);
        return D3D_OK;
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override
    {
        const HRESULT hr = log("SetSamplerState", {Num(sampler), Num(type), Num(value)}, D3D_OK);
        if (SUCCEEDED(hr))
            samplerStates_[{sampler, type}] = value;
        return hr;
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override
    {
        const UINT vertices = VertexCountOf(type, count);
        HRESULT hr = D3D_OK;
        std::size_t first = 0, bytes = 0;
        if (!inScene_ || !stream_ || vertices == 0 || streamStride_ == 0 || stream_->data_.locks > 0) {
            hr = D3DERR_INVALIDCALL;
        } else {
            first = streamOffset_ + static_cast<std::size_t>(start) * streamStride_;
            bytes = static_cast<std::size_t>(vertices) * streamStride_;
            if (first + bytes > stream_->data_.bytes.size())
                hr = D3DERR_INVALIDCALL;
        }
        return log("DrawPrimitive", {Num(type), Num(start), Num(count)}, hr, [&](FakeCall& c) {
            if (SUCCEEDED(c.result))
                c.vertices.assign(stream_->data_.bytes.begin() + static_cast<std::ptrdiff_t>(first),
                                  stream_->data_.bytes.begin() + static_cast<std::ptrdiff_t>(first + bytes));
        });
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT count) override
    {
        const bool valid = inScene_ && stream_ && indices_ && stream_->data_.locks == 0 &&
                           indices_->data_.locks == 0 && VertexCountOf(type, count) > 0;
        return log("DrawIndexedPrimitive",
                   {Num(type), Int(base), Num(minIndex), Num(numVertices), Num(startIndex), Num(count)},
                   valid ? D3D_OK : D3DERR_INVALIDCALL);
    }
    HRESULT SetFVF(DWORD fvf) override
    {
        const HRESULT hr = log("SetFVF", {Num(fvf)}, D3D_OK);
        if (SUCCEEDED(hr))
            fvf_ = fvf;
        return hr;
    }
    HRESULT GetFVF(DWORD* fvf) override
    {
        if (!fvf)
            return D3DERR_INVALIDCALL;
        *fvf = fvf_;
        return D3D_OK;
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset, UINT stride) override
    {
        auto* ours = dynamic_cast<FakeVertexBuffer*>(data);
        const bool valid = stream == 0 && (!data || (ours && ours->owner() == this));
        const HRESULT hr = log("SetStreamSource", {Num(stream), data ? LabelOf(ours) : "null", Num(offset), Num(stride)},
                               valid ? D3D_OK : D3DERR_INVALIDCALL);
        if (SUCCEEDED(hr)) {
            stream_ = ours;
            streamOffset_ = offset;
            streamStride_ = stride;
        }
        return hr;
    }
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** data, UINT* offset, UINT* stride) override
    {
        if (stream != 0 || !data || !offset || !stride)
            return D3DERR_INVALIDCALL;
        *data = stream_;
        if (stream_)
            stream_->AddRef();
        *offset = streamOffset_;
        *stride = streamStride_;
        return D3D_OK;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* data) override
    {
        auto* ours = dynamic_cast<FakeIndexBuffer*>(data);
        const bool valid = !data || (ours && ours->owner() == this);
        const HRESULT hr = log("SetIndices", {data ? LabelOf(ours) : "null"}, valid ? D3D_OK : D3DERR_INVALIDCALL);
        if (SUCCEEDED(hr))
            indices_ = ours;
        return hr;
    }
    HRESULT GetIndices(IDirect3DIndexBuffer9** data) override
    {
        if (!data)
            return D3DERR_INVALIDCALL;
        *data = indices_;
        if (indices_)
            indices_->AddRef();
        return D3D_OK;
    }

    const std::shared_ptr<Shared>& shared() const { return shared_; }
    void completeParameters(D3DPRESENT_PARAMETERS& pp) const;

private:
    // Records the call; a valid call may still be scripted to fail.
    template <class Extra = void (*)(FakeCall&)>
    HRESULT log(const char* method, std::vector<std::string> args, HRESULT hr, Extra extra = {},
                bool consultScript = true)
    {
        if (SUCCEEDED(hr) && consultScript)
            hr = shared_->scripted(method);
        FakeCall& call = shared_->record(method, std::move(args), hr);
        if constexpr (!std::is_same_v<Extra, void (*)(FakeCall&)>)
            extra(call);
        else if (extra)
            extra(call);
        return hr;
    }

    HRESULT createSurface(const char* method, const D3DSURFACE_DESC& desc, const std::string& flag,
                          IDirect3DSurface9** surface, HANDLE* shared)
    {
        HRESULT hr = (!surface || shared || desc.Width == 0 || desc.Height == 0) ? D3DERR_INVALIDCALL : D3D_OK;
        if (surface)
            *surface = nullptr;
        FakeSurface* made = nullptr;
        if (SUCCEEDED(hr) && SUCCEEDED(hr = shared_->scripted(method)))
            made = new FakeSurface(this, desc);
        log(method, {Num(desc.Width), Num(desc.Height), Num(desc.Format), Num(desc.MultiSampleType), flag, LabelOf(made)},
            hr, {}, false);
        if (made)
            *surface = made;
        return hr;
    }

    void setDefaults()
    {
        renderStates_.clear();
        renderStates_[D3DRS_ZENABLE] = pp_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
        renderStates_[D3DRS_ZWRITEENABLE] = TRUE;
        renderStates_[D3DRS_CULLMODE] = D3DCULL_CCW;
        renderStates_[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
        renderStates_[D3DRS_LIGHTING] = TRUE;
        renderStates_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
        renderStates_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
        renderStates_[D3DRS_COLORVERTEX] = TRUE;
        stageStates_.clear();
        stageStates_[{0, D3DTSS_COLOROP}] = D3DTOP_MODULATE;
        stageStates_[{0, D3DTSS_ALPHAOP}] = D3DTOP_SELECTARG1;
        samplerStates_.clear();
        transforms_.clear();
        material_ = {};
        lights_.clear();
        enabledLights_.clear();
        viewport_ = {0, 0, pp_.BackBufferWidth, pp_.BackBufferHeight, 0.0f, 1.0f};
        textures_.fill(nullptr);
        stream_ = nullptr;
        indices_ = nullptr;
        fvf_ = 0;
    }

    FakeDirect3D* direct3d_;
    D3DPRESENT_PARAMETERS pp_{};
    UINT adapter_;
    D3DDEVTYPE type_;
    std::set<FakeResourceLink*> resources_;
    FakeSurface* backBuffer_ = nullptr;
    bool inScene_ = false;
    std::map<DWORD, DWORD> renderStates_;
    std::map<std::pair<DWORD, DWORD>, DWORD> stageStates_;
    std::map<std::pair<DWORD, DWORD>, DWORD> samplerStates_;
    std::map<DWORD, D3DMATRIX> transforms_;
    D3DMATERIAL9 material_{};
    std::map<DWORD, D3DLIGHT9> lights_;
    std::set<DWORD> enabledLights_;
    D3DVIEWPORT9 viewport_{};
    std::array<FakeTexture*, 8> textures_{};
    FakeVertexBuffer* stream_ = nullptr;
    UINT streamOffset_ = 0;
    UINT streamStride_ = 0;
    FakeIndexBuffer* indices_ = nullptr;
    DWORD fvf_ = 0;
};

// --- Direct3D ----------------------------------------------------------------------

class FakeDirect3D final : public TRefCounted<IDirect3D9>, public FakeIdentity {
public:
    explicit FakeDirect3D(std::shared_ptr<Shared> shared) : FakeIdentity(std::move(shared), "direct3d") {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object && (riid == IID_IUnknown || riid == IID_IDirect3D9)) {
            AddRef();
            *object = static_cast<IDirect3D9*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    UINT GetAdapterCount() override
    {
        shared_->record("GetAdapterCount", {}, D3D_OK);
        return static_cast<UINT>(shared_->adapters.size());
    }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* id) override
    {
        const FakeAdapter* a = find(adapter);
        const HRESULT hr = log("GetAdapterIdentifier", {Num(adapter), Num(flags)},
                               a && id ? D3D_OK : D3DERR_INVALIDCALL);
        if (SUCCEEDED(hr)) {
            std::memset(id, 0, sizeof *id);
            const std::size_t n = std::min(a->description.size(), sizeof id->Description - 1);
            std::memcpy(id->Description, a->description.data(), n);
            std::memcpy(id->Driver, "fake", 4);
        }
        return hr;
    }
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        shared_->record("GetAdapterModeCount", {Num(adapter), Num(format)}, D3D_OK);
        const FakeAdapter* a = find(adapter);
        if (!a)
            return 0;
        return static_cast<UINT>(std::count_if(a->modes.begin(), a->modes.end(),
                                               [format](const D3DDISPLAYMODE& m) { return m.Format == format; }));
    }
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override
    {
        const FakeAdapter* a = find(adapter);
        const D3DDISPLAYMODE* found = nullptr;
        if (a) {
            UINT n = 0;
            for (const D3DDISPLAYMODE& m : a->modes)
                if (m.Format == format && n++ == index) {
                    found = &m;
                    break;
                }
        }
        const HRESULT hr = log("EnumAdapterModes", {Num(adapter), Num(format), Num(index)},
                               found && mode ? D3D_OK : D3DERR_INVALIDCALL);
        if (SUCCEEDED(hr))
            *mode = *found;
        return hr;
    }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        const FakeAdapter* a = find(adapter);
        const HRESULT hr = log("GetAdapterDisplayMode", {Num(adapter)}, a && mode ? D3D_OK : D3DERR_INVALIDCALL);
        if (SUCCEEDED(hr))
            *mode = a->desktop;
        return hr;
    }
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override
    {
        HRESULT hr = typeCheck(adapter, type);
        if (SUCCEEDED(hr) && (find(adapter)->unusableFormats.count({type, adapterFormat}) ||
                              find(adapter)->unusableFormats.count({type, backBufferFormat})))
            hr = D3DERR_NOTAVAILABLE;
        return log("CheckDeviceType",
                   {Num(adapter), Num(type), Num(adapterFormat), Num(backBufferFormat), Int(windowed)}, hr);
    }
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override
    {
        HRESULT hr = typeCheck(adapter, type);
        if (SUCCEEDED(hr) && (usage & D3DUSAGE_DEPTHSTENCIL) && !find(adapter)->depthFormats.count(checkFormat))
            hr = D3DERR_NOTAVAILABLE;
        return log("CheckDeviceFormat",
                   {Num(adapter), Num(type), Num(adapterFormat), Num(usage), Num(resourceType), Num(checkFormat)},
                   hr);
    }
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override
    {
        HRESULT hr = typeCheck(adapter, type);
        if (SUCCEEDED(hr) && (!find(adapter)->depthFormats.count(depthStencilFormat) ||
                              find(adapter)->depthMismatches.count({renderTargetFormat, depthStencilFormat})))
            hr = D3DERR_NOTAVAILABLE;
        return log("CheckDepthStencilMatch",
                   {Num(adapter), Num(type), Num(adapterFormat), Num(renderTargetFormat), Num(depthStencilFormat)},
                   hr);
    }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        HRESULT hr = caps ? typeCheck(adapter, type) : D3DERR_INVALIDCALL;
        hr = log("GetDeviceCaps", {Num(adapter), Num(type)}, hr);
        if (SUCCEEDED(hr))
            *caps = capsOf(adapter, type);
        return hr;
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags, D3DPRESENT_PARAMETERS* pp,
                         IDirect3DDevice9** device) override
    {
        HRESULT hr = (pp && device) ? typeCheck(adapter, type) : D3DERR_INVALIDCALL;
        if (device)
            *device = nullptr;
        if (SUCCEEDED(hr) && !pp->hDeviceWindow && !focus)
            hr = D3DERR_INVALIDCALL;
        if (SUCCEEDED(hr))
            hr = shared_->scripted("CreateDevice");
        FakeDeviceImpl* created = nullptr;
        if (SUCCEEDED(hr)) {
            D3DPRESENT_PARAMETERS params = *pp;
            if (!params.hDeviceWindow)
                params.hDeviceWindow = focus;
            created = new FakeDeviceImpl(shared_, this, adapter, type, flags, params);
            *pp = created->presentParameters();
        }
        FakeCall& call = shared_->record(
            "CreateDevice",
            {Num(adapter), Num(type), focus ? "window" : "null", Num(flags), created ? created->label() : "null"}, hr);
        if (pp)
            call.presentParameters = *pp;
        if (created)
            *device = created;
        return hr;
    }

    D3DCAPS9 capsOf(UINT adapter, D3DDEVTYPE type) const
    {
        D3DCAPS9 caps{};
        caps.DeviceType = type;
        caps.AdapterOrdinal = adapter;
        if (const FakeAdapter* a = find(adapter))
            caps.DevCaps = a->devCaps;
        caps.MaxTextureWidth = 4096;
        caps.MaxTextureHeight = 4096;
        caps.MaxActiveLights = 8;
        caps.MaxStreams = 1;
        caps.MaxPrimitiveCount = 0xFFFFFF;
        caps.MaxVertexIndex = 0xFFFFFF;
        return caps;
    }
    const FakeAdapter* find(UINT adapter) const
    {
        return adapter < shared_->adapters.size() ? &shared_->adapters[adapter] : nullptr;
    }

private:
    HRESULT typeCheck(UINT adapter, D3DDEVTYPE type) const
    {
        const FakeAdapter* a = find(adapter);
        if (!a)
            return D3DERR_INVALIDCALL;
        return a->deviceTypes.count(type) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT log(const char* method, std::vector<std::string> args, HRESULT hr)
    {
        if (SUCCEEDED(hr))
            hr = shared_->scripted(method);
        shared_->record(method, std::move(args), hr);
        return hr;
    }
};

// --- out-of-line members --------------------------------------------------------

FakeResourceLink::FakeResourceLink(FakeDeviceImpl* device, const std::string& kind, D3DPOOL pool, DWORD usage)
    : FakeIdentity(device->shared(), kind), device_(device), pool_(pool), usage_(usage)
{
    device_->AddRef();
    device_->attach(this);
}

FakeResourceLink::~FakeResourceLink()
{
    device_->detach(this);
    device_->Release();
}

HRESULT FakeResourceLink::getDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

FakeSurface::FakeSurface(FakeDeviceImpl* device, FakeTexture* texture, UINT level)
    : FakeResourceLink(device, "surface", texture->pool(), 0), texture_(texture), level_(level)
{
    texture_->AddRef();
}

FakeSurface::FakeSurface(FakeDeviceImpl* device) : FakeResourceLink(device, "surface", D3DPOOL_DEFAULT, 0) {}

FakeSurface::FakeSurface(FakeDeviceImpl* device, const D3DSURFACE_DESC& desc)
    : FakeResourceLink(device, "surface", D3DPOOL_DEFAULT, desc.Usage), plain_(desc)
{
}

FakeSurface::~FakeSurface()
{
    if (texture_)
        texture_->Release();
}

bool FakeSurface::blocksReset() const
{
    return texture_ ? texture_->pool() == D3DPOOL_DEFAULT : true;
}

HRESULT FakeSurface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    if (texture_)
        return texture_->GetLevelDesc(level_, desc);
    if (plain_) {
        *desc = *plain_;
        return D3D_OK;
    }
    const D3DPRESENT_PARAMETERS pp = device_->presentParameters();
    *desc = {pp.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, pp.MultiSampleType,
             pp.MultiSampleQuality, pp.BackBufferWidth, pp.BackBufferHeight};
    return D3D_OK;
}

HRESULT FakeSurface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags)
{
    return texture_ ? texture_->LockRect(level_, lockedRect, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT FakeSurface::UnlockRect()
{
    return texture_ ? texture_->UnlockRect(level_) : D3DERR_INVALIDCALL;
}

HRESULT FakeTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (!surface || level >= levels_.size())
        return D3DERR_INVALIDCALL;
    *surface = new FakeSurface(device_, this, level);
    return D3D_OK;
}

FakeDeviceImpl::FakeDeviceImpl(std::shared_ptr<Shared> shared, FakeDirect3D* direct3d, UINT adapter,
                               D3DDEVTYPE type, DWORD /*behaviorFlags*/, const D3DPRESENT_PARAMETERS& pp)
    : FakeIdentity(std::move(shared), "device"), direct3d_(direct3d), pp_(pp), adapter_(adapter), type_(type)
{
    direct3d_->AddRef();
    completeParameters(pp_);
    setDefaults();
    shared_->device = this;
}

FakeDeviceImpl::~FakeDeviceImpl()
{
    if (shared_->device == this)
        shared_->device = nullptr;
    direct3d_->Release();
}

void FakeDeviceImpl::completeParameters(D3DPRESENT_PARAMETERS& pp) const
{
    // Windowed devices without a size get one of the adapter's desktop.
    const FakeAdapter* a = direct3d_->find(adapter_);
    if (pp.BackBufferWidth == 0)
        pp.BackBufferWidth = a ? a->desktop.Width : 640;
    if (pp.BackBufferHeight == 0)
        pp.BackBufferHeight = a ? a->desktop.Height : 480;
    if (pp.BackBufferFormat == D3DFMT_UNKNOWN)
        pp.BackBufferFormat = a ? a->desktop.Format : D3DFMT_X8R8G8B8;
    if (pp.BackBufferCount == 0)
        pp.BackBufferCount = 1;
}

HRESULT FakeDeviceImpl::GetDirect3D(IDirect3D9** direct3d)
{
    if (!direct3d)
        return D3DERR_INVALIDCALL;
    direct3d_->AddRef();
    *direct3d = direct3d_;
    return D3D_OK;
}

HRESULT FakeDeviceImpl::GetDeviceCaps(D3DCAPS9* caps)
{
    const HRESULT hr = log("GetDeviceCaps", {}, caps ? D3D_OK : D3DERR_INVALIDCALL);
    if (SUCCEEDED(hr))
        *caps = direct3d_->capsOf(adapter_, type_);
    return hr;
}

HRESULT FakeDeviceImpl::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode)
{
    const FakeAdapter* a = direct3d_->find(adapter_);
    if (swapChain != 0 || !mode || !a)
        return D3DERR_INVALIDCALL;
    *mode = a->desktop;
    return D3D_OK;
}

} // namespace

std::string FakeCall::text() const
{
    std::string s = method + "(";
    for (std::size_t i = 0; i < args.size(); ++i)
        s += (i ? ", " : "") + args[i];
    return s + ")";
}

FakeD3D9::FakeD3D9() : shared_(std::make_shared<Shared>())
{
    FakeAdapter adapter;
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (auto [w, h] : {std::pair<UINT, UINT>{640, 480}, {800, 600}, {1024, 768}})
            adapter.modes.push_back({w, h, 60, format});
    shared_->adapters.push_back(adapter);
}

std::vector<FakeAdapter>& FakeD3D9::adapters()
{
    return shared_->adapters;
}

IDirect3D9* FakeD3D9::createDirect3D()
{
    return new FakeDirect3D(shared_);
}

void FakeD3D9::failNext(const std::string& method, HRESULT hr, int times)
{
    for (int i = 0; i < times; ++i)
        shared_->next[method].push_back(hr);
}

void FakeD3D9::failAlways(const std::string& method, HRESULT hr)
{
    shared_->always[method] = hr;
}

void FakeD3D9::succeed(const std::string& method)
{
    shared_->always.erase(method);
    shared_->next.erase(method);
}

const std::vector<FakeCall>& FakeD3D9::calls() const
{
    return shared_->calls;
}

std::vector<std::string> FakeD3D9::callTexts() const
{
    std::vector<std::string> texts;
    for (const FakeCall& call : shared_->calls)
        texts.push_back(call.text());
    return texts;
}

std::vector<std::string> FakeD3D9::callTexts(const std::set<std::string>& methods) const
{
    std::vector<std::string> texts;
    for (const FakeCall& call : shared_->calls)
        if (methods.count(call.method))
            texts.push_back(call.text());
    return texts;
}

void FakeD3D9::clearCalls()
{
    shared_->calls.clear();
}

FakeDevice* FakeD3D9::device() const
{
    return shared_->device;
}

int FakeD3D9::liveObjects() const
{
    return shared_->live;
}
