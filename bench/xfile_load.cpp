#include "xfile_load.h"

#include "d3dx9mesh.h"
#include "dxfile.h"

#include <cstring>

namespace {

// FNV-1a over the bytes, chained.
void Hash(std::uint64_t& h, const void* data, std::size_t n)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
}

LoadedMeshDigest Digest(ID3DXMesh* mesh, ID3DXBuffer* adjacency, ID3DXBuffer* materials, DWORD count,
                        const std::string& name)
{
    LoadedMeshDigest d;
    d.name = name;
    d.vertices = mesh->GetNumVertices();
    d.triangles = mesh->GetNumFaces();
    std::uint64_t h = 0xcbf29ce484222325ull;
    const DWORD fvf = mesh->GetFVF();
    Hash(h, &fvf, sizeof fvf);
    void* p = nullptr;
    if (SUCCEEDED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &p))) {
        Hash(h, p, static_cast<std::size_t>(d.vertices) * mesh->GetNumBytesPerVertex());
        mesh->UnlockVertexBuffer();
    }
    if (SUCCEEDED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &p))) {
        const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
        Hash(h, p, static_cast<std::size_t>(d.triangles) * 3 * (wide ? 4 : 2));
        mesh->UnlockIndexBuffer();
    }
    DWORD* attributes = nullptr;
    if (SUCCEEDED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes))) {
        Hash(h, attributes, static_cast<std::size_t>(d.triangles) * 4);
        mesh->UnlockAttributeBuffer();
    }
    DWORD ranges = 0;
    mesh->GetAttributeTable(nullptr, &ranges);
    std::vector<D3DXATTRIBUTERANGE> table(ranges);
    mesh->GetAttributeTable(table.data(), &ranges);
    Hash(h, table.data(), table.size() * sizeof(D3DXATTRIBUTERANGE));
    if (adjacency)
        Hash(h, adjacency->GetBufferPointer(), adjacency->GetBufferSize());
    const auto* records = materials ? static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer()) : nullptr;
    for (DWORD i = 0; records && i < count; ++i) {
        Hash(h, &records[i].MatD3D, sizeof(D3DMATERIAL9));
        if (records[i].pTextureFilename)
            Hash(h, records[i].pTextureFilename, std::strlen(records[i].pTextureFilename));
    }
    d.hash = h;
    return d;
}

std::string NameOf(IDirectXFileObject* object)
{
    DWORD length = 0;
    if (FAILED(object->GetName(nullptr, &length)) || length == 0)
        return {};
    std::string name(length, '\0');
    if (FAILED(object->GetName(name.data(), &length)))
        return {};
    name.resize(length - 1);
    return name;
}

class Walker {
public:
    Walker(bool adjacency, std::vector<LoadedMeshDigest>* digests, MeshArrays* first = nullptr)
        : adjacency_(adjacency), digests_(digests), first_(first)
    {
    }

    // False where the editor's load would stop.
    bool Read(IDirectXFileData* object)
    {
        const GUID* type = nullptr;
        if (FAILED(object->GetType(&type)) || !type)
            return false;
        if (*type == TID_D3DRMMesh)
            return ReadMesh(object);
        if (*type != TID_D3DRMFrame)
            return true;
        for (;;) {
            Ref<IDirectXFileObject> child;
            const HRESULT hr = object->GetNextObject(child.Out());
            if (hr == DXFILEERR_NOMOREOBJECTS)
                return true;
            Ref<IDirectXFileData> data;
            if (FAILED(hr) || FAILED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(data.Out()))) ||
                !Read(data.get()))
                return false;
        }
    }

    long triangles = 0;

private:
    bool ReadMesh(IDirectXFileData* object)
    {
        Ref<ID3DXBuffer> adjacency, materials, effects;
        Ref<ID3DXMesh> mesh;
        DWORD count = 0;
        if (FAILED(D3DXLoadMeshFromXof(object, D3DXMESH_SYSTEMMEM, nullptr, adjacency_ ? adjacency.Out() : nullptr,
                                       materials.Out(), effects.Out(), &count, mesh.Out())))
            return false;
        DirectXFileReleaseData(object);
        const DWORD* adjacencyData = adjacency.get() ? static_cast<const DWORD*>(adjacency->GetBufferPointer()) : nullptr;
        if (FAILED(mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                                         adjacencyData, nullptr, nullptr, nullptr)))
            return false;
        triangles += mesh->GetNumFaces();
        if (first_ && first_->indices.empty())
            Keep(mesh.get(), *first_);
        if (digests_)
            digests_->push_back(Digest(mesh.get(), adjacency.get(), materials.get(), count, NameOf(object)));
        return true;
    }

    static void Keep(ID3DXMesh* mesh, MeshArrays& out)
    {
        out.stride = mesh->GetNumBytesPerVertex();
        out.hasNormal = (mesh->GetFVF() & D3DFVF_NORMAL) != 0;
        void* p = nullptr;
        if (SUCCEEDED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &p))) {
            const auto* bytes = static_cast<const std::uint8_t*>(p);
            out.vertices.assign(bytes, bytes + std::size_t{mesh->GetNumVertices()} * out.stride);
            mesh->UnlockVertexBuffer();
        }
        if (SUCCEEDED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &p))) {
            const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
            out.indices.resize(std::size_t{mesh->GetNumFaces()} * 3);
            for (std::size_t i = 0; i < out.indices.size(); ++i) {
                if (wide) {
                    std::memcpy(&out.indices[i], static_cast<const std::uint8_t*>(p) + i * 4, 4);
                } else {
                    std::uint16_t w;
                    std::memcpy(&w, static_cast<const std::uint8_t*>(p) + i * 2, 2);
                    out.indices[i] = w;
                }
            }
            mesh->UnlockIndexBuffer();
        }
    }

    bool adjacency_;
    std::vector<LoadedMeshDigest>* digests_;
    MeshArrays* first_;
};

}  // namespace

namespace {

long Walk(const std::string& path, Walker& walker)
{
    Ref<IDirectXFile> file;
    Ref<IDirectXFileEnumObject> objects;
    if (FAILED(DirectXFileCreate(file.Out())) ||
        FAILED(file->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES)) ||
        FAILED(file->CreateEnumObject(const_cast<char*>(path.c_str()), DXFILELOAD_FROMFILE, objects.Out())))
        return -1;
    for (;;) {
        Ref<IDirectXFileData> top;
        if (FAILED(objects->GetNextDataObject(top.Out())) || !walker.Read(top.get()))
            break;
    }
    return walker.triangles;
}

}  // namespace

long LoadLikeEditor(const std::string& path, bool adjacency, std::vector<LoadedMeshDigest>* digests)
{
    Walker walker(adjacency, digests);
    return Walk(path, walker);
}

bool LoadFirstMesh(const std::string& path, MeshArrays& out)
{
    out = {};
    Walker walker(false, nullptr, &out);
    Walk(path, walker);
    return !out.indices.empty();
}
