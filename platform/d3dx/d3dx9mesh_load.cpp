// D3DXLoadMeshFromXof: a Mesh data object and its children become an
// ID3DXMesh. The data of each object is read through GetData with every
// count, index and size checked against the bytes it has, so a broken file
// fails with D3DXERR_INVALIDDATA rather than reading out of bounds.
#include "d3dx9mesh_impl.h"
#include "work_threads.h"
#include "xfile_document.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <type_traits>
#include <unordered_map>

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

// Bounds-checked reading of an object's data, which may lie in several
// pieces (arrays read in place from the file between values of its own).
class Cursor {
public:
    using Piece = std::span<const std::uint8_t>;

    Cursor() = default;
    explicit Cursor(std::vector<Piece> pieces) : state_(std::make_shared<State>())
    {
        state_->pieces = std::move(pieces);
        for (const Piece& piece : state_->pieces)
            left_ += piece.size();
        Enter(0);
    }
    std::size_t Left() const { return left_; }
    // Where the next byte lies (null at the end).
    const std::uint8_t* Position() const { return p_; }
    // The bytes from the next one on that lie together with it.
    std::size_t Contiguous() const { return static_cast<std::size_t>(end_ - p_); }
    bool Dword(std::uint32_t& v)
    {
        const std::uint8_t* p = Take(1, 4);
        if (!p)
            return false;
        std::memcpy(&v, p, 4);
        return true;
    }
    bool Floats(float* out, std::size_t n)
    {
        const std::uint8_t* p = Take(n, 4);
        if (!p)
            return false;
        std::memcpy(out, p, n * 4);
        return true;
    }
    // count items of size bytes each, or null when the data is shorter. Items
    // that straddle two pieces are copied into one, kept as long as the cursor.
    const std::uint8_t* Take(std::uint64_t count, std::size_t size)
    {
        if (size != 0 && count > left_ / size)
            return nullptr;
        const std::size_t n = static_cast<std::size_t>(count) * size;
        if (n == 0)
            return p_ ? p_ : reinterpret_cast<const std::uint8_t*>(this);
        left_ -= n;
        if (n <= static_cast<std::size_t>(end_ - p_)) {
            const std::uint8_t* at = p_;
            Advance(n);
            return at;
        }
        auto& joined = state_->joined.emplace_back(n);
        std::size_t got = 0;
        while (got < n) {
            const std::size_t step = std::min(n - got, static_cast<std::size_t>(end_ - p_));
            std::memcpy(joined.data() + got, p_, step);
            got += step;
            Advance(step);
        }
        return joined.data();
    }

private:
    struct State {
        std::vector<Piece> pieces;
        std::vector<std::vector<std::uint8_t>> joined;
    };

    void Enter(std::size_t piece)
    {
        piece_ = piece;
        while (piece_ < state_->pieces.size() && state_->pieces[piece_].empty())
            ++piece_;
        if (piece_ < state_->pieces.size()) {
            p_ = state_->pieces[piece_].data();
            end_ = p_ + state_->pieces[piece_].size();
        } else {
            p_ = end_ = nullptr;
        }
    }
    void Advance(std::size_t n)
    {
        p_ += n;
        if (p_ == end_)
            Enter(piece_ + 1);
    }

    std::shared_ptr<State> state_;
    std::size_t piece_ = 0;
    const std::uint8_t* p_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    std::size_t left_ = 0;
};

// Our file services hand over the data as it lies; others as one copy.
Cursor DataOf(IDirectXFileData* object, HRESULT& hr)
{
    std::vector<Cursor::Piece> pieces;
    if (xfile::DataPieces(object, pieces)) {
        hr = S_OK;
        return Cursor(std::move(pieces));
    }
    DWORD size = 0;
    void* data = nullptr;
    hr = object->GetData(nullptr, &size, &data);
    if (FAILED(hr) || !data)
        return Cursor();
    return Cursor({Cursor::Piece(static_cast<const std::uint8_t*>(data), size)});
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

// One buffer of records, one per material, followed by the names they point to.
template <class Record, class NameOf, class Fill>
HRESULT RecordBuffer(const std::vector<LoadedMaterial>& materials, NameOf nameOf, Fill fill, ID3DXBuffer** out)
{
    std::size_t size = materials.size() * sizeof(Record);
    for (const LoadedMaterial& m : materials)
        if (const std::string* name = nameOf(m))
            size += name->size() + 1;
    Buffer* b = nullptr;
    const HRESULT hr = d3dxmesh::MakeBuffer(size, &b);
    if (FAILED(hr))
        return hr;
    auto* records = reinterpret_cast<Record*>(b->Bytes());
    char* names = reinterpret_cast<char*>(b->Bytes() + materials.size() * sizeof(Record));
    for (std::size_t i = 0; i < materials.size(); ++i) {
        char* text = nullptr;
        if (const std::string* name = nameOf(materials[i])) {
            std::memcpy(names, name->c_str(), name->size() + 1);
            text = names;
            names += name->size() + 1;
        }
        fill(records[i], materials[i], text);
    }
    *out = b;
    return S_OK;
}

HRESULT MaterialBuffer(const std::vector<LoadedMaterial>& materials, ID3DXBuffer** out)
{
    return RecordBuffer<D3DXMATERIAL>(
        materials, [](const LoadedMaterial& m) { return m.hasTexture ? &m.texture : nullptr; },
        [](D3DXMATERIAL& r, const LoadedMaterial& m, char* texture) {
            r.MatD3D = m.material;
            r.pTextureFilename = texture;
        },
        out);
}

HRESULT EffectBuffer(const std::vector<LoadedMaterial>& materials, ID3DXBuffer** out)
{
    return RecordBuffer<D3DXEFFECTINSTANCE>(
        materials, [](const LoadedMaterial& m) { return m.hasEffect ? &m.effect : nullptr; },
        [](D3DXEFFECTINSTANCE& r, const LoadedMaterial&, char* effect) {
            r = D3DXEFFECTINSTANCE{effect, 0, nullptr};
        },
        out);
}

// An edge of the adjacency's working set: one of the edges around a point.
struct AdjacencyEdge {
    std::uint32_t high;  // the other point
    std::uint32_t edge;
    bool upward;  // runs from the lower point to the higher
};

// Pairs the edges of one run, all joining the same two points and in edge
// order, in time linear in the run however long it is (a million triangles
// may share one edge): each edge not yet paired takes the first unpaired
// later edge running the other way, else the first running the same way,
// never one of its own triangle. The unpaired later edges of each direction
// form a list in order; since a triangle has at most one other edge in a
// run, the edge wanted is always the first or the second of a list.
void PairRun(const AdjacencyEdge* run, std::size_t n, std::vector<std::uint32_t>& next, DWORD* adjacency)
{
    constexpr std::uint32_t kEnd = 0xFFFFFFFFu;
    next.resize(n);
    std::uint32_t head[2] = {kEnd, kEnd};
    std::uint32_t* link[2] = {&head[0], &head[1]};
    for (std::size_t i = 0; i < n; ++i) {
        const int d = run[i].upward ? 1 : 0;
        *link[d] = static_cast<std::uint32_t>(i);
        link[d] = &next[i];
    }
    *link[0] = *link[1] = kEnd;
    // Takes the first edge of list d that is not of triangle, or none.
    const auto take = [&](int d, std::uint32_t triangle) -> std::uint32_t {
        std::uint32_t* at = &head[d];
        if (*at != kEnd && run[*at].edge / 3 == triangle)
            at = &next[*at];
        const std::uint32_t j = *at;
        if (j != kEnd)
            *at = next[j];
        return j;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const AdjacencyEdge& e = run[i];
        if (adjacency[e.edge] != D3DX_UNUSED32)
            continue;  // paired with an earlier edge, and out of its list
        const int d = e.upward ? 1 : 0;
        head[d] = next[i];  // every earlier edge has left the lists: i is first of its own
        std::uint32_t j = take(1 - d, e.edge / 3);
        if (j == kEnd)
            j = take(d, e.edge / 3);
        if (j != kEnd) {
            adjacency[e.edge] = run[j].edge / 3;
            adjacency[run[j].edge] = e.edge / 3;
        }
    }
}

// Three neighbours per triangle across its edges (v0 v1, v1 v2, v2 v0),
// with corners compared by their point representative rep(v). An edge pairs
// with one running the other way when there is one (consistent winding),
// else with one running the same way, the earliest edges first. Edges are
// grouped by their lower point, so each pairing looks at a handful of edges.
// scratch is working memory, for the caller to recycle.
template <class Rep>
void Adjacency(const std::uint32_t* indices, std::size_t triangleCount, std::uint32_t repCount, Rep rep,
               xfile::Bytes& scratch, DWORD* adjacency)
{
    const std::size_t edgeCount = triangleCount * 3;
    // start[p] .. start[p + 1]: the edges whose lower point is p, ascending.
    scratch.resize((static_cast<std::size_t>(repCount) + 1 + edgeCount) * sizeof(std::uint32_t));
    auto* start = reinterpret_cast<std::uint32_t*>(scratch.data());
    std::uint32_t* edges = start + repCount + 1;
    std::fill(start, start + repCount + 1, 0u);
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const std::uint32_t r[3] = {rep(indices[t * 3]), rep(indices[t * 3 + 1]), rep(indices[t * 3 + 2])};
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = r[k], b = r[k == 2 ? 0 : k + 1];
            if (a != b)
                ++start[std::min(a, b)];
        }
    }
    std::partial_sum(start, start + repCount + 1, start);
    for (std::size_t t = triangleCount; t-- > 0;) {
        const std::uint32_t r[3] = {rep(indices[t * 3]), rep(indices[t * 3 + 1]), rep(indices[t * 3 + 2])};
        for (int k = 2; k >= 0; --k) {
            const std::uint32_t a = r[k], b = r[k == 2 ? 0 : k + 1];
            if (a != b)
                edges[--start[std::min(a, b)]] = static_cast<std::uint32_t>(t * 3 + k);
        }
    }

    std::fill(adjacency, adjacency + edgeCount, D3DX_UNUSED32);
    using Edge = AdjacencyEdge;
    std::vector<Edge> group;
    std::vector<std::uint32_t> next;
    for (std::uint32_t low = 0; low < repCount; ++low) {
        const std::size_t n = start[low + 1] - start[low];
        if (n < 2)
            continue;
        group.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t e = edges[start[low] + i];
            const std::uint32_t a = rep(indices[e]), b = rep(indices[e % 3 == 2 ? e - 2 : e + 1]);
            group[i] = {a == low ? b : a, e, a == low};
        }
        // Pairs edge i with the first unpaired edge after it joining the same
        // points, preferring one running the other way.
        const auto pair = [&](std::size_t i) {
            const std::size_t end = n;
            const Edge& e = group[i];
            if (adjacency[e.edge] != D3DX_UNUSED32)
                return;
            std::size_t match = end;
            for (std::size_t j = i + 1; j < end; ++j) {
                const Edge& f = group[j];
                if (f.high != e.high || adjacency[f.edge] != D3DX_UNUSED32 || f.edge / 3 == e.edge / 3)
                    continue;
                if (f.upward != e.upward) {
                    match = j;
                    break;
                }
                if (match == end)
                    match = j;
            }
            if (match < end) {
                const std::uint32_t f = group[match].edge;
                adjacency[e.edge] = f / 3;
                adjacency[f] = e.edge / 3;
            }
        };
        if (n <= 8) {
            // A handful of edges: each looks at those after it.
            for (std::size_t i = 0; i + 1 < n; ++i)
                pair(i);
            continue;
        }
        // Many (a point shared by many faces): sorted by the higher point,
        // stably, each edge looks at those of its run only.
        std::stable_sort(group.begin(), group.end(), [](const Edge& x, const Edge& y) { return x.high < y.high; });
        for (std::size_t r = 0; r < n;) {
            std::size_t runEnd = r + 1;
            while (runEnd < n && group[runEnd].high == group[r].high)
                ++runEnd;
            PairRun(group.data() + r, runEnd - r, next, adjacency);
            r = runEnd;
        }
    }
}

// Where a run of faces starts: its first face, the bytes of faces before it
// and the triangles they make.
struct FaceRun {
    std::uint32_t face;
    std::size_t offset;
    std::uint64_t triangles;
};

// The Mesh object's own data: positions, then faces of any number of
// corners, each corner checked against the positions.
struct MeshFaces {
    const std::uint8_t* positions = nullptr;
    std::uint32_t positionCount = 0;
    std::uint32_t faceCount = 0;
    Cursor faces;                     // at the first face
    std::uint64_t triangleCount = 0;  // of the faces split into fans
    const std::uint8_t* facesEnd = nullptr;  // just past the last face, where it lies
    std::size_t facesBytes = 0;
    std::vector<FaceRun> runs;  // for a mesh large enough to build on several threads
};

HRESULT ReadPositionsAndFaces(IDirectXFileData* object, MeshFaces& out)
{
    HRESULT hr;
    Cursor c = DataOf(object, hr);
    if (FAILED(hr))
        return hr;
    if (!c.Dword(out.positionCount))
        return D3DXERR_INVALIDDATA;
    out.positions = c.Take(out.positionCount, 12);
    if (!out.positions || !c.Dword(out.faceCount))
        return D3DXERR_INVALIDDATA;
    out.faces = c;
    const d3dxmesh::ParallelBuildLimits limits = d3dxmesh::BuildLimits();
    const std::size_t runFaces = out.faceCount >= limits.leastFaces ? std::max<std::size_t>(limits.blockFaces, 1) : 0;
    const std::size_t facesLeft = c.Left();
    // Faces lying together in memory (the usual case) are read where they
    // lie; the cursor's bookkeeping per face would cost more than the checks.
    const std::uint8_t* const together = c.Contiguous() == facesLeft ? c.Position() : nullptr;
    std::size_t at = 0;  // into together
    for (std::uint32_t f = 0; f < out.faceCount; ++f) {
        if (runFaces != 0 && f % runFaces == 0)
            out.runs.push_back({f, together ? at : facesLeft - c.Left(), out.triangleCount});
        std::uint32_t n = 0;
        const std::uint8_t* indices = nullptr;
        if (together) {
            if (facesLeft - at < 4)
                return D3DXERR_INVALIDDATA;
            std::memcpy(&n, together + at, 4);
            if (n > (facesLeft - at - 4) / 4)
                return D3DXERR_INVALIDDATA;
            indices = together + at + 4;
            at += 4 + std::size_t{n} * 4;
        } else if (!c.Dword(n) || !(indices = c.Take(n, 4))) {
            return D3DXERR_INVALIDDATA;
        }
        for (std::uint32_t k = 0; k < n; ++k) {
            std::uint32_t i;
            std::memcpy(&i, indices + k * 4, 4);
            if (i >= out.positionCount)
                return D3DXERR_INVALIDDATA;
        }
        if (n >= 3)
            out.triangleCount += n - 2;
        out.facesEnd = indices + std::size_t{n} * 4;
    }
    out.facesBytes = together ? at : facesLeft - c.Left();
    if (out.triangleCount == 0)
        return D3DXERR_LOADEDMESHHASNODATA;
    if (out.triangleCount > 0x3FFFFFFFu)
        return D3DXERR_INVALIDDATA;
    return S_OK;
}

// The children the mesh is built from; the first of each kind counts.
struct MeshChildren {
    Ref<IDirectXFileData> normals, texcoords, colors, materialList, decl, duplicates;
};

HRESULT GatherChildren(IDirectXFileData* object, MeshChildren& out)
{
    static const struct {
        const GUID* type;
        Ref<IDirectXFileData> MeshChildren::*slot;
    } kKinds[] = {
        {&TID_D3DRMMeshNormals, &MeshChildren::normals},
        {&TID_D3DRMMeshTextureCoords, &MeshChildren::texcoords},
        {&TID_D3DRMMeshVertexColors, &MeshChildren::colors},
        {&TID_D3DRMMeshMaterialList, &MeshChildren::materialList},
        {&DXFILEOBJ_DeclData, &MeshChildren::decl},
        {&DXFILEOBJ_VertexDuplicationIndices, &MeshChildren::duplicates},
    };
    for (;;) {
        Ref<IDirectXFileObject> child;
        const HRESULT hr = object->GetNextObject(child.Out());
        if (hr == DXFILEERR_NOMOREOBJECTS)
            return S_OK;
        if (FAILED(hr))
            return hr;
        Ref<IDirectXFileData> data;
        if (FAILED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(data.Out()))))
            continue;
        const GUID* type = nullptr;
        if (FAILED(data->GetType(&type)) || !type)
            continue;
        for (const auto& kind : kKinds) {
            if (*type != *kind.type)
                continue;
            Ref<IDirectXFileData>& slot = out.*kind.slot;
            if (!slot)
                slot = std::move(data);
            break;
        }
    }
}

// Where the components of each vertex come from: children of their own
// (MeshNormals, MeshTextureCoords, MeshVertexColors) or the DeclData records.
struct VertexSources {
    const std::uint8_t* normals = nullptr;
    std::uint32_t normalCount = 0;
    Cursor normalFaces;  // the normals' own face indices, at the first face
    const std::uint8_t* normalFacesBegin = nullptr;
    std::size_t normalFacesContiguous = 0;  // bytes lying together from there
    const std::uint8_t* texcoords = nullptr;
    bool hasColorList = false;
    std::vector<D3DCOLOR> colors;  // per position, from the colour list
    Declaration decl;
};

HRESULT ReadNormals(IDirectXFileData* object, std::uint32_t faceCount, VertexSources& out)
{
    HRESULT hr;
    Cursor n = DataOf(object, hr);
    if (FAILED(hr))
        return hr;
    std::uint32_t normalFaceCount = 0;
    if (!n.Dword(out.normalCount) || !(out.normals = n.Take(out.normalCount, 12)) || !n.Dword(normalFaceCount) ||
        normalFaceCount != faceCount)
        return D3DXERR_INVALIDDATA;
    out.normalFaces = n;
    out.normalFacesBegin = n.Position();
    out.normalFacesContiguous = n.Contiguous();
    return S_OK;
}

HRESULT ReadTexcoords(IDirectXFileData* object, std::uint32_t positionCount, VertexSources& out)
{
    HRESULT hr;
    Cursor t = DataOf(object, hr);
    if (FAILED(hr))
        return hr;
    std::uint32_t n = 0;
    if (!t.Dword(n) || n < positionCount || !(out.texcoords = t.Take(n, 8)))
        return D3DXERR_INVALIDDATA;
    return S_OK;
}

// Positions the list leaves out are white.
HRESULT ReadColors(IDirectXFileData* object, std::uint32_t positionCount, VertexSources& out)
{
    HRESULT hr;
    Cursor t = DataOf(object, hr);
    if (FAILED(hr))
        return hr;
    std::uint32_t n = 0;
    const std::uint8_t* entries = nullptr;
    if (!t.Dword(n) || !(entries = t.Take(n, 20)))
        return D3DXERR_INVALIDDATA;
    out.hasColorList = true;
    out.colors.assign(positionCount, 0xFFFFFFFFu);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* e = entries + static_cast<std::size_t>(i) * 20;
        std::uint32_t index;
        std::memcpy(&index, e, 4);
        if (index >= positionCount)
            return D3DXERR_INVALIDDATA;
        out.colors[index] = ToColor(Load(e + 4), Load(e + 8), Load(e + 12), Load(e + 16));
    }
    return S_OK;
}

HRESULT ReadVertexSources(const MeshChildren& children, const MeshFaces& mesh, VertexSources& out)
{
    HRESULT hr = S_OK;
    if (children.normals && FAILED(hr = ReadNormals(children.normals.get(), mesh.faceCount, out)))
        return hr;
    if (children.texcoords && FAILED(hr = ReadTexcoords(children.texcoords.get(), mesh.positionCount, out)))
        return hr;
    if (children.colors && FAILED(hr = ReadColors(children.colors.get(), mesh.positionCount, out)))
        return hr;
    if (children.decl && FAILED(hr = ReadDeclaration(children.decl.get(), mesh.positionCount, out.decl)))
        return hr;
    return S_OK;
}

// Point representatives for the adjacency: duplicates of one original
// vertex count as one point. Empty, so that each position is its own point,
// without them or when they do not fit the positions.
std::vector<std::uint32_t> ReadPointRepresentatives(IDirectXFileData* object, std::uint32_t positionCount)
{
    std::vector<std::uint32_t> reps;
    if (!object)
        return reps;
    HRESULT hr;
    Cursor d = DataOf(object, hr);
    std::uint32_t n = 0, original = 0;
    const std::uint8_t* indices = nullptr;
    if (FAILED(hr) || !d.Dword(n) || !d.Dword(original) || n != positionCount || !(indices = d.Take(n, 4)))
        return reps;
    reps.resize(n);
    std::memcpy(reps.data(), indices, static_cast<std::size_t>(n) * 4);
    if (!std::all_of(reps.begin(), reps.end(), [&](std::uint32_t r) { return r < positionCount; }))
        reps.clear();
    return reps;
}

// The materials, at least the default one, and the material of each face.
struct FaceMaterials {
    std::vector<LoadedMaterial> materials;
    std::uint32_t faceIndexCount = 0;
    const std::uint8_t* faceIndices = nullptr;

    std::uint32_t AttributeOf(std::uint32_t face) const
    {
        if (faceIndexCount == 0)
            return 0;
        // Exporters that write fewer indices than faces mean the last one for the rest.
        const std::uint32_t k = std::min(face, faceIndexCount - 1);
        std::uint32_t a;
        std::memcpy(&a, faceIndices + static_cast<std::size_t>(k) * 4, 4);
        return a;
    }
};

HRESULT ReadFaceMaterials(IDirectXFileData* list, FaceMaterials& out)
{
    if (list) {
        HRESULT hr;
        Cursor m = DataOf(list, hr);
        if (FAILED(hr))
            return hr;
        std::uint32_t materialCount = 0;
        if (!m.Dword(materialCount) || !m.Dword(out.faceIndexCount) ||
            !(out.faceIndices = m.Take(out.faceIndexCount, 4)))
            return D3DXERR_INVALIDDATA;
        if (materialCount > 0) {
            // Each material needs a record in the file, which bounds the count.
            if (materialCount > 0x100000u)
                return D3DXERR_INVALIDDATA;
            hr = ReadMaterialList(list, materialCount, out.materials);
            if (FAILED(hr))
                return hr;
        } else {
            out.faceIndexCount = 0;
        }
    }
    if (out.materials.empty())
        out.materials.push_back(DefaultMaterial());
    return S_OK;
}

// Vertices: one per position, and one more for each further normal a
// position is used with.
class VertexSplitter {
public:
    VertexSplitter(std::uint32_t positionCount, bool withNormals) : positionCount_(positionCount)
    {
        if (withNormals)
            d3dxmesh::AssignPrefaulted(normalOf, positionCount, kNone);
    }

    // The vertex of position p with normal n: p itself when p is first used
    // or used with its first normal again, else the variant of p for n.
    std::uint32_t VertexOf(std::uint32_t p, std::uint32_t n)
    {
        std::uint32_t& known = normalOf[p];
        if (known == kNone)
            known = n;
        else if (known != n)
            return Variant(p, n);
        return p;
    }
    std::uint64_t VertexCount() const { return positionCount_ + extraPosition.size(); }
    std::uint32_t PositionOf(std::uint32_t v) const
    {
        return v < positionCount_ ? v : extraPosition[v - positionCount_];
    }

    std::vector<std::uint32_t> normalOf;       // per vertex, kNone before the first use
    std::vector<std::uint32_t> extraPosition;  // position of each vertex past the positions

private:
    // Looked up by position and normal rather than along a list of the
    // position's variants: a point where a million faces meet, each with a
    // normal of its own, would otherwise cost a walk as long as the list
    // for every face.
    std::uint32_t Variant(std::uint32_t p, std::uint32_t n)
    {
        const std::uint64_t key = (std::uint64_t{p} << 32) | n;
        const auto [it, added] = variants_.try_emplace(key, static_cast<std::uint32_t>(normalOf.size()));
        if (added) {
            normalOf.push_back(n);
            extraPosition.push_back(p);
        }
        return it->second;
    }

    std::uint32_t positionCount_;
    std::unordered_map<std::uint64_t, std::uint32_t> variants_;
};

// The faces split into fans, three 32-bit indices per triangle, in the
// storage the mesh adopts as its index buffer when its indices are 32-bit.
struct Triangles {
    xfile::Bytes indices;
    d3dxmesh::AttributeArray attributes;
    VertexSplitter vertices;

    std::size_t Count() const { return attributes.size(); }  // one attribute per triangle
    const std::uint32_t* Indices() const { return reinterpret_cast<const std::uint32_t*>(indices.data()); }
};

std::uint32_t WordAt(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Faces lying together in memory, and the normals' faces beside them (which
// take as many bytes), read from offset at to end: a run of them, for a task.
class FaceSpan {
public:
    FaceSpan(const std::uint8_t* faces, const std::uint8_t* normalFaces, std::size_t at, std::size_t end)
        : faces_(faces), normalFaces_(normalFaces), at_(at), end_(end)
    {
    }
    // The next face's corner count, corners and corners' normals (null
    // without normals), and the number of its first corner among all;
    // false when the face does not fit.
    bool Next(std::uint32_t& n, const std::uint8_t*& corners, const std::uint8_t*& normals, std::size_t& firstCorner)
    {
        if (end_ - at_ < 4)
            return false;
        n = WordAt(faces_ + at_);
        const std::size_t first = at_ + 4;
        if (n > (end_ - first) / 4)
            return false;
        at_ = first + std::size_t{n} * 4;
        if (normalFaces_ && WordAt(normalFaces_ + first - 4) != n)
            return false;
        corners = faces_ + first;
        normals = normalFaces_ ? normalFaces_ + first : nullptr;
        firstCorner = first / 4;
        return true;
    }

private:
    const std::uint8_t* faces_;
    const std::uint8_t* normalFaces_;
    std::size_t at_;
    std::size_t end_;
};

// The same through the cursors, whatever pieces the faces lie in.
class FaceCursor {
public:
    FaceCursor(const Cursor& faces, const VertexSources& sources)
        : faces_(faces), normalFaces_(sources.normalFaces), withNormals_(sources.normals != nullptr)
    {
    }
    bool Next(std::uint32_t& n, const std::uint8_t*& corners, const std::uint8_t*& normals, std::size_t& firstCorner)
    {
        firstCorner = corner_;
        if (!faces_.Dword(n) || !(corners = faces_.Take(n, 4)))
            return false;
        corner_ += std::size_t{n} + 1;
        normals = nullptr;
        std::uint32_t m = 0;
        return !withNormals_ || (normalFaces_.Dword(m) && m == n && (normals = normalFaces_.Take(m, 4)));
    }

private:
    Cursor faces_;
    Cursor normalFaces_;
    bool withNormals_;
    std::size_t corner_ = 1;
};

// Takes faces [face, endFace) from the reader in order, each corner's
// position and normal checked and handed to corner(v, normal, its number
// among all corners), which may change v; with Emit, writes the faces'
// triangles (a fan each) and their attributes from tris and attributes on.
// False on a bad face, or as soon as corner returns false.
template <bool Emit, class Faces, class Corner>
bool WalkFaces(Faces& faces, std::uint32_t face, std::uint32_t endFace, std::uint32_t positionCount,
               std::uint32_t normalCount, const FaceMaterials& materials, std::uint32_t* tris, DWORD* attributes,
               Corner corner)
{
    for (std::uint32_t f = face; f < endFace; ++f) {
        // Checked again as in the faces' first reading: the bytes may be
        // the file's own, which another program could change in between.
        std::uint32_t n = 0;
        const std::uint8_t* corners = nullptr;
        const std::uint8_t* normals = nullptr;
        std::size_t firstCorner = 0;
        if (!faces.Next(n, corners, normals, firstCorner))
            return false;
        std::uint32_t attribute = 0;
        if (n >= 3) {
            attribute = materials.AttributeOf(f);
            if (attribute >= materials.materials.size())
                return false;
        }
        // Corners are taken in order, also those of a face too small for a
        // triangle: the vertex a position and normal first make gets the
        // next number. Each corner past the second closes a triangle of the fan.
        std::uint32_t head = 0, previous = 0;
        for (std::uint32_t k = 0; k < n; ++k) {
            std::uint32_t v = WordAt(corners + k * 4);
            std::uint32_t normal = 0;
            if (v >= positionCount)
                return false;
            if (normals) {
                normal = WordAt(normals + k * 4);
                if (normal >= normalCount)
                    return false;
            }
            if constexpr (std::is_same_v<decltype(corner(v, normal, 0)), bool>) {
                if (!corner(v, normal, firstCorner + k))
                    return false;
            } else {
                corner(v, normal, firstCorner + k);
            }
            if constexpr (Emit) {
                if (k == 0) {
                    head = v;
                } else if (k >= 2) {
                    tris[0] = head;
                    tris[1] = previous;
                    tris[2] = v;
                    tris += 3;
                    *attributes++ = attribute;
                }
                previous = v;
            }
        }
    }
    return true;
}

// The triangles built a run of faces a task, with the same numbers, in the
// same places, as one thread taking the faces in order. A vertex is its
// position unless the position was first used with another normal, and the
// first use is the earliest corner, whichever task saw it: each task keeps
// the least corner per position, then the normal there is the first. Runs
// whose corners need further vertices are done again one after another, in
// order, so that those vertices are numbered as they come.
class ParallelBuild {
public:
    ParallelBuild(const MeshFaces& mesh, VertexSources& sources, const FaceMaterials& materials, Triangles& out)
        : mesh_(mesh), sources_(sources), materials_(materials), out_(out), faces_(mesh.faces.Position())
    {
    }

    // Whether the faces, and the normals' faces, lie together in memory and
    // are many enough, with corners few enough to be numbered in 32 bits.
    static bool Suits(const MeshFaces& mesh, const VertexSources& sources)
    {
        if (mesh.runs.size() < 2 || mesh.facesBytes / 4 >= kNone || mesh.faces.Contiguous() < mesh.facesBytes)
            return false;
        // The normals' faces have the corners of the faces, so they take as many bytes.
        return !sources.normals ||
               (sources.normalFaces.Left() >= mesh.facesBytes && sources.normalFaces.Contiguous() >= mesh.facesBytes);
    }

    HRESULT Run()
    {
        const std::size_t runs = mesh_.runs.size();
        normalFaces_ = sources_.normals ? sources_.normalFaces.Position() : nullptr;
        out_.indices.resizeForThreads(static_cast<std::size_t>(mesh_.triangleCount) * 12);
        out_.attributes.resize(static_cast<std::size_t>(mesh_.triangleCount));
        std::vector<char> failed(runs, 0), again(runs, 0);
        std::vector<std::uint32_t>& normalOf = out_.vertices.normalOf;
        // normalOf holds the least corner of each position until the normals replace them.
        work::RunInParallel(runs, [&](std::size_t r) {
            failed[r] = !Walk(r, [&](std::uint32_t& v, std::uint32_t, std::size_t corner) {
                if (normalFaces_) {
                    std::atomic_ref<std::uint32_t> least(normalOf[v]);
                    const auto c = static_cast<std::uint32_t>(corner);
                    std::uint32_t known = least.load(std::memory_order_relaxed);
                    while (c < known && !least.compare_exchange_weak(known, c, std::memory_order_relaxed)) {
                    }
                }
            });
        });
        if (std::find(failed.begin(), failed.end(), 1) != failed.end())
            return D3DXERR_INVALIDDATA;
        if (!normalFaces_)
            return S_OK;
        const std::size_t positions = mesh_.positionCount;
        const std::size_t parts = runs;
        work::RunInParallel(parts, [&](std::size_t i) {
            for (std::size_t p = positions * i / parts; p < positions * (i + 1) / parts; ++p)
                if (normalOf[p] != kNone)
                    normalOf[p] = WordAt(normalFaces_ + std::size_t{normalOf[p]} * 4);
        });
        work::RunInParallel(runs, [&](std::size_t r) {
            again[r] = !Walk<false>(r, [&](std::uint32_t& v, std::uint32_t normal, std::size_t) {
                return normalOf[v] == normal;
            });
        });
        for (std::size_t r = 0; r < runs; ++r)
            if (again[r])
                Walk(r, [&](std::uint32_t& v, std::uint32_t normal, std::size_t) { v = out_.vertices.VertexOf(v, normal); });
        return S_OK;
    }

private:
    // WalkFaces over the faces of run r.
    template <bool Emit = true, class Corner>
    bool Walk(std::size_t r, Corner corner)
    {
        const FaceRun& run = mesh_.runs[r];
        const bool last = r + 1 == mesh_.runs.size();
        const std::size_t end = last ? mesh_.facesBytes : mesh_.runs[r + 1].offset;
        const std::uint32_t endFace = last ? mesh_.faceCount : mesh_.runs[r + 1].face;
        FaceSpan faces(faces_, normalFaces_, run.offset, end);
        return WalkFaces<Emit>(faces, run.face, endFace, mesh_.positionCount, sources_.normalCount, materials_,
                               reinterpret_cast<std::uint32_t*>(out_.indices.data()) + run.triangles * 3,
                               out_.attributes.data() + run.triangles, corner);
    }

    const MeshFaces& mesh_;
    VertexSources& sources_;
    const FaceMaterials& materials_;
    Triangles& out_;
    const std::uint8_t* faces_;
    const std::uint8_t* normalFaces_ = nullptr;
};

HRESULT BuildTriangles(const MeshFaces& mesh, VertexSources& sources, const FaceMaterials& materials,
                       Triangles& out)
{
    if (ParallelBuild::Suits(mesh, sources)) {
        const HRESULT hr = ParallelBuild(mesh, sources, materials, out).Run();
        if (SUCCEEDED(hr) && out.vertices.VertexCount() > 0xFFFFFFFFu)
            return D3DXERR_INVALIDDATA;
        return hr;
    }
    out.indices.resize(static_cast<std::size_t>(mesh.triangleCount) * 12);
    out.attributes.resize(static_cast<std::size_t>(mesh.triangleCount));
    xfile::Prefault(out.attributes.data(), static_cast<std::size_t>(mesh.triangleCount) * sizeof(DWORD));
    FaceCursor faces(mesh.faces, sources);
    const bool withNormals = sources.normals != nullptr;
    if (!WalkFaces<true>(faces, 0, mesh.faceCount, mesh.positionCount, sources.normalCount, materials,
                         reinterpret_cast<std::uint32_t*>(out.indices.data()), out.attributes.data(),
                         [&](std::uint32_t& v, std::uint32_t normal, std::size_t) {
                             if (withNormals)
                                 v = out.vertices.VertexOf(v, normal);
                         }))
        return D3DXERR_INVALIDDATA;
    if (out.vertices.VertexCount() > 0xFFFFFFFFu)
        return D3DXERR_INVALIDDATA;
    return S_OK;
}

// Three neighbours per triangle, corners compared by the point they stand
// for: vertices split off one position, and duplicates of one vertex, are
// one point.
HRESULT ComputeAdjacency(const Triangles& triangles, std::uint32_t positionCount,
                         const std::vector<std::uint32_t>& pointRep, xfile::Bytes& scratch, ID3DXBuffer** out)
{
    const std::size_t triangleCount = triangles.Count();
    Buffer* b = nullptr;
    const HRESULT hr = d3dxmesh::MakeBuffer(triangleCount * 3 * sizeof(DWORD), &b);
    if (FAILED(hr))
        return hr;
    *out = b;
    auto* adjacency = reinterpret_cast<DWORD*>(b->Bytes());
    const VertexSplitter& vertices = triangles.vertices;
    if (pointRep.empty() && vertices.extraPosition.empty())
        Adjacency(triangles.Indices(), triangleCount, positionCount, [](std::uint32_t v) { return v; }, scratch,
                  adjacency);
    else
        Adjacency(triangles.Indices(), triangleCount, positionCount,
                  [&](std::uint32_t v) {
                      const std::uint32_t p = vertices.PositionOf(v);
                      return pointRep.empty() ? p : pointRep[p];
                  },
                  scratch, adjacency);
    return S_OK;
}

DWORD VertexFormat(const VertexSources& sources)
{
    DWORD fvf = D3DFVF_XYZ;
    if (sources.normals || sources.decl.normal >= 0)
        fvf |= D3DFVF_NORMAL;
    if (sources.hasColorList || sources.decl.color >= 0)
        fvf |= D3DFVF_DIFFUSE;
    if (sources.texcoords || sources.decl.texcoord >= 0)
        fvf |= D3DFVF_TEX1;
    return fvf;
}

// The mesh takes over the triangles, or a 16-bit copy of them, and the
// scratch memory as its vertex storage.
HRESULT CreateMesh(Triangles& triangles, DWORD options, DWORD fvf, IDirect3DDevice9* device, xfile::Bytes& scratch,
                   Ref<Mesh>& out)
{
    const std::uint64_t vertexCount = triangles.vertices.VertexCount();
    const std::size_t triangleCount = triangles.Count();
    if (vertexCount > 0xFFFFu)
        options |= D3DXMESH_32BIT;
    const bool wide = (options & D3DXMESH_32BIT) != 0;
    xfile::Bytes narrow;
    if (!wide) {
        narrow.resize(triangleCount * 6);
        const std::uint32_t* tris = triangles.Indices();
        for (std::size_t i = 0; i < triangleCount * 3; ++i) {
            const auto w = static_cast<std::uint16_t>(tris[i]);
            std::memcpy(narrow.data() + i * 2, &w, 2);
        }
    }
    Mesh* created = nullptr;
    const HRESULT hr =
        Mesh::Create(static_cast<DWORD>(triangleCount), static_cast<DWORD>(vertexCount), options, fvf, device,
                     &created, {&scratch, wide ? &triangles.indices : &narrow, &triangles.attributes});
    if (FAILED(hr))
        return hr;
    *out.Out() = created;
    return S_OK;
}

// Each vertex: the position, then the normal, colour and texture
// coordinates the format has, in that order. A large mesh's vertices are
// written a range a task, each task bringing in the pages it writes.
void FillVertices(Mesh& mesh, const MeshFaces& faces, const VertexSources& sources, const VertexSplitter& vertices)
{
    const DWORD fvf = mesh.GetFVF();
    const DWORD stride = mesh.GetNumBytesPerVertex();
    const Declaration& decl = sources.decl;
    const auto declared = [&](std::uint32_t p, int offset) {
        return decl.data + static_cast<std::size_t>(p) * decl.stride + offset;
    };
    static constexpr float kZero[3] = {0, 0, 0};
    const std::uint64_t vertexCount = vertices.VertexCount();
    const std::size_t least = d3dxmesh::BuildLimits().leastFaces;
    const std::size_t parts = vertexCount < least ? 1 : work::Threads() * 2;
    work::RunInParallel(parts, [&](std::size_t part) {
        const auto begin = static_cast<std::uint32_t>(vertexCount * part / parts);
        const auto end = static_cast<std::uint32_t>(vertexCount * (part + 1) / parts);
        std::uint8_t* out = mesh.Vertices() + std::size_t{begin} * stride;
        for (std::uint32_t v = begin; v < end; ++v, out += stride) {
            const std::uint32_t p = vertices.PositionOf(v);
            std::uint8_t* at = out;
            std::memcpy(at, faces.positions + static_cast<std::size_t>(p) * 12, 12);
            at += 12;
            if (fvf & D3DFVF_NORMAL) {
                if (sources.normals)
                    std::memcpy(at,
                                vertices.normalOf[v] == kNone
                                    ? reinterpret_cast<const std::uint8_t*>(kZero)
                                    : sources.normals + static_cast<std::size_t>(vertices.normalOf[v]) * 12,
                                12);
                else
                    std::memcpy(at, declared(p, decl.normal), 12);
                at += 12;
            }
            if (fvf & D3DFVF_DIFFUSE) {
                if (sources.hasColorList)
                    std::memcpy(at, &sources.colors[p], 4);
                else
                    std::memcpy(at, declared(p, decl.color), 4);
                at += 4;
            }
            if (fvf & D3DFVF_TEX1) {
                if (sources.texcoords)
                    std::memcpy(at, sources.texcoords + static_cast<std::size_t>(p) * 8, 8);
                else
                    std::memcpy(at, declared(p, decl.texcoord), 8);
            }
        }
    });
}

HRESULT MaterialOutputs(const std::vector<LoadedMaterial>& materials, ID3DXBuffer** materialsOut,
                        ID3DXBuffer** effectsOut, DWORD* numMaterialsOut)
{
    HRESULT hr;
    if (materialsOut && FAILED(hr = MaterialBuffer(materials, materialsOut)))
        return hr;
    if (effectsOut && FAILED(hr = EffectBuffer(materials, effectsOut)))
        return hr;
    if (numMaterialsOut)
        *numMaterialsOut = static_cast<DWORD>(materials.size());
    return S_OK;
}

HRESULT LoadMesh(IDirectXFileData* object, DWORD options, IDirect3DDevice9* device, ID3DXBuffer** adjacencyOut,
                 ID3DXBuffer** materialsOut, ID3DXBuffer** effectsOut, DWORD* numMaterialsOut, ID3DXMesh** meshOut)
{
    if (!IsType(object, TID_D3DRMMesh))
        return D3DXERR_INVALIDDATA;
    MeshFaces faces;
    HRESULT hr = ReadPositionsAndFaces(object, faces);
    if (FAILED(hr))
        return hr;
    MeshChildren children;
    if (FAILED(hr = GatherChildren(object, children)))
        return hr;
    VertexSources sources;
    if (FAILED(hr = ReadVertexSources(children, faces, sources)))
        return hr;
    const std::vector<std::uint32_t> pointRep =
        ReadPointRepresentatives(children.duplicates.get(), faces.positionCount);
    FaceMaterials materials;
    if (FAILED(hr = ReadFaceMaterials(children.materialList.get(), materials)))
        return hr;
    Triangles triangles{{}, {}, VertexSplitter(faces.positionCount, sources.normals != nullptr)};
    if (FAILED(hr = BuildTriangles(faces, sources, materials, triangles)))
        return hr;
    // The faces are in the triangles now, and the material of each face in
    // their attributes: where they lie in the file, their pages may go, and
    // where they lie in memory of their own, that memory may become the mesh's.
    if (const std::uint8_t* begin = faces.faces.Position(); begin && faces.facesEnd > begin)
        xfile::DoneReading(object, begin, static_cast<std::size_t>(faces.facesEnd - begin));
    // The normals' faces take as many bytes as the faces.
    if (const std::uint8_t* begin = sources.normalFacesBegin)
        xfile::DoneReading(children.normals.get(), begin, std::min(sources.normalFacesContiguous, faces.facesBytes));
    if (materials.faceIndices)
        xfile::DoneReading(children.materialList.get(), materials.faceIndices,
                           static_cast<std::size_t>(materials.faceIndexCount) * 4);

    // The adjacency comes first: its working memory then becomes the
    // vertex buffer.
    xfile::Bytes scratch;
    if (adjacencyOut && FAILED(hr = ComputeAdjacency(triangles, faces.positionCount, pointRep, scratch, adjacencyOut)))
        return hr;
    Ref<Mesh> mesh;
    if (FAILED(hr = CreateMesh(triangles, options, VertexFormat(sources), device, scratch, mesh)))
        return hr;
    FillVertices(*mesh.get(), faces, sources, triangles.vertices);
    // Everything the mesh needs from the file is in it now.
    xfile::DoneReading(object);
    if (FAILED(hr = mesh->Upload()))
        return hr;
    if (FAILED(hr = MaterialOutputs(materials.materials, materialsOut, effectsOut, numMaterialsOut)))
        return hr;
    *meshOut = mesh.Detach();
    return S_OK;
}

}  // namespace

d3dxmesh::ParallelBuildLimits& d3dxmesh::BuildLimits()
{
    static ParallelBuildLimits limits;
    return limits;
}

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
        const xfile::ReuseScope reuse;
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
