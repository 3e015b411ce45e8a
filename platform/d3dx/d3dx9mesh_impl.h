// The mesh object behind ID3DXMesh, shared by the mesh operations, the
// `.x` loader and the optimiser. Internal to kestrix_d3dx_mesh.
#pragma once

#include "d3dx9mesh.h"
#include "xfile_document.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace d3dxmesh {

// Index i of a buffer of 32-bit (wide) or 16-bit indices.
inline std::uint32_t ReadIndex(const std::uint8_t* indices, bool wide, std::size_t i)
{
    if (wide) {
        std::uint32_t v;
        std::memcpy(&v, indices + i * 4, 4);
        return v;
    }
    std::uint16_t v;
    std::memcpy(&v, indices + i * 2, 2);
    return v;
}

inline void WriteIndex(std::uint8_t* indices, bool wide, std::size_t i, std::uint32_t v)
{
    if (wide) {
        std::memcpy(indices + i * 4, &v, 4);
    } else {
        const auto w = static_cast<std::uint16_t>(v);
        std::memcpy(indices + i * 2, &w, 2);
    }
}

// Bytes in system memory behind a vertex or index buffer. A mesh keeps its
// data here whatever pool it is in; device buffers are copies of it.
class SysMemBuffer {
public:
    xfile::Bytes bytes;  // not zeroed: whoever makes a mesh fills it
    unsigned version = 0;  // counts unlocks, so copies know when they are stale
    // While the bytes are lent to a device clone (Mesh::Lend): shared with
    // the clone's buffer, bytes itself empty. TakeBack brings them back
    // before anyone reaches them: moved once the clone has let them go,
    // copied while it still draws from them.
    std::shared_ptr<xfile::Bytes> lent;
    HRESULT TakeBack();
    std::size_t Size() const { return lent ? lent->size() : bytes.size(); }
};

class Buffer final : public TRefCounted<ID3DXBuffer> {
public:
    explicit Buffer(std::size_t size) : data_(size) {}
    HRESULT QueryInterface(REFIID riid, void** object) override;
    LPVOID GetBufferPointer() override { return data_.empty() ? nullptr : data_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(data_.size()); }
    std::uint8_t* Bytes() { return data_.data(); }

private:
    // Not zeroed: every maker of a buffer fills it. Its memory is at least
    // 16-byte aligned, which keeps pointers and floats stored in it aligned.
    class Storage {
    public:
        explicit Storage(std::size_t n) : bytes_(n) {}
        bool empty() const { return bytes_.empty(); }
        std::uint8_t* data() { return bytes_.data(); }
        std::size_t size() const { return bytes_.size(); }

    private:
        xfile::Bytes bytes_;
    };
    Storage data_;
};

HRESULT MakeBuffer(std::size_t size, Buffer** out);

// When the loader builds a mesh's triangles on several threads: from
// leastFaces faces, in runs of blockFaces faces a task. A test makes both
// tiny, so that the runs' boundaries fall between every pair of faces.
struct ParallelBuildLimits {
    std::size_t leastFaces = 64 * 1024;
    std::size_t blockFaces = 16 * 1024;
};
ParallelBuildLimits& BuildLimits();

// From how many faces the optimiser splits its passes over every face or
// vertex among threads; a test makes it tiny.
struct ParallelOptimiseLimits {
    std::size_t leastFaces = 64 * 1024;
    // The faces of a piece of a large subset that the vertex-cache order
    // draws on its own, the pieces on several threads: a subset of at least
    // two pieces' faces is cut into pieces. The cut depends on the faces
    // alone, so the order is the same whatever the threads; the cache only
    // starts empty a few more times.
    std::size_t pieceFaces = 128 * 1024;
};
ParallelOptimiseLimits& OptimiseLimits();

// v becomes n copies of value; memory it newly takes is prefaulted first.
template <class T, class Allocator>
void AssignPrefaulted(std::vector<T, Allocator>& v, std::size_t n, const T& value)
{
    if (n > v.capacity()) {
        std::vector<T, Allocator> fresh;
        fresh.reserve(n);
        xfile::Prefault(fresh.data(), n * sizeof(T));
        v.swap(fresh);
    }
    v.assign(n, value);
}

// A mesh's attribute per face: from the large blocks, and left unset when
// it grows, since whoever grows it writes every entry (on several threads
// while a mesh is loaded, each bringing in the pages it writes).
template <class T>
struct UnsetLargeAllocator : xfile::LargeAllocator<T> {
    using value_type = T;
    UnsetLargeAllocator() = default;
    template <class U>
    UnsetLargeAllocator(const UnsetLargeAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const UnsetLargeAllocator&, const UnsetLargeAllocator&) { return true; }
};
using AttributeArray = std::vector<DWORD, UnsetLargeAllocator<DWORD>>;

// Storage a new mesh takes over rather than allocating its own, so that
// memory a caller already wrote is not handed out afresh.
struct MeshStorage {
    xfile::Bytes* vertices = nullptr;          // any contents: resized, left for the caller to write and bring in
    xfile::Bytes* indices = nullptr;           // the mesh's indices, exactly
    AttributeArray* attributes = nullptr;  // one per face
    // A write-only mesh in a device pool whose maker writes straight into
    // its device buffers: no system-memory copy is made at all.
    bool deviceOnly = false;
};

class Mesh final : public TRefCounted<ID3DXMesh> {
public:
    // Sizes the mesh; fails for a format D3DXGetFVFVertexSize does not know,
    // for too many vertices for 16-bit indices without D3DXMESH_32BIT, or
    // when device buffers cannot be made. The vertices and indices are left
    // for the caller to write and the attributes are zero, except for what
    // storage hands over.
    static HRESULT Create(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          Mesh** out, const MeshStorage& storage = {});

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT DrawSubset(DWORD attribId) override;
    DWORD GetNumFaces() override { return numFaces_; }
    DWORD GetNumVertices() override { return numVertices_; }
    DWORD GetFVF() override { return fvf_; }
    DWORD GetNumBytesPerVertex() override { return stride_; }
    DWORD GetOptions() override { return options_; }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** cloneMesh) override;
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** vertexBuffer) override;
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** indexBuffer) override;
    HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) override;
    HRESULT UnlockVertexBuffer() override;
    HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) override;
    HRESULT UnlockIndexBuffer() override;
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* tableSize) override;
    HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) override;
    HRESULT UnlockAttributeBuffer() override;
    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                            ID3DXBuffer** vertexRemap) override;
    HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD tableSize) override;

    // Direct access for the loader and the optimiser.
    std::uint8_t* Vertices() { return vertexData_->bytes.data(); }
    bool Uses32BitIndices() const { return (options_ & D3DXMESH_32BIT) != 0; }
    std::uint32_t Index(std::size_t i) const { return ReadIndex(indexData_->bytes.data(), Uses32BitIndices(), i); }
    void SetIndex(std::size_t i, std::uint32_t v) { WriteIndex(indexData_->bytes.data(), Uses32BitIndices(), i, v); }
    // After the data changed behind the buffers' backs: copies it to the
    // device buffers, if the mesh has any.
    HRESULT Upload();
    // False while a write-only mesh in a device pool keeps its data in the
    // device buffers alone (see DropSystemCopy), for tests.
    bool HasSystemCopy() const { return !systemCopyDropped_; }

    ~Mesh() override;

private:
    Mesh() = default;
    D3DPOOL Pool() const;
    HRESULT MakeDeviceBuffers(D3DPOOL pool);
    HRESULT UploadVertices();
    HRESULT UploadIndices();
    // Makes device buffers of the right size, then copies what changed.
    HRESULT SyncDevice();
    // A mesh that is write-only in both buffers and lives in a device pool is
    // drawn from its device buffers and never read back: once they hold its
    // data, the system-memory copy goes (a large mesh would otherwise be in
    // memory three times), and comes back from the device buffers only when
    // something asks for it.
    void DropSystemCopy();
    HRESULT EnsureSystemCopy();
    // A write-only clone in the default pool of a device that can draw from
    // memory where it lies gets this system-memory mesh's bytes rather than
    // a copy of them; the two share them until either writes or the mesh
    // needs them again (TakeBackLent). True when buffer took data's bytes.
    static bool Lend(IUnknown* deviceBuffer, SysMemBuffer* data);
    HRESULT TakeBackLent();
    std::size_t VertexDataBytes() const { return systemCopyDropped_ ? vertexBytes_ : vertexData_->bytes.size(); }
    std::size_t IndexDataBytes() const { return systemCopyDropped_ ? indexBytes_ : indexData_->bytes.size(); }

    friend class Optimizer;

    DWORD options_ = 0;
    DWORD fvf_ = 0;
    DWORD stride_ = 0;
    DWORD numFaces_ = 0;
    DWORD numVertices_ = 0;
    IDirect3DDevice9* device_ = nullptr;
    // System-memory buffer objects own the data; device buffers mirror it.
    IDirect3DVertexBuffer9* sysVb_ = nullptr;
    IDirect3DIndexBuffer9* sysIb_ = nullptr;
    SysMemBuffer* vertexData_ = nullptr;
    SysMemBuffer* indexData_ = nullptr;
    IDirect3DVertexBuffer9* deviceVb_ = nullptr;
    IDirect3DIndexBuffer9* deviceIb_ = nullptr;
    unsigned uploadedVertexVersion_ = 0;
    unsigned uploadedIndexVersion_ = 0;
    bool systemCopyDropped_ = false;
    bool keepSystemCopy_ = true;  // until Create returns: its maker writes the data then
    std::size_t vertexBytes_ = 0;  // sizes of the data, also while dropped
    std::size_t indexBytes_ = 0;
    AttributeArray attributes_;
    std::vector<D3DXATTRIBUTERANGE> table_;
};

}  // namespace d3dxmesh
