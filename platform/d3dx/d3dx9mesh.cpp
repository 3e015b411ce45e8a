// ID3DXMesh and ID3DXBuffer, the vertex format helpers and the bounding
// sphere. The loader is in d3dx9mesh_load.cpp, OptimizeInplace in
// d3dx9mesh_optimize.cpp.
#include "d3dx9mesh_impl.h"

#include "d3d9_given_memory.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace d3dxmesh {
namespace {

// Where each vertex component sits in a vertex of some FVF, -1 when absent.
struct FvfLayout {
    int position = -1;
    int positionSize = 0;
    int normal = -1;
    int pointSize = -1;
    int diffuse = -1;
    int specular = -1;
    int texCount = 0;
    int tex[8] = {};
    int texSize[8] = {};
    UINT stride = 0;
    bool valid = true;
};

FvfLayout Layout(DWORD fvf)
{
    FvfLayout l;
    UINT at = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case 0: break;
    case D3DFVF_XYZ: l.positionSize = 12; break;
    case D3DFVF_XYZRHW: l.positionSize = 16; break;
    case D3DFVF_XYZB1: l.positionSize = 16; break;
    case D3DFVF_XYZB2: l.positionSize = 20; break;
    case D3DFVF_XYZB3: l.positionSize = 24; break;
    case D3DFVF_XYZB4: l.positionSize = 28; break;
    case D3DFVF_XYZB5: l.positionSize = 32; break;
    case D3DFVF_XYZW: l.positionSize = 16; break;
    default: l.valid = false; return l;
    }
    if (l.positionSize > 0) {
        l.position = 0;
        at = static_cast<UINT>(l.positionSize);
    }
    if (fvf & D3DFVF_NORMAL) {
        l.normal = static_cast<int>(at);
        at += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        l.pointSize = static_cast<int>(at);
        at += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = static_cast<int>(at);
        at += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = static_cast<int>(at);
        at += 4;
    }
    l.texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (l.texCount > 8) {
        l.valid = false;
        return l;
    }
    for (int i = 0; i < l.texCount; ++i) {
        static constexpr int kFloats[4] = {2, 3, 4, 1};  // by the two format bits of set i
        const int floats = kFloats[(fvf >> (16 + 2 * i)) & 3];
        l.tex[i] = static_cast<int>(at);
        l.texSize[i] = floats * 4;
        at += static_cast<UINT>(floats * 4);
    }
    l.stride = at;
    return l;
}

void CopyComponent(std::uint8_t* to, int toOffset, int toSize, const std::uint8_t* from, int fromOffset,
                   int fromSize)
{
    if (toOffset < 0)
        return;
    if (fromOffset < 0) {
        std::memset(to + toOffset, 0, static_cast<std::size_t>(toSize));
        return;
    }
    const int n = std::min(toSize, fromSize);
    std::memcpy(to + toOffset, from + fromOffset, static_cast<std::size_t>(n));
    if (toSize > n)
        std::memset(to + toOffset + n, 0, static_cast<std::size_t>(toSize - n));
}

DWORD VertexUsage(DWORD options)
{
    DWORD usage = 0;
    if (options & D3DXMESH_VB_WRITEONLY)
        usage |= D3DUSAGE_WRITEONLY;
    if (options & D3DXMESH_VB_DYNAMIC)
        usage |= D3DUSAGE_DYNAMIC;
    if (options & D3DXMESH_VB_SOFTWAREPROCESSING)
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
    if (options & D3DXMESH_DONOTCLIP)
        usage |= D3DUSAGE_DONOTCLIP;
    if (options & D3DXMESH_POINTS)
        usage |= D3DUSAGE_POINTS;
    if (options & D3DXMESH_RTPATCHES)
        usage |= D3DUSAGE_RTPATCHES;
    if (options & D3DXMESH_NPATCHES)
        usage |= D3DUSAGE_NPATCHES;
    return usage;
}

DWORD IndexUsage(DWORD options)
{
    DWORD usage = VertexUsage(options) & ~(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING);
    if (options & D3DXMESH_IB_WRITEONLY)
        usage |= D3DUSAGE_WRITEONLY;
    if (options & D3DXMESH_IB_DYNAMIC)
        usage |= D3DUSAGE_DYNAMIC;
    if (options & D3DXMESH_IB_SOFTWAREPROCESSING)
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
    return usage;
}

// The system-memory buffers a mesh keeps its data in. They answer for the
// device the mesh was made with (none for a mesh made without one).
template <class Interface, class Desc>
class SysMemResource : public TRefCounted<Interface>, public SysMemBuffer {
public:
    SysMemResource(std::size_t size, IDirect3DDevice9* device) : device_(device)
    {
        bytes.resize(size);
        if (device_)
            device_->AddRef();
    }
    ~SysMemResource() override { SafeRelease(device_); }

    HRESULT GetDevice(IDirect3DDevice9** device) override
    {
        if (!device)
            return D3DERR_INVALIDCALL;
        *device = device_;
        if (!device_)
            return D3DERR_INVALIDCALL;
        device_->AddRef();
        return D3D_OK;
    }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override
    {
        if (!data)
            return D3DERR_INVALIDCALL;
        *data = nullptr;
        if (const HRESULT hr = TakeBack(); FAILED(hr))
            return hr;
        if (offset > bytes.size() || (size != 0 && size > bytes.size() - offset))
            return D3DERR_INVALIDCALL;
        *data = bytes.data() + offset;
        if (!(flags & D3DLOCK_READONLY))
            dirty_ = true;
        return D3D_OK;
    }
    HRESULT Unlock() override
    {
        if (dirty_)
            ++version;
        dirty_ = false;
        return D3D_OK;
    }

protected:
    // QueryInterface for a buffer whose own interface is own.
    HRESULT Query(REFIID riid, REFIID own, void** object)
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == own) {
            this->AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    IDirect3DDevice9* device_;
    bool dirty_ = false;
};

class SysMemVertexBuffer final : public SysMemResource<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC> {
public:
    SysMemVertexBuffer(std::size_t size, IDirect3DDevice9* device, DWORD usage, DWORD fvf)
        : SysMemResource(size, device), usage_(usage), fvf_(fvf)
    {
    }
    HRESULT QueryInterface(REFIID riid, void** object) override { return Query(riid, IID_IDirect3DVertexBuffer9, object); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override
    {
        if (!desc)
            return D3DERR_INVALIDCALL;
        desc->Format = D3DFMT_VERTEXDATA;
        desc->Type = D3DRTYPE_VERTEXBUFFER;
        desc->Usage = usage_;
        desc->Pool = D3DPOOL_SYSTEMMEM;
        desc->Size = static_cast<UINT>(Size());
        desc->FVF = fvf_;
        return D3D_OK;
    }

private:
    DWORD usage_;
    DWORD fvf_;
};

class SysMemIndexBuffer final : public SysMemResource<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC> {
public:
    SysMemIndexBuffer(std::size_t size, IDirect3DDevice9* device, DWORD usage, bool wide)
        : SysMemResource(size, device), usage_(usage), wide_(wide)
    {
    }
    HRESULT QueryInterface(REFIID riid, void** object) override { return Query(riid, IID_IDirect3DIndexBuffer9, object); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override
    {
        if (!desc)
            return D3DERR_INVALIDCALL;
        desc->Format = wide_ ? D3DFMT_INDEX32 : D3DFMT_INDEX16;
        desc->Type = D3DRTYPE_INDEXBUFFER;
        desc->Usage = usage_;
        desc->Pool = D3DPOOL_SYSTEMMEM;
        desc->Size = static_cast<UINT>(Size());
        return D3D_OK;
    }

private:
    DWORD usage_;
    bool wide_;
};

HRESULT UploadTo(IDirect3DVertexBuffer9* vb, const xfile::Bytes& bytes)
{
    void* p = nullptr;
    HRESULT hr = vb->Lock(0, 0, &p, 0);
    if (FAILED(hr))
        return hr;
    if (p && !bytes.empty())
        std::memcpy(p, bytes.data(), bytes.size());
    return vb->Unlock();
}

HRESULT UploadTo(IDirect3DIndexBuffer9* ib, const xfile::Bytes& bytes)
{
    void* p = nullptr;
    HRESULT hr = ib->Lock(0, 0, &p, 0);
    if (FAILED(hr))
        return hr;
    if (p && !bytes.empty())
        std::memcpy(p, bytes.data(), bytes.size());
    return ib->Unlock();
}

// The bytes of one buffer of a mesh for the span of a copy: its
// system-memory copy, or its device buffer, locked.
template <class Interface>
struct BufferBytes {
    Interface* locked = nullptr;
    std::uint8_t* data = nullptr;

    HRESULT Open(Interface* deviceBuffer, xfile::Bytes& system, DWORD flags)
    {
        if (!deviceBuffer) {
            data = system.data();
            return D3D_OK;
        }
        void* p = nullptr;
        const HRESULT hr = deviceBuffer->Lock(0, 0, &p, flags);
        if (FAILED(hr))
            return hr;
        locked = deviceBuffer;
        data = static_cast<std::uint8_t*>(p);
        return D3D_OK;
    }
    HRESULT Close() { return locked ? std::exchange(locked, nullptr)->Unlock() : D3D_OK; }
    ~BufferBytes() { Close(); }
};

}  // namespace

HRESULT SysMemBuffer::TakeBack()
{
    if (!lent)
        return D3D_OK;
    if (lent.use_count() == 1) {
        bytes = std::move(*lent);
    } else {
        try {
            bytes.resize(lent->size());
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        std::memcpy(bytes.data(), lent->data(), lent->size());
    }
    lent.reset();
    return D3D_OK;
}

HRESULT Buffer::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ID3DXBuffer) {
        AddRef();
        *object = static_cast<ID3DXBuffer*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT MakeBuffer(std::size_t size, Buffer** out)
{
    *out = nullptr;
    if (size > std::numeric_limits<DWORD>::max())
        return E_OUTOFMEMORY;
    try {
        *out = new Buffer(size);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT Mesh::Create(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                     Mesh** out, const MeshStorage& storage)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    const FvfLayout layout = Layout(fvf);
    if (!layout.valid || layout.stride == 0 || numFaces == 0 || numVertices == 0)
        return D3DERR_INVALIDCALL;
    if (!(options & D3DXMESH_32BIT) && numVertices > 0xFFFFu)
        return D3DERR_INVALIDCALL;
    const std::uint64_t vertexBytes = static_cast<std::uint64_t>(numVertices) * layout.stride;
    const std::uint64_t indexBytes = static_cast<std::uint64_t>(numFaces) * 3 * ((options & D3DXMESH_32BIT) ? 4 : 2);
    if (vertexBytes > std::numeric_limits<UINT>::max() || indexBytes > std::numeric_limits<UINT>::max())
        return E_OUTOFMEMORY;

    Mesh* mesh = nullptr;
    try {
        mesh = new Mesh();
        mesh->options_ = options;
        mesh->fvf_ = fvf;
        mesh->stride_ = layout.stride;
        mesh->numFaces_ = numFaces;
        mesh->numVertices_ = numVertices;
        mesh->device_ = device;
        if (device)
            device->AddRef();
        if (!device && mesh->Pool() != D3DPOOL_SYSTEMMEM) {
            mesh->Release();
            return D3DERR_INVALIDCALL;
        }
        constexpr DWORD kWriteOnly = D3DXMESH_VB_WRITEONLY | D3DXMESH_IB_WRITEONLY;
        const bool deviceOnly = storage.deviceOnly && device && mesh->Pool() != D3DPOOL_SYSTEMMEM &&
                                (options & kWriteOnly) == kWriteOnly;
        if (deviceOnly) {
            mesh->systemCopyDropped_ = true;
            mesh->vertexBytes_ = static_cast<std::size_t>(vertexBytes);
            mesh->indexBytes_ = static_cast<std::size_t>(indexBytes);
        }
        const bool noVertices = storage.vertices || deviceOnly;
        auto* vb = new SysMemVertexBuffer(noVertices ? 0 : static_cast<std::size_t>(vertexBytes), device,
                                          VertexUsage(options), fvf);
        mesh->sysVb_ = vb;
        mesh->vertexData_ = vb;
        if (storage.vertices && !deviceOnly) {
            storage.vertices->resizeForThreads(static_cast<std::size_t>(vertexBytes));
            vb->bytes.swap(*storage.vertices);
        }
        const bool givenIndices = storage.indices && storage.indices->size() == indexBytes && !deviceOnly;
        auto* ib = new SysMemIndexBuffer(givenIndices || deviceOnly ? 0 : static_cast<std::size_t>(indexBytes), device,
                                         IndexUsage(options), (options & D3DXMESH_32BIT) != 0);
        mesh->sysIb_ = ib;
        mesh->indexData_ = ib;
        if (givenIndices)
            ib->bytes.swap(*storage.indices);
        if (storage.attributes && storage.attributes->size() == numFaces)
            mesh->attributes_.swap(*storage.attributes);
        else
            mesh->attributes_.assign(numFaces, 0);
    } catch (const std::bad_alloc&) {
        if (mesh)
            mesh->Release();
        return E_OUTOFMEMORY;
    }
    // The device buffers are made now; what the maker writes reaches them
    // with its first upload, and nothing before it (there is nothing yet).
    if (mesh->Pool() != D3DPOOL_SYSTEMMEM) {
        const HRESULT hr = device ? mesh->MakeDeviceBuffers(mesh->Pool()) : D3DERR_INVALIDCALL;
        if (FAILED(hr)) {
            mesh->Release();
            return hr;
        }
    }
    mesh->keepSystemCopy_ = false;
    *out = mesh;
    return S_OK;
}

Mesh::~Mesh()
{
    SafeRelease(deviceVb_);
    SafeRelease(deviceIb_);
    SafeRelease(sysVb_);
    SafeRelease(sysIb_);
    SafeRelease(device_);
}

D3DPOOL Mesh::Pool() const
{
    if (options_ & D3DXMESH_VB_SYSTEMMEM)
        return D3DPOOL_SYSTEMMEM;
    if (options_ & D3DXMESH_VB_MANAGED)
        return D3DPOOL_MANAGED;
    return D3DPOOL_DEFAULT;
}

HRESULT Mesh::MakeDeviceBuffers(D3DPOOL pool)
{
    if (const HRESULT hr = TakeBackLent(); FAILED(hr))
        return hr;
    // Buffers that may hold the only copy of the data give it back first.
    if (deviceVb_ && deviceIb_)
        if (const HRESULT hr = EnsureSystemCopy(); FAILED(hr))
            return hr;
    SafeRelease(deviceVb_);
    SafeRelease(deviceIb_);
    // A device may refuse empty buffers; a compacted-away mesh keeps room for one vertex.
    const UINT vbSize = static_cast<UINT>(std::max<std::size_t>(VertexDataBytes(), stride_));
    const UINT ibSize = static_cast<UINT>(std::max<std::size_t>(IndexDataBytes(), 4));
    HRESULT hr = device_->CreateVertexBuffer(vbSize, VertexUsage(options_), fvf_, pool, &deviceVb_, nullptr);
    if (FAILED(hr))
        return hr;
    hr = device_->CreateIndexBuffer(ibSize, IndexUsage(options_), Uses32BitIndices() ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                    pool, &deviceIb_, nullptr);
    if (FAILED(hr)) {
        SafeRelease(deviceVb_);
        return hr;
    }
    uploadedVertexVersion_ = vertexData_->version - 1;
    uploadedIndexVersion_ = indexData_->version - 1;
    return D3D_OK;
}

HRESULT Mesh::UploadVertices()
{
    if (!deviceVb_ || uploadedVertexVersion_ == vertexData_->version)
        return D3D_OK;
    const HRESULT hr = UploadTo(deviceVb_, vertexData_->bytes);
    if (SUCCEEDED(hr))
        uploadedVertexVersion_ = vertexData_->version;
    return hr;
}

HRESULT Mesh::UploadIndices()
{
    if (!deviceIb_ || uploadedIndexVersion_ == indexData_->version)
        return D3D_OK;
    const HRESULT hr = UploadTo(deviceIb_, indexData_->bytes);
    if (SUCCEEDED(hr))
        uploadedIndexVersion_ = indexData_->version;
    return hr;
}

void Mesh::DropSystemCopy()
{
    constexpr DWORD kWriteOnly = D3DXMESH_VB_WRITEONLY | D3DXMESH_IB_WRITEONLY;
    if (systemCopyDropped_ || keepSystemCopy_ || Pool() == D3DPOOL_SYSTEMMEM || (options_ & kWriteOnly) != kWriteOnly || !deviceVb_ ||
        !deviceIb_ || uploadedVertexVersion_ != vertexData_->version || uploadedIndexVersion_ != indexData_->version)
        return;
    vertexBytes_ = vertexData_->bytes.size();
    indexBytes_ = indexData_->bytes.size();
    vertexData_->bytes.release();
    indexData_->bytes.release();
    systemCopyDropped_ = true;
}

bool Mesh::Lend(IUnknown* deviceBuffer, SysMemBuffer* data)
{
    Ref<IKestrixGivenMemory> given;
    if (!deviceBuffer || data->bytes.empty() ||
        FAILED(deviceBuffer->QueryInterface(IID_IKestrixGivenMemory, given.OutVoid())))
        return false;
    auto shared = std::make_shared<xfile::Bytes>(std::move(data->bytes));
    if (FAILED(given->TakeMemory(shared, shared->data()))) {
        data->bytes = std::move(*shared);
        return false;
    }
    data->lent = std::move(shared);
    return true;
}

HRESULT Mesh::TakeBackLent()
{
    const HRESULT hr = vertexData_->TakeBack();
    return FAILED(hr) ? hr : indexData_->TakeBack();
}

HRESULT Mesh::EnsureSystemCopy()
{
    if (const HRESULT hr = TakeBackLent(); FAILED(hr))
        return hr;
    if (!systemCopyDropped_)
        return D3D_OK;
    const auto readBack = [](auto* buffer, xfile::Bytes& bytes, std::size_t size) {
        void* p = nullptr;
        HRESULT hr = buffer->Lock(0, 0, &p, D3DLOCK_READONLY);
        if (FAILED(hr))
            return hr;
        try {
            bytes.resize(size);
        } catch (const std::bad_alloc&) {
            buffer->Unlock();
            return static_cast<HRESULT>(E_OUTOFMEMORY);
        }
        if (p && size > 0)
            std::memcpy(bytes.data(), p, size);
        return buffer->Unlock();
    };
    HRESULT hr = readBack(deviceVb_, vertexData_->bytes, vertexBytes_);
    if (SUCCEEDED(hr))
        hr = readBack(deviceIb_, indexData_->bytes, indexBytes_);
    if (FAILED(hr)) {
        vertexData_->bytes.release();
        indexData_->bytes.release();
        return hr;
    }
    systemCopyDropped_ = false;
    return D3D_OK;
}

HRESULT Mesh::SyncDevice()
{
    D3DVERTEXBUFFER_DESC vd{};
    D3DINDEXBUFFER_DESC id{};
    const bool fits = deviceVb_ && deviceIb_ && SUCCEEDED(deviceVb_->GetDesc(&vd)) &&
                      SUCCEEDED(deviceIb_->GetDesc(&id)) && vd.Size >= vertexData_->bytes.size() &&
                      id.Size >= indexData_->bytes.size();
    if (!fits) {
        const HRESULT hr = MakeDeviceBuffers(Pool());
        if (FAILED(hr))
            return hr;
    }
    HRESULT hr = UploadVertices();
    if (SUCCEEDED(hr))
        hr = UploadIndices();
    if (SUCCEEDED(hr))
        DropSystemCopy();
    return hr;
}

HRESULT Mesh::Upload()
{
    ++vertexData_->version;
    ++indexData_->version;
    if (!device_)
        return D3D_OK;
    // System-memory meshes get device copies only when first drawn.
    if (Pool() == D3DPOOL_SYSTEMMEM && !deviceVb_)
        return D3D_OK;
    return SyncDevice();
}

HRESULT Mesh::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ID3DXBaseMesh || riid == IID_ID3DXMesh) {
        AddRef();
        *object = static_cast<ID3DXMesh*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT Mesh::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = device_;
    if (!device_)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    return D3D_OK;
}

HRESULT Mesh::DrawSubset(DWORD attribId)
{
    if (!device_)
        return D3DERR_INVALIDCALL;
    const HRESULT hr = SyncDevice();
    if (FAILED(hr))
        return hr;
    device_->SetFVF(fvf_);
    device_->SetStreamSource(0, deviceVb_, 0, stride_);
    device_->SetIndices(deviceIb_);

    HRESULT result = D3D_OK;
    const auto draw = [&](DWORD faceStart, DWORD faceCount, DWORD minVertex, DWORD vertexCount) {
        const HRESULT r = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, minVertex, vertexCount,
                                                        faceStart * 3, faceCount);
        if (FAILED(r) && SUCCEEDED(result))
            result = r;
    };
    if (!table_.empty()) {
        for (const D3DXATTRIBUTERANGE& r : table_)
            if (r.AttribId == attribId && r.FaceCount > 0)
                draw(r.FaceStart, r.FaceCount, r.VertexStart, r.VertexCount);
        return result;
    }
    // Unsorted faces: draw each run of the subset's faces.
    if (const HRESULT hr2 = EnsureSystemCopy(); FAILED(hr2))
        return hr2;
    for (DWORD f = 0; f < numFaces_;) {
        if (attributes_[f] != attribId) {
            ++f;
            continue;
        }
        const DWORD start = f;
        std::uint32_t lo = std::numeric_limits<std::uint32_t>::max();
        std::uint32_t hi = 0;
        for (; f < numFaces_ && attributes_[f] == attribId; ++f)
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t v = Index(static_cast<std::size_t>(f) * 3 + k);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        draw(start, f - start, lo, hi - lo + 1);
    }
    return result;
}

HRESULT Mesh::CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** cloneMesh)
{
    if (!cloneMesh)
        return D3DERR_INVALIDCALL;
    *cloneMesh = nullptr;
    // More vertices than 16-bit indices reach keep 32-bit indices.
    if (numVertices_ > 0xFFFFu)
        options |= D3DXMESH_32BIT;
    if (const HRESULT hr = TakeBackLent(); FAILED(hr))
        return hr;
    // The data is copied once, from where it lives to where it will: a
    // write-only clone in a device pool gets it straight in its device
    // buffers, and a source without a system-memory copy gives it straight
    // from its own. A system-memory mesh may instead lend its bytes to a
    // clone of the same layout that draws from them where they lie.
    MeshStorage storage;
    storage.deviceOnly = true;
    Mesh* clone = nullptr;
    HRESULT hr = Create(numFaces_, numVertices_, options, fvf, device, &clone, storage);
    if (FAILED(hr))
        return hr;
    Ref<ID3DXMesh> owned(clone);
    const bool lending = Pool() == D3DPOOL_SYSTEMMEM && !clone->HasSystemCopy();
    const bool vertices = !(lending && fvf == fvf_ && Lend(clone->deviceVb_, vertexData_));
    const bool indices =
        !(lending && clone->Uses32BitIndices() == Uses32BitIndices() && Lend(clone->deviceIb_, indexData_));
    BufferBytes<IDirect3DVertexBuffer9> fromVertices, toVertices;
    BufferBytes<IDirect3DIndexBuffer9> fromIndices, toIndices;
    if ((vertices &&
         (FAILED(hr = fromVertices.Open(HasSystemCopy() ? nullptr : deviceVb_, vertexData_->bytes, D3DLOCK_READONLY)) ||
          FAILED(hr = toVertices.Open(clone->HasSystemCopy() ? nullptr : clone->deviceVb_, clone->vertexData_->bytes, 0)))) ||
        (indices &&
         (FAILED(hr = fromIndices.Open(HasSystemCopy() ? nullptr : deviceIb_, indexData_->bytes, D3DLOCK_READONLY)) ||
          FAILED(hr = toIndices.Open(clone->HasSystemCopy() ? nullptr : clone->deviceIb_, clone->indexData_->bytes, 0)))))
        return hr;

    const FvfLayout from = Layout(fvf_);
    const FvfLayout to = Layout(fvf);
    const std::uint8_t* src = fromVertices.data;
    std::uint8_t* dst = toVertices.data;
    if (vertices && fvf == fvf_)
        std::memcpy(dst, src, static_cast<std::size_t>(numVertices_) * stride_);
    for (DWORD v = 0; vertices && v < numVertices_ && fvf != fvf_; ++v, src += stride_, dst += to.stride) {
        CopyComponent(dst, to.position, to.positionSize, src, from.position, from.positionSize);
        CopyComponent(dst, to.normal, 12, src, from.normal, 12);
        CopyComponent(dst, to.pointSize, 4, src, from.pointSize, 4);
        CopyComponent(dst, to.diffuse, 4, src, from.diffuse, 4);
        if (to.diffuse >= 0 && from.diffuse < 0)
            std::memset(dst + to.diffuse, 0xFF, 4);
        CopyComponent(dst, to.specular, 4, src, from.specular, 4);
        for (int i = 0; i < to.texCount; ++i)
            CopyComponent(dst, to.tex[i], to.texSize[i], src, i < from.texCount ? from.tex[i] : -1,
                          i < from.texCount ? from.texSize[i] : 0);
    }
    const std::size_t indexCount = indices ? static_cast<std::size_t>(numFaces_) * 3 : 0;
    if (indexCount > 0 && clone->Uses32BitIndices() == Uses32BitIndices())
        std::memcpy(toIndices.data, fromIndices.data, indexCount * (Uses32BitIndices() ? 4 : 2));
    else
        for (std::size_t i = 0; i < indexCount; ++i)
            WriteIndex(toIndices.data, clone->Uses32BitIndices(), i, ReadIndex(fromIndices.data, Uses32BitIndices(), i));
    for (auto* bytes : {&fromVertices, &toVertices})
        if (FAILED(hr = bytes->Close()))
            return hr;
    for (auto* bytes : {&fromIndices, &toIndices})
        if (FAILED(hr = bytes->Close()))
            return hr;
    clone->attributes_ = attributes_;
    clone->table_ = table_;
    if (clone->HasSystemCopy()) {
        if (FAILED(hr = clone->Upload()))
            return hr;
    } else {
        clone->uploadedVertexVersion_ = clone->vertexData_->version;
        clone->uploadedIndexVersion_ = clone->indexData_->version;
    }
    *cloneMesh = static_cast<Mesh*>(owned.Detach());
    return S_OK;
}

HRESULT Mesh::GetVertexBuffer(IDirect3DVertexBuffer9** vertexBuffer)
{
    if (!vertexBuffer)
        return D3DERR_INVALIDCALL;
    *vertexBuffer = deviceVb_ && Pool() != D3DPOOL_SYSTEMMEM ? deviceVb_ : sysVb_;
    (*vertexBuffer)->AddRef();
    return D3D_OK;
}

HRESULT Mesh::GetIndexBuffer(IDirect3DIndexBuffer9** indexBuffer)
{
    if (!indexBuffer)
        return D3DERR_INVALIDCALL;
    *indexBuffer = deviceIb_ && Pool() != D3DPOOL_SYSTEMMEM ? deviceIb_ : sysIb_;
    (*indexBuffer)->AddRef();
    return D3D_OK;
}

HRESULT Mesh::LockVertexBuffer(DWORD flags, LPVOID* data)
{
    if (const HRESULT hr = EnsureSystemCopy(); FAILED(hr))
        return hr;
    return sysVb_->Lock(0, 0, data, flags);
}

HRESULT Mesh::UnlockVertexBuffer()
{
    sysVb_->Unlock();
    return Pool() == D3DPOOL_SYSTEMMEM ? D3D_OK : UploadVertices();
}

HRESULT Mesh::LockIndexBuffer(DWORD flags, LPVOID* data)
{
    if (const HRESULT hr = EnsureSystemCopy(); FAILED(hr))
        return hr;
    return sysIb_->Lock(0, 0, data, flags);
}

HRESULT Mesh::UnlockIndexBuffer()
{
    sysIb_->Unlock();
    return Pool() == D3DPOOL_SYSTEMMEM ? D3D_OK : UploadIndices();
}

HRESULT Mesh::GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* tableSize)
{
    if (!tableSize)
        return D3DERR_INVALIDCALL;
    if (!table) {
        *tableSize = static_cast<DWORD>(table_.size());
        return D3D_OK;
    }
    const std::size_t n = std::min<std::size_t>(*tableSize, table_.size());
    std::copy_n(table_.begin(), n, table);
    *tableSize = static_cast<DWORD>(n);
    return D3D_OK;
}

HRESULT Mesh::LockAttributeBuffer(DWORD, DWORD** data)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = attributes_.data();
    return D3D_OK;
}

HRESULT Mesh::UnlockAttributeBuffer() { return D3D_OK; }

HRESULT Mesh::SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD tableSize)
{
    if (!table && tableSize > 0)
        return D3DERR_INVALIDCALL;
    for (DWORD i = 0; i < tableSize; ++i) {
        const D3DXATTRIBUTERANGE& r = table[i];
        if (r.FaceStart > numFaces_ || r.FaceCount > numFaces_ - r.FaceStart || r.VertexStart > numVertices_ ||
            r.VertexCount > numVertices_ - r.VertexStart)
            return D3DERR_INVALIDCALL;
    }
    table_.assign(table, table + tableSize);
    return D3D_OK;
}

}  // namespace d3dxmesh

HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    d3dxmesh::Buffer* b = nullptr;
    const HRESULT hr = d3dxmesh::MakeBuffer(numBytes, &b);
    *buffer = b;
    return hr;
}

HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          ID3DXMesh** mesh)
{
    if (!mesh)
        return D3DERR_INVALIDCALL;
    d3dxmesh::Mesh* m = nullptr;
    const HRESULT hr = d3dxmesh::Mesh::Create(numFaces, numVertices, options, fvf, device, &m);
    *mesh = m;
    return hr;
}

HRESULT D3DXComputeBoundingSphere(const D3DXVECTOR3* firstPosition, DWORD numVertices, DWORD stride,
                                  D3DXVECTOR3* center, FLOAT* radius)
{
    if (!firstPosition || !center || !radius || stride < sizeof(float) * 3)
        return D3DERR_INVALIDCALL;
    const auto* base = reinterpret_cast<const std::uint8_t*>(firstPosition);
    const auto at = [&](DWORD i) {
        float p[3];
        std::memcpy(p, base + static_cast<std::size_t>(i) * stride, sizeof p);
        return D3DXVECTOR3(p[0], p[1], p[2]);
    };
    double sx = 0, sy = 0, sz = 0;
    for (DWORD i = 0; i < numVertices; ++i) {
        const D3DXVECTOR3 p = at(i);
        sx += p.x;
        sy += p.y;
        sz += p.z;
    }
    const double n = numVertices > 0 ? numVertices : 1;
    const double cx = sx / n, cy = sy / n, cz = sz / n;
    double r2 = 0;
    for (DWORD i = 0; i < numVertices; ++i) {
        const D3DXVECTOR3 p = at(i);
        const double dx = p.x - cx, dy = p.y - cy, dz = p.z - cz;
        r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
    }
    *center = D3DXVECTOR3(static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz));
    *radius = static_cast<float>(std::sqrt(r2));
    return D3D_OK;
}

UINT D3DXGetFVFVertexSize(DWORD fvf)
{
    const d3dxmesh::FvfLayout layout = d3dxmesh::Layout(fvf);
    return layout.valid ? layout.stride : 0;
}
