// D3DXLoadMeshFromXof: a Mesh data object and its children become an
// ID3DXMesh. The data of each object is read through GetData with every
// count, index and size checked against the bytes it has, so a broken file
// fails with D3DXERR_INVALIDDATA rather than reading out of bounds.
#include "d3dx9mesh_impl.h"
#include "xfile_document.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <string>

namespace {

using d3dxmesh::Buffer;
using d3dxmesh::Mesh;

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// D3DDECLTYPE sizes and the usages the loader takes from DeclData.
constexpr std::uint32_t kDeclTypeSize[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
constexpr std::uint32_t kDeclFloat2 = 1;
constexpr std::uint32_t kDeclFloat3 = 2;
constexpr std::uint32_t kDeclColor = 4;
constexpr std::uint32_t kUsageNormal = 3;
constexpr std::uint32_t kUsageTexcoord = 5;
constexpr std::uint32_t kUsageColor = 10;

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Ref& operator=(Ref&& o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref() { SafeRelease(p_); }
    T** Out() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T* Detach()
    {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

private:
    T* p_ = nullptr;
};

// Bounds-checked reading of an object's data.
class Cursor {
public:
    Cursor() = default;
    Cursor(const void* data, std::size_t size)
        : p_(static_cast<const std::uint8_t*>(data)), end_(p_ + (data ? size : 0))
    {
    }
    std::size_t Left() const { return static_cast<std::size_t>(end_ - p_); }
    bool Dword(std::uint32_t& v)
    {
        if (Left() < 4)
            return false;
        std::memcpy(&v, p_, 4);
        p_ += 4;
        return true;
    }
    bool Floats(float* out, std::size_t n)
    {
        if (Left() / 4 < n)
            return false;
        std::memcpy(out, p_, n * 4);
        p_ += n * 4;
        return true;
    }
    // count items of size bytes each, or null when the data is shorter.
    const std::uint8_t* Take(std::uint64_t count, std::size_t size)
    {
        if (size != 0 && count > Left() / size)
            return nullptr;
        const std::uint8_t* at = p_;
        p_ += count * size;
        return at;
    }

private:
    const std::uint8_t* p_ = nullptr;
    const std::uint8_t* end_ = nullptr;
};

Cursor DataOf(IDirectXFileData* object, HRESULT& hr)
{
    DWORD size = 0;
    void* data = nullptr;
    hr = object->GetData(nullptr, &size, &data);
    return SUCCEEDED(hr) ? Cursor(data, size) : Cursor();
}

bool IsType(IDirectXFileData* object, const GUID& type)
{
    const GUID* t = nullptr;
    return SUCCEEDED(object->GetType(&t)) && t && *t == type;
}

float Load(const std::uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

D3DCOLOR ToColor(float r, float g, float b, float a)
{
    const auto channel = [](float v) {
        if (!(v > 0.0f))
            return 0u;
        if (v >= 1.0f)
            return 255u;
        return static_cast<unsigned>(std::lround(v * 255.0f));
    };
    return D3DCOLOR_ARGB(channel(a), channel(r), channel(g), channel(b));
}

struct LoadedMaterial {
    D3DMATERIAL9 material{};
    std::string texture;
    bool hasTexture = false;
    std::string effect;
    bool hasEffect = false;
};

LoadedMaterial DefaultMaterial()
{
    LoadedMaterial m;
    m.material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    return m;
}

HRESULT ReadMaterial(IDirectXFileData* object, LoadedMaterial& out)
{
    HRESULT hr;
    Cursor c = DataOf(object, hr);
    if (FAILED(hr))
        return hr;
    float v[11];
    if (!c.Floats(v, 11))
        return D3DXERR_INVALIDDATA;
    out = LoadedMaterial{};
    out.material.Diffuse = {v[0], v[1], v[2], v[3]};
    out.material.Power = v[4];
    out.material.Specular = {v[5], v[6], v[7], 1.0f};
    out.material.Emissive = {v[8], v[9], v[10], 1.0f};
    for (;;) {
        Ref<IDirectXFileObject> child;
        hr = object->GetNextObject(child.Out());
        if (hr == DXFILEERR_NOMOREOBJECTS)
            break;
        if (FAILED(hr))
            return hr;
        Ref<IDirectXFileData> data;
        if (FAILED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(data.Out()))))
            continue;
        if (IsType(data.get(), TID_D3DRMTextureFilename) && !out.hasTexture) {
            if (const char* name = xfile::StringMember(data.get(), 0)) {
                out.texture = name;
                out.hasTexture = true;
            }
        } else if (IsType(data.get(), DXFILEOBJ_EffectInstance) && !out.hasEffect) {
            if (const char* name = xfile::StringMember(data.get(), 0)) {
                out.effect = name;
                out.hasEffect = true;
            }
        }
    }
    return S_OK;
}

// Materials of a MeshMaterialList: inline Material objects and references
// to Material objects elsewhere in the file, in order.
HRESULT ReadMaterialList(IDirectXFileData* list, std::uint32_t count, std::vector<LoadedMaterial>& out)
{
    out.clear();
    for (;;) {
        Ref<IDirectXFileObject> child;
        HRESULT hr = list->GetNextObject(child.Out());
        if (hr == DXFILEERR_NOMOREOBJECTS)
            break;
        if (FAILED(hr))
            return hr;
        Ref<IDirectXFileData> data;
        if (FAILED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(data.Out())))) {
            Ref<IDirectXFileDataReference> reference;
            if (FAILED(child->QueryInterface(IID_IDirectXFileDataReference, reinterpret_cast<void**>(reference.Out()))))
                continue;
            hr = reference->Resolve(data.Out());
            if (FAILED(hr))
                return hr;
        }
        if (!IsType(data.get(), TID_D3DRMMaterial))
            continue;
        if (out.size() >= count)
            break;
        LoadedMaterial m;
        hr = ReadMaterial(data.get(), m);
        if (FAILED(hr))
            return hr;
        out.push_back(std::move(m));
    }
    // A list that names fewer materials than it counts gets the default for the rest.
    while (out.size() < count)
        out.push_back(DefaultMaterial());
    return S_OK;
}

// Per-vertex components of a DeclData object, as offsets into its vertex
// records (or none).
struct Declaration {
    const std::uint8_t* data = nullptr;
    std::uint32_t stride = 0;
    int normal = -1;
    int texcoord = -1;
    int color = -1;
};

HRESULT ReadDeclaration(IDirectXFileData* object, std::uint32_t vertexCount, Declaration& decl)
{
    HRESULT hr;
    Cursor c = DataOf(object, hr);
    if (FAILED(hr))
        return hr;
    std::uint32_t elements = 0;
    if (!c.Dword(elements))
        return D3DXERR_INVALIDDATA;
    const std::uint8_t* records = c.Take(elements, 16);
    if (!records)
        return D3DXERR_INVALIDDATA;
    std::uint32_t offset = 0;
    for (std::uint32_t i = 0; i < elements; ++i) {
        std::uint32_t e[4];
        std::memcpy(e, records + i * 16, 16);
        const std::uint32_t type = e[0], usage = e[2], usageIndex = e[3];
        if (type >= std::size(kDeclTypeSize))
            return D3DXERR_INVALIDDATA;
        if (usageIndex == 0) {
            if (usage == kUsageNormal && type == kDeclFloat3)
                decl.normal = static_cast<int>(offset);
            else if (usage == kUsageTexcoord && type == kDeclFloat2)
                decl.texcoord = static_cast<int>(offset);
            else if (usage == kUsageColor && type == kDeclColor)
                decl.color = static_cast<int>(offset);
        }
        offset += kDeclTypeSize[type];
    }
    decl.stride = offset;
    std::uint32_t dwords = 0;
    if (!c.Dword(dwords))
        return D3DXERR_INVALIDDATA;
    decl.data = c.Take(dwords, 4);
    if (!decl.data || static_cast<std::uint64_t>(dwords) * 4 < static_cast<std::uint64_t>(decl.stride) * vertexCount)
        return D3DXERR_INVALIDDATA;
    return S_OK;
}

HRESULT MaterialBuffer(const std::vector<LoadedMaterial>& materials, ID3DXBuffer** out)
{
    std::size_t size = materials.size() * sizeof(D3DXMATERIAL);
    for (const LoadedMaterial& m : materials)
        if (m.hasTexture)
            size += m.texture.size() + 1;
    Buffer* b = nullptr;
    const HRESULT hr = d3dxmesh::MakeBuffer(size, &b);
    if (FAILED(hr))
        return hr;
    auto* records = reinterpret_cast<D3DXMATERIAL*>(b->Bytes());
    char* names = reinterpret_cast<char*>(b->Bytes() + materials.size() * sizeof(D3DXMATERIAL));
    for (std::size_t i = 0; i < materials.size(); ++i) {
        records[i].MatD3D = materials[i].material;
        records[i].pTextureFilename = nullptr;
        if (materials[i].hasTexture) {
            std::memcpy(names, materials[i].texture.c_str(), materials[i].texture.size() + 1);
            records[i].pTextureFilename = names;
            names += materials[i].texture.size() + 1;
        }
    }
    *out = b;
    return S_OK;
}

HRESULT EffectBuffer(const std::vector<LoadedMaterial>& materials, ID3DXBuffer** out)
{
    std::size_t size = materials.size() * sizeof(D3DXEFFECTINSTANCE);
    for (const LoadedMaterial& m : materials)
        if (m.hasEffect)
            size += m.effect.size() + 1;
    Buffer* b = nullptr;
    const HRESULT hr = d3dxmesh::MakeBuffer(size, &b);
    if (FAILED(hr))
        return hr;
    auto* records = reinterpret_cast<D3DXEFFECTINSTANCE*>(b->Bytes());
    char* names = reinterpret_cast<char*>(b->Bytes() + materials.size() * sizeof(D3DXEFFECTINSTANCE));
    for (std::size_t i = 0; i < materials.size(); ++i) {
        records[i] = D3DXEFFECTINSTANCE{nullptr, 0, nullptr};
        if (materials[i].hasEffect) {
            std::memcpy(names, materials[i].effect.c_str(), materials[i].effect.size() + 1);
            records[i].pEffectFilename = names;
            names += materials[i].effect.size() + 1;
        }
    }
    *out = b;
    return S_OK;
}

// Three neighbours per triangle across its edges (v0 v1, v1 v2, v2 v0),
// with corners compared by their point representative. Edges are grouped by
// their lower point, so each pairing looks at a handful of edges only; an
// edge pairs with one running the other way when there is one (consistent
// winding), else with one running the same way.
void Adjacency(const std::vector<std::uint32_t>& reps, std::uint32_t repCount, DWORD* adjacency)
{
    const std::size_t edgeCount = reps.size();
    const auto from = [&](std::size_t e) { return reps[e]; };
    const auto to = [&](std::size_t e) { return reps[e - e % 3 + (e % 3 + 1) % 3]; };
    std::vector<std::uint32_t> start(static_cast<std::size_t>(repCount) + 1, 0);
    for (std::size_t e = 0; e < edgeCount; ++e)
        if (from(e) != to(e))
            ++start[std::min(from(e), to(e)) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    std::vector<std::uint32_t> edges(start.back());
    for (std::size_t e = 0; e < edgeCount; ++e)
        if (from(e) != to(e))
            edges[fill[std::min(from(e), to(e))]++] = static_cast<std::uint32_t>(e);

    std::fill(adjacency, adjacency + edgeCount, D3DX_UNUSED32);
    for (std::uint32_t low = 0; low < repCount; ++low) {
        const std::uint32_t* group = edges.data() + start[low];
        const std::size_t n = start[low + 1] - start[low];
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t e = group[i];
            if (adjacency[e] != D3DX_UNUSED32)
                continue;
            const std::uint32_t high = std::max(from(e), to(e));
            std::size_t sameWay = n;
            for (std::size_t j = i + 1; j < n; ++j) {
                const std::uint32_t f = group[j];
                if (adjacency[f] != D3DX_UNUSED32 || f / 3 == e / 3 || std::max(from(f), to(f)) != high)
                    continue;
                if (from(f) == to(e)) {
                    sameWay = j;
                    break;
                }
                if (sameWay == n)
                    sameWay = j;
            }
            if (sameWay < n) {
                const std::uint32_t f = group[sameWay];
                adjacency[e] = f / 3;
                adjacency[f] = e / 3;
            }
        }
    }
}

HRESULT LoadMesh(IDirectXFileData* object, DWORD options, IDirect3DDevice9* device, ID3DXBuffer** adjacencyOut,
                 ID3DXBuffer** materialsOut, ID3DXBuffer** effectsOut, DWORD* numMaterialsOut, ID3DXMesh** meshOut)
{
    if (!IsType(object, TID_D3DRMMesh))
        return D3DXERR_INVALIDDATA;
    HRESULT hr;
    Cursor c = DataOf(object, hr);
    if (FAILED(hr))
        return hr;

    // Positions and faces.
    std::uint32_t positionCount = 0, faceCount = 0;
    if (!c.Dword(positionCount))
        return D3DXERR_INVALIDDATA;
    const std::uint8_t* positions = c.Take(positionCount, 12);
    if (!positions || !c.Dword(faceCount))
        return D3DXERR_INVALIDDATA;
    Cursor faces = c;
    std::uint64_t triangleCount = 0;
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        std::uint32_t n = 0;
        if (!c.Dword(n))
            return D3DXERR_INVALIDDATA;
        const std::uint8_t* indices = c.Take(n, 4);
        if (!indices)
            return D3DXERR_INVALIDDATA;
        for (std::uint32_t k = 0; k < n; ++k) {
            std::uint32_t i;
            std::memcpy(&i, indices + k * 4, 4);
            if (i >= positionCount)
                return D3DXERR_INVALIDDATA;
        }
        if (n >= 3)
            triangleCount += n - 2;
    }
    if (triangleCount == 0)
        return D3DXERR_LOADEDMESHHASNODATA;
    if (triangleCount > 0x3FFFFFFFu)
        return D3DXERR_INVALIDDATA;

    // The children the mesh is built from; the first of each kind counts.
    Ref<IDirectXFileData> normalsObject, texcoordsObject, colorsObject, materialListObject, declObject,
        duplicatesObject;
    for (;;) {
        Ref<IDirectXFileObject> child;
        hr = object->GetNextObject(child.Out());
        if (hr == DXFILEERR_NOMOREOBJECTS)
            break;
        if (FAILED(hr))
            return hr;
        Ref<IDirectXFileData> data;
        if (FAILED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(data.Out()))))
            continue;
        const GUID* type = nullptr;
        if (FAILED(data->GetType(&type)) || !type)
            continue;
        Ref<IDirectXFileData>* slot = nullptr;
        if (*type == TID_D3DRMMeshNormals)
            slot = &normalsObject;
        else if (*type == TID_D3DRMMeshTextureCoords)
            slot = &texcoordsObject;
        else if (*type == TID_D3DRMMeshVertexColors)
            slot = &colorsObject;
        else if (*type == TID_D3DRMMeshMaterialList)
            slot = &materialListObject;
        else if (*type == DXFILEOBJ_DeclData)
            slot = &declObject;
        else if (*type == DXFILEOBJ_VertexDuplicationIndices)
            slot = &duplicatesObject;
        if (slot && !*slot)
            *slot = std::move(data);
    }

    // Normals with their own face indices.
    const std::uint8_t* normals = nullptr;
    std::uint32_t normalCount = 0;
    Cursor normalFaces;
    if (normalsObject) {
        Cursor n = DataOf(normalsObject.get(), hr);
        if (FAILED(hr))
            return hr;
        std::uint32_t normalFaceCount = 0;
        if (!n.Dword(normalCount) || !(normals = n.Take(normalCount, 12)) || !n.Dword(normalFaceCount) ||
            normalFaceCount != faceCount)
            return D3DXERR_INVALIDDATA;
        normalFaces = n;
    }

    const std::uint8_t* texcoords = nullptr;
    if (texcoordsObject) {
        Cursor t = DataOf(texcoordsObject.get(), hr);
        if (FAILED(hr))
            return hr;
        std::uint32_t n = 0;
        if (!t.Dword(n) || n < positionCount || !(texcoords = t.Take(n, 8)))
            return D3DXERR_INVALIDDATA;
    }

    std::vector<D3DCOLOR> colors;
    if (colorsObject) {
        Cursor t = DataOf(colorsObject.get(), hr);
        if (FAILED(hr))
            return hr;
        std::uint32_t n = 0;
        const std::uint8_t* entries = nullptr;
        if (!t.Dword(n) || !(entries = t.Take(n, 20)))
            return D3DXERR_INVALIDDATA;
        colors.assign(positionCount, 0xFFFFFFFFu);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* e = entries + static_cast<std::size_t>(i) * 20;
            std::uint32_t index;
            std::memcpy(&index, e, 4);
            if (index >= positionCount)
                return D3DXERR_INVALIDDATA;
            colors[index] = ToColor(Load(e + 4), Load(e + 8), Load(e + 12), Load(e + 16));
        }
    }

    Declaration decl;
    if (declObject) {
        hr = ReadDeclaration(declObject.get(), positionCount, decl);
        if (FAILED(hr))
            return hr;
    }

    // Point representatives for the adjacency: duplicates of one original
    // vertex count as one point.
    std::vector<std::uint32_t> pointRep(positionCount);
    std::iota(pointRep.begin(), pointRep.end(), 0u);
    if (duplicatesObject) {
        Cursor d = DataOf(duplicatesObject.get(), hr);
        std::uint32_t n = 0, original = 0;
        const std::uint8_t* indices = nullptr;
        if (SUCCEEDED(hr) && d.Dword(n) && d.Dword(original) && n == positionCount && (indices = d.Take(n, 4))) {
            std::vector<std::uint32_t> reps(n);
            std::memcpy(reps.data(), indices, static_cast<std::size_t>(n) * 4);
            if (std::all_of(reps.begin(), reps.end(), [&](std::uint32_t r) { return r < positionCount; }))
                pointRep.swap(reps);
        }
    }

    // Materials and the attribute of each face.
    std::vector<LoadedMaterial> materials;
    std::uint32_t faceIndexCount = 0;
    const std::uint8_t* faceIndices = nullptr;
    if (materialListObject) {
        Cursor m = DataOf(materialListObject.get(), hr);
        if (FAILED(hr))
            return hr;
        std::uint32_t materialCount = 0;
        if (!m.Dword(materialCount) || !m.Dword(faceIndexCount) || !(faceIndices = m.Take(faceIndexCount, 4)))
            return D3DXERR_INVALIDDATA;
        if (materialCount > 0) {
            // Each material needs a record in the file, which bounds the count.
            if (materialCount > 0x100000u)
                return D3DXERR_INVALIDDATA;
            hr = ReadMaterialList(materialListObject.get(), materialCount, materials);
            if (FAILED(hr))
                return hr;
        } else {
            faceIndexCount = 0;
        }
    }
    if (materials.empty())
        materials.push_back(DefaultMaterial());
    const auto attributeOf = [&](std::uint32_t f) -> std::uint32_t {
        if (faceIndexCount == 0)
            return 0;
        // Exporters that write fewer indices than faces mean the last one for the rest.
        const std::uint32_t k = std::min(f, faceIndexCount - 1);
        std::uint32_t a;
        std::memcpy(&a, faceIndices + static_cast<std::size_t>(k) * 4, 4);
        return a;
    };

    // Vertices: one per position, and one more for each further normal a
    // position is used with.
    std::vector<std::uint32_t> normalOf;       // per vertex, kNone before the first use
    std::vector<std::uint32_t> nextVariant;    // next vertex of the same position
    std::vector<std::uint32_t> extraPosition;  // position of each vertex past positionCount
    if (normals) {
        normalOf.assign(positionCount, kNone);
        nextVariant.assign(positionCount, kNone);
    }
    const auto vertexFor = [&](std::uint32_t p, std::uint32_t n) -> std::uint32_t {
        if (normalOf[p] == kNone) {
            normalOf[p] = n;
            return p;
        }
        std::uint32_t v = p;
        for (;;) {
            if (normalOf[v] == n)
                return v;
            if (nextVariant[v] == kNone) {
                const auto w = static_cast<std::uint32_t>(normalOf.size());
                normalOf.push_back(n);
                nextVariant.push_back(kNone);
                extraPosition.push_back(p);
                nextVariant[v] = w;
                return w;
            }
            v = nextVariant[v];
        }
    };

    std::vector<std::uint32_t> tris;
    std::vector<DWORD> attributes;
    tris.reserve(static_cast<std::size_t>(triangleCount) * 3);
    attributes.reserve(static_cast<std::size_t>(triangleCount));
    std::vector<std::uint32_t> corner;
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        std::uint32_t n = 0;
        faces.Dword(n);
        const std::uint8_t* indices = faces.Take(n, 4);
        corner.resize(n);
        std::memcpy(corner.data(), indices, static_cast<std::size_t>(n) * 4);
        if (normals) {
            std::uint32_t m = 0;
            const std::uint8_t* normalIndices = nullptr;
            if (!normalFaces.Dword(m) || m != n || !(normalIndices = normalFaces.Take(m, 4)))
                return D3DXERR_INVALIDDATA;
            for (std::uint32_t k = 0; k < n; ++k) {
                std::uint32_t ni;
                std::memcpy(&ni, normalIndices + k * 4, 4);
                if (ni >= normalCount)
                    return D3DXERR_INVALIDDATA;
                corner[k] = vertexFor(corner[k], ni);
            }
        }
        if (n < 3)
            continue;
        const std::uint32_t attribute = attributeOf(f);
        if (attribute >= materials.size())
            return D3DXERR_INVALIDDATA;
        for (std::uint32_t k = 1; k + 1 < n; ++k) {
            tris.push_back(corner[0]);
            tris.push_back(corner[k]);
            tris.push_back(corner[k + 1]);
            attributes.push_back(attribute);
        }
    }
    const std::uint64_t vertexCount = positionCount + extraPosition.size();
    if (vertexCount > 0xFFFFFFFFu)
        return D3DXERR_INVALIDDATA;
    const auto positionOf = [&](std::uint32_t v) { return v < positionCount ? v : extraPosition[v - positionCount]; };

    // The mesh.
    const bool hasNormals = normals || decl.normal >= 0;
    const bool hasColors = colorsObject || decl.color >= 0;
    const bool hasTexcoords = texcoords || decl.texcoord >= 0;
    DWORD fvf = D3DFVF_XYZ;
    if (hasNormals)
        fvf |= D3DFVF_NORMAL;
    if (hasColors)
        fvf |= D3DFVF_DIFFUSE;
    if (hasTexcoords)
        fvf |= D3DFVF_TEX1;
    DWORD meshOptions = options;
    if (vertexCount > 0xFFFFu)
        meshOptions |= D3DXMESH_32BIT;
    Mesh* created = nullptr;
    hr = Mesh::Create(static_cast<DWORD>(triangleCount), static_cast<DWORD>(vertexCount), meshOptions, fvf, device,
                      &created);
    if (FAILED(hr))
        return hr;
    Ref<Mesh> mesh;
    *mesh.Out() = created;

    const DWORD stride = mesh->GetNumBytesPerVertex();
    std::uint8_t* out = mesh->Vertices();
    static constexpr float kZero[3] = {0, 0, 0};
    for (std::uint32_t v = 0; v < vertexCount; ++v, out += stride) {
        const std::uint32_t p = positionOf(v);
        std::uint8_t* at = out;
        std::memcpy(at, positions + static_cast<std::size_t>(p) * 12, 12);
        at += 12;
        if (hasNormals) {
            if (normals)
                std::memcpy(at, normalOf[v] == kNone ? reinterpret_cast<const std::uint8_t*>(kZero)
                                                     : normals + static_cast<std::size_t>(normalOf[v]) * 12,
                            12);
            else
                std::memcpy(at, decl.data + static_cast<std::size_t>(p) * decl.stride + decl.normal, 12);
            at += 12;
        }
        if (hasColors) {
            if (colorsObject)
                std::memcpy(at, &colors[p], 4);
            else
                std::memcpy(at, decl.data + static_cast<std::size_t>(p) * decl.stride + decl.color, 4);
            at += 4;
        }
        if (hasTexcoords) {
            if (texcoords)
                std::memcpy(at, texcoords + static_cast<std::size_t>(p) * 8, 8);
            else
                std::memcpy(at, decl.data + static_cast<std::size_t>(p) * decl.stride + decl.texcoord, 8);
        }
    }
    mesh->SetIndices(tris);
    mesh->Attributes() = std::move(attributes);
    hr = mesh->Upload();
    if (FAILED(hr))
        return hr;

    if (adjacencyOut) {
        // The indices are in the mesh now: tris turns into point representatives.
        std::vector<std::uint32_t>& reps = tris;
        for (std::uint32_t& v : reps)
            v = pointRep[positionOf(v)];
        Buffer* b = nullptr;
        hr = d3dxmesh::MakeBuffer(reps.size() * sizeof(DWORD), &b);
        if (FAILED(hr))
            return hr;
        *adjacencyOut = b;
        Adjacency(reps, positionCount, reinterpret_cast<DWORD*>(b->Bytes()));
    }
    if (materialsOut) {
        hr = MaterialBuffer(materials, materialsOut);
        if (FAILED(hr))
            return hr;
    }
    if (effectsOut) {
        hr = EffectBuffer(materials, effectsOut);
        if (FAILED(hr))
            return hr;
    }
    if (numMaterialsOut)
        *numMaterialsOut = static_cast<DWORD>(materials.size());
    *meshOut = mesh.Detach();
    return S_OK;
}

}  // namespace

HRESULT D3DXLoadMeshFromXof(IDirectXFileData* xofMesh, DWORD options, IDirect3DDevice9* device,
                            ID3DXBuffer** adjacency, ID3DXBuffer** materials, ID3DXBuffer** effectInstances,
                            DWORD* numMaterials, ID3DXMesh** mesh)
{
    if (!xofMesh || !mesh)
        return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    for (ID3DXBuffer** out : {adjacency, materials, effectInstances})
        if (out)
            *out = nullptr;
    if (numMaterials)
        *numMaterials = 0;
    HRESULT hr;
    try {
        hr = LoadMesh(xofMesh, options, device, adjacency, materials, effectInstances, numMaterials, mesh);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        for (ID3DXBuffer** out : {adjacency, materials, effectInstances})
            if (out)
                SafeRelease(*out);
        if (numMaterials)
            *numMaterials = 0;
        SafeRelease(*mesh);
    }
    return hr;
}
