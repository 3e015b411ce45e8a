#include "d3d_mesh_geometry.h"

#include "d3d9.h"
#include "model_check.h"

namespace {

// A buffer locked for reading for as long as it lives.
template <class Buffer>
class TReadLock {
public:
    explicit TReadLock(Buffer* buffer) : FBuffer(buffer)
    {
        if (!FBuffer)
            FResult = D3DERR_INVALIDCALL;
        else
            FResult = FBuffer->Lock(0, 0, &FData, D3DLOCK_READONLY);
    }
    ~TReadLock()
    {
        if (SUCCEEDED(FResult))
            FBuffer->Unlock();
        if (FBuffer)
            FBuffer->Release();
    }
    TReadLock(const TReadLock&) = delete;
    TReadLock& operator=(const TReadLock&) = delete;

    HRESULT Result() const { return FResult; }
    const unsigned char* Bytes() const { return static_cast<const unsigned char*>(FData); }

private:
    Buffer* FBuffer;
    void* FData = nullptr;
    HRESULT FResult;
};

IDirect3DVertexBuffer9* VertexBufferOf(ID3DXMesh* mesh)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    return SUCCEEDED(mesh->GetVertexBuffer(&buffer)) ? buffer : nullptr;
}

IDirect3DIndexBuffer9* IndexBufferOf(ID3DXMesh* mesh)
{
    IDirect3DIndexBuffer9* buffer = nullptr;
    return SUCCEEDED(mesh->GetIndexBuffer(&buffer)) ? buffer : nullptr;
}

}  // namespace

void TMeshGeometry::AppendPlaced(const TMeshGeometry& other, const D3DXMATRIX& transform)
{
    const auto offset = static_cast<DWORD>(Points.size());
    for (const D3DXVECTOR3& p : other.Points) {
        D3DXVECTOR3 placed;
        D3DXVec3TransformCoord(&placed, &p, &transform);
        Points.push_back(placed);
    }
    for (const auto& f : other.Faces)
        Faces.push_back({f[0] + offset, f[1] + offset, f[2] + offset});
}

HRESULT AppendMeshGeometry(ID3DXMesh* mesh, const D3DXMATRIX& world, TMeshGeometry& geometry, bool withFaces)
{
    if (!mesh)
        return D3DERR_INVALIDCALL;
    // The buffers themselves, not LockVertexBuffer: on a mesh in device
    // memory that would bring back a system copy for good.
    TReadLock vertices(VertexBufferOf(mesh));
    TReadLock indices(withFaces ? IndexBufferOf(mesh) : nullptr);
    if (FAILED(vertices.Result()))
        return vertices.Result();
    if (withFaces && FAILED(indices.Result()))
        return indices.Result();

    const auto offset = static_cast<DWORD>(geometry.Points.size());
    const DWORD count = mesh->GetNumVertices();
    const DWORD stride = D3DXGetFVFVertexSize(mesh->GetFVF());
    for (DWORD i = 0; i < count; ++i) {
        D3DXVECTOR3 placed;
        D3DXVec3TransformCoord(&placed, reinterpret_cast<const D3DXVECTOR3*>(vertices.Bytes() + i * stride), &world);
        geometry.Points.push_back(placed);
    }
    if (!withFaces)
        return D3D_OK;
    const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    const unsigned char* bytes = indices.Bytes();
    auto index = [&](std::size_t n) -> DWORD {
        return wide ? reinterpret_cast<const std::uint32_t*>(bytes)[n] : reinterpret_cast<const std::uint16_t*>(bytes)[n];
    };
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
        const DWORD a = index(3 * f), b = index(3 * f + 1), c = index(3 * f + 2);
        // A face pointing past the vertices would read beyond them later.
        if (a < count && b < count && c < count)
            geometry.Faces.push_back({a + offset, b + offset, c + offset});
    }
    return D3D_OK;
}

std::vector<TTriangle> ModelTriangles(const TMeshGeometry& geometry)
{
    auto model = [&](DWORD i) {
        const D3DXVECTOR3& p = geometry.Points[i];
        return ModelPointOfMeshVertex(p.x, p.y, p.z);
    };
    std::vector<TTriangle> triangles;
    triangles.reserve(geometry.Faces.size());
    for (const auto& f : geometry.Faces)
        triangles.push_back({model(f[0]), model(f[1]), model(f[2])});
    return triangles;
}
