#include "d3dx9mesh.h"
#include "d3dx9mesh_impl.h"
#include "d3dx_mesh_device.h"
#include "xfile_test_support.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <random>
#include <set>

using namespace xtest;

namespace {

const std::string kHeader = "xof 0303txt 0032\n";

// A loaded mesh with its buffers.
struct Loaded {
    HRESULT hr = E_FAIL;
    Ref<ID3DXMesh> mesh;
    Ref<ID3DXBuffer> adjacency, materials, effects;
    DWORD materialCount = 0;

    const D3DXMATERIAL& Material(DWORD i) const
    {
        return static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer())[i];
    }
    const DWORD* Adjacency() const { return static_cast<const DWORD*>(adjacency->GetBufferPointer()); }
};

Ref<IDirectXFileData> FindMesh(IDirectXFileData* d)
{
    const GUID* type = nullptr;
    d->GetType(&type);
    if (*type == TID_D3DRMMesh) {
        d->AddRef();
        return Ref<IDirectXFileData>(d);
    }
    for (;;) {
        Ref<IDirectXFileObject> c;
        if (d->GetNextObject(c.Out()) != DXFILE_OK)
            return {};
        Ref<IDirectXFileData> child;
        if (SUCCEEDED(c->QueryInterface(IID_IDirectXFileData, child.OutVoid())))
            if (Ref<IDirectXFileData> m = FindMesh(child.get()))
                return m;
    }
}

Loaded LoadFirstMesh(const std::string& bytes, DWORD options = D3DXMESH_SYSTEMMEM, IDirect3DDevice9* device = nullptr)
{
    Loaded l;
    Objects o = Enumerate(bytes);
    EXPECT_EQ(o.end, DXFILEERR_NOMOREOBJECTS);
    for (auto& top : o.top) {
        Ref<IDirectXFileData> mesh = FindMesh(top.get());
        if (!mesh)
            continue;
        l.hr = D3DXLoadMeshFromXof(mesh.get(), options, device, l.adjacency.Out(), l.materials.Out(),
                                   l.effects.Out(), &l.materialCount, l.mesh.Out());
        return l;
    }
    ADD_FAILURE() << "no mesh";
    return l;
}

Loaded LoadSample(const char* name)
{
    const auto b = ReadBytes(Sample(name));
    return LoadFirstMesh(std::string(b.begin(), b.end()));
}

std::vector<float> Floats(ID3DXMesh* mesh)
{
    void* p = nullptr;
    EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    std::vector<float> v(mesh->GetNumVertices() * mesh->GetNumBytesPerVertex() / 4);
    std::memcpy(v.data(), p, v.size() * 4);
    mesh->UnlockVertexBuffer();
    return v;
}

std::vector<std::uint32_t> Indices(ID3DXMesh* mesh)
{
    void* p = nullptr;
    EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    std::vector<std::uint32_t> v(mesh->GetNumFaces() * 3);
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (mesh->GetOptions() & D3DXMESH_32BIT) {
            std::memcpy(&v[i], static_cast<std::uint8_t*>(p) + i * 4, 4);
        } else {
            std::uint16_t w;
            std::memcpy(&w, static_cast<std::uint8_t*>(p) + i * 2, 2);
            v[i] = w;
        }
    }
    mesh->UnlockIndexBuffer();
    return v;
}

std::vector<std::uint8_t> VertexBytes(ID3DXMesh* mesh)
{
    void* p = nullptr;
    EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    const auto* bytes = static_cast<const std::uint8_t*>(p);
    std::vector<std::uint8_t> v(bytes, bytes + mesh->GetNumVertices() * mesh->GetNumBytesPerVertex());
    mesh->UnlockVertexBuffer();
    return v;
}

std::vector<DWORD> Attributes(ID3DXMesh* mesh)
{
    DWORD* a = nullptr;
    EXPECT_EQ(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &a), D3D_OK);
    std::vector<DWORD> v(a, a + mesh->GetNumFaces());
    mesh->UnlockAttributeBuffer();
    return v;
}

std::vector<D3DXATTRIBUTERANGE> Table(ID3DXMesh* mesh)
{
    DWORD n = 0;
    mesh->GetAttributeTable(nullptr, &n);
    std::vector<D3DXATTRIBUTERANGE> t(n);
    mesh->GetAttributeTable(t.data(), &n);
    return t;
}

// Position of vertex v (the first three floats of each vertex).
std::array<float, 3> Position(const std::vector<float>& f, ID3DXMesh* mesh, std::uint32_t v)
{
    const std::size_t at = v * mesh->GetNumBytesPerVertex() / 4;
    return {f[at], f[at + 1], f[at + 2]};
}

// Triangles as position triples, so that meshes with other vertex orders compare.
std::multiset<std::array<float, 9>> Geometry(ID3DXMesh* mesh)
{
    const auto f = Floats(mesh);
    const auto idx = Indices(mesh);
    std::multiset<std::array<float, 9>> tris;
    for (std::size_t t = 0; t < idx.size() / 3; ++t) {
        std::array<float, 9> tri{};
        for (int k = 0; k < 3; ++k) {
            const auto p = Position(f, mesh, idx[t * 3 + k]);
            std::copy(p.begin(), p.end(), tri.begin() + k * 3);
        }
        tris.insert(tri);
    }
    return tris;
}

// Average cache misses per triangle with a FIFO cache of the given size.
double CacheMissesPerTriangle(const std::vector<std::uint32_t>& idx, std::size_t cacheSize)
{
    std::deque<std::uint32_t> cache;
    std::size_t misses = 0;
    for (std::uint32_t v : idx) {
        if (std::find(cache.begin(), cache.end(), v) != cache.end())
            continue;
        ++misses;
        cache.push_back(v);
        if (cache.size() > cacheSize)
            cache.pop_front();
    }
    return static_cast<double>(misses) / static_cast<double>(idx.size() / 3);
}

struct GridOptions {
    bool shuffled = true;
    bool unusedVertex = false;  // one more vertex, after the grid's, that no face uses
    bool normalsAndTexcoords = false;  // a distinct normal and texture coordinate per vertex
};

// A text Mesh of an n x n grid of quads, each quad two triangles, in
// shuffled order or row by row; the attributes cut the grid into bands of rows.
std::string GridMesh(int n, int subsets, unsigned seed, GridOptions options = {})
{
    const int vertices = (n + 1) * (n + 1) + (options.unusedVertex ? 1 : 0);
    std::string s = kHeader + "Mesh grid {\n" + std::to_string(vertices) + ";\n";
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            s += std::to_string(x) + ";" + std::to_string(y) + ";0;,";
    if (options.unusedVertex)
        s += "5;5;5;,";
    s.back() = ';';
    std::vector<std::array<int, 4>> faces;  // three indices and an attribute
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            const int attribute = y * subsets / n;
            faces.push_back({a, b, d, attribute});
            faces.push_back({a, d, c, attribute});
        }
    if (options.shuffled)
        std::shuffle(faces.begin(), faces.end(), std::mt19937(seed));
    std::string faceList = "\n" + std::to_string(faces.size()) + ";\n";
    std::string attributes;
    for (const auto& f : faces) {
        faceList += "3;" + std::to_string(f[0]) + "," + std::to_string(f[1]) + "," + std::to_string(f[2]) + ";,";
        attributes += std::to_string(f[3]) + ",";
    }
    faceList.back() = ';';
    attributes.back() = ';';
    s += faceList;
    if (options.normalsAndTexcoords) {
        std::string normals = "\nMeshNormals { " + std::to_string(vertices) + ";";
        std::string texcoords = "\nMeshTextureCoords { " + std::to_string(vertices) + ";";
        for (int v = 0; v < vertices; ++v) {
            normals += "0;" + std::to_string(v % 7) + ";1;,";
            texcoords += std::to_string(v) + ";" + std::to_string(-v) + ";,";
        }
        normals.back() = ';';
        texcoords.back() = ';';
        s += normals + faceList + " }" + texcoords + " }";  // the normals' faces are the mesh's
    }
    s += "\nMeshMaterialList { " + std::to_string(subsets) + "; " + std::to_string(faces.size()) + "; " +
         attributes;
    for (int i = 0; i < subsets; ++i)
        s += " Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }";
    s += " } }\n";
    return s;
}

}  // namespace

TEST(D3DXLoadMeshSamples, TheThreeCubesGiveTheSameMesh)
{
    Loaded text = LoadSample("test_cube_text.x");
    ASSERT_EQ(text.hr, D3D_OK);
    // Worked out from the file: 24 positions, 12 triangles, normals indexed
    // like the positions (no splits), texture coordinates, one material.
    EXPECT_EQ(text.mesh->GetNumVertices(), 24u);
    EXPECT_EQ(text.mesh->GetNumFaces(), 12u);
    EXPECT_EQ(text.mesh->GetFVF(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    EXPECT_EQ(text.materialCount, 1u);
    EXPECT_FLOAT_EQ(text.Material(0).MatD3D.Diffuse.r, 0.639216f);
    EXPECT_FLOAT_EQ(text.Material(0).MatD3D.Power, 96.07843f);
    EXPECT_EQ(text.Material(0).pTextureFilename, nullptr);
    EXPECT_EQ(Indices(text.mesh.get())[3], 0u);
    EXPECT_EQ(Indices(text.mesh.get())[5], 3u);

    for (const char* other : {"test_cube_binary.x", "test_cube_compressed.x"}) {
        SCOPED_TRACE(other);
        Loaded l = LoadSample(other);
        ASSERT_EQ(l.hr, D3D_OK);
        EXPECT_EQ(l.mesh->GetFVF(), text.mesh->GetFVF());
        EXPECT_EQ(Indices(l.mesh.get()), Indices(text.mesh.get()));
        EXPECT_EQ(Attributes(l.mesh.get()), Attributes(text.mesh.get()));
        const auto a = Floats(l.mesh.get()), b = Floats(text.mesh.get());
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR(a[i], b[i], 1e-6) << i;
        EXPECT_EQ(std::vector<DWORD>(l.Adjacency(), l.Adjacency() + 36),
                  std::vector<DWORD>(text.Adjacency(), text.Adjacency() + 36));
    }
}

TEST(D3DXLoadMeshSamples, TexturedAndColouredSamples)
{
    Loaded textured = LoadSample("test.x");
    ASSERT_EQ(textured.hr, D3D_OK);
    EXPECT_EQ(textured.mesh->GetNumVertices(), 24u);
    EXPECT_EQ(textured.mesh->GetNumFaces(), 12u);
    // Its DeclData holds tangents and binormals only, which a mesh of this format has no place for.
    EXPECT_EQ(textured.mesh->GetFVF(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    ASSERT_EQ(textured.materialCount, 1u);
    EXPECT_STREQ(textured.Material(0).pTextureFilename, ".\\\\test.png");
    EXPECT_FLOAT_EQ(textured.Material(0).MatD3D.Diffuse.g, 0.8f);

    Loaded coloured = LoadSample("kwxport_test_cubewithvcolors.x");
    ASSERT_EQ(coloured.hr, D3D_OK);
    EXPECT_EQ(coloured.mesh->GetFVF(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    ASSERT_EQ(coloured.materialCount, 3u);
    EXPECT_STREQ(coloured.Material(1).pTextureFilename,
                 "C:\\\\code\\\\sourceforge\\\\kwxport\\\\trunkMerged\\\\test\\\\data\\\\top.tga");
    EXPECT_EQ(Attributes(coloured.mesh.get()), (std::vector<DWORD>{0, 0, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}));
    // Vertex 0 is red, vertex 6 green (colour entries 0 and 6 of the file).
    const auto f = Floats(coloured.mesh.get());
    const DWORD stride = coloured.mesh->GetNumBytesPerVertex() / 4;
    D3DCOLOR c0, c6;
    std::memcpy(&c0, &f[6], 4);
    std::memcpy(&c6, &f[6 * stride + 6], 4);
    EXPECT_EQ(c0, 0xFFFF0000u);
    EXPECT_EQ(c6, 0xFF00FF00u);
    const auto* effects = static_cast<const D3DXEFFECTINSTANCE*>(coloured.effects->GetBufferPointer());
    EXPECT_EQ(coloured.effects->GetBufferSize(), 3 * sizeof(D3DXEFFECTINSTANCE));
    EXPECT_EQ(effects[2].pEffectFilename, nullptr);
}

TEST(D3DXLoadMesh, APositionWithSeveralNormalsBecomesSeveralVertices)
{
    // A quad as two triangles; each triangle has its own normal, so the two
    // shared corners (0 and 2) are split.
    Loaded l = LoadFirstMesh(kHeader +
                             "Mesh { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 3;0,1,2;, 3;0,2,3;;\n"
                             " MeshNormals { 2; 0;0;1;, 0;1;0;; 2; 3;0,0,0;, 3;1,1,1;; } }");
    ASSERT_EQ(l.hr, D3D_OK);
    ASSERT_EQ(l.mesh->GetNumVertices(), 6u);
    const auto f = Floats(l.mesh.get());
    const auto idx = Indices(l.mesh.get());
    EXPECT_EQ(idx, (std::vector<std::uint32_t>{0, 1, 2, 4, 5, 3}));
    const auto normalZ = [&](std::uint32_t v) { return f[v * 6 + 5]; };
    const auto normalY = [&](std::uint32_t v) { return f[v * 6 + 4]; };
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(normalZ(idx[k]), 1.0f);
    for (int k = 3; k < 6; ++k)
        EXPECT_EQ(normalY(idx[k]), 1.0f);
    EXPECT_EQ(Position(f, l.mesh.get(), 4), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(Position(f, l.mesh.get(), 5), (std::array<float, 3>{1, 1, 0}));
    // Adjacency still sees one shared edge: the split vertices share their positions.
    EXPECT_EQ(l.Adjacency()[2], 1u);
    EXPECT_EQ(l.Adjacency()[3], 0u);

    // The normals the other way round, and a third face meeting position 0
    // with its second normal again (that vertex is found, not made twice)
    // and position 3 with a normal new to it.
    Loaded again = LoadFirstMesh(kHeader +
                                 "Mesh { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 3; 3;0,1,2;, 3;0,2,3;, 3;0,1,3;;\n"
                                 " MeshNormals { 2; 0;0;1;, 0;1;0;; 3; 3;1,1,1;, 3;0,0,0;, 3;0,1,1;; } }");
    ASSERT_EQ(again.hr, D3D_OK);
    EXPECT_EQ(again.mesh->GetNumVertices(), 7u);
    EXPECT_EQ(Indices(again.mesh.get()), (std::vector<std::uint32_t>{0, 1, 2, 4, 5, 3, 4, 1, 6}));
}

TEST(D3DXLoadMesh, FacesOfAnySizeBecomeFansWithTheirFaceAttribute)
{
    Loaded l = LoadFirstMesh(kHeader +
                             "Mesh { 6; 0;0;0;, 1;0;0;, 2;1;0;, 1;2;0;, 0;2;0;, 5;5;5;;\n"
                             " 2; 5;0,1,2,3,4;, 3;0,4,5;;\n"
                             " MeshMaterialList { 2; 2; 1, 0;; Material { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; }\n"
                             "   Material { 0;1;0;0.5;; 2; 0;0;0;; 0;0;0;; } } }");
    ASSERT_EQ(l.hr, D3D_OK);
    EXPECT_EQ(Indices(l.mesh.get()), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5}));
    EXPECT_EQ(Attributes(l.mesh.get()), (std::vector<DWORD>{1, 1, 1, 0}));
    ASSERT_EQ(l.materialCount, 2u);
    EXPECT_EQ(l.Material(1).MatD3D.Diffuse.a, 0.5f);
    EXPECT_EQ(l.mesh->GetFVF(), D3DFVF_XYZ);
}

TEST(D3DXLoadMesh, MaterialsInlineReferencedOrDefault)
{
    const std::string triangles = "4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 3; 3;0,1,2;, 3;0,2,3;, 3;1,2,3;;";
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<DWORD> attributes;
        std::vector<float> diffuseRed;
        std::vector<const char*> textures;
    };
    const Case cases[] = {
        {"no list: one opaque white material", kHeader + "Mesh { " + triangles + " }", {0, 0, 0}, {1.0f}, {nullptr}},
        {"references to top-level materials",
         kHeader + "Material Red { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"red.png\"; } }\n"
                   "Material Blue { 0;0;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
                   "Mesh { " + triangles + " MeshMaterialList { 2; 3; 1,0,1;; { Blue } { Red } } }",
         {1, 0, 1}, {0.0f, 1.0f}, {nullptr, "red.png"}},
        {"fewer face indices than faces: the last repeats",
         kHeader + "Mesh { " + triangles +
             " MeshMaterialList { 2; 2; 0,1;; Material { 0.5;0;0;1;; 0; 0;0;0;; 0;0;0;; } "
             "Material { 0.25;0;0;1;; 0; 0;0;0;; 0;0;0;; } } }",
         {0, 1, 1}, {0.5f, 0.25f}, {nullptr, nullptr}},
        {"fewer materials than counted: defaults fill in",
         kHeader + "Mesh { " + triangles + " MeshMaterialList { 2; 3; 0,1,1;; Material { 0.5;0;0;1;; 0; 0;0;0;; 0;0;0;; } } }",
         {0, 1, 1}, {0.5f, 1.0f}, {nullptr, nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l = LoadFirstMesh(c.bytes);
        ASSERT_EQ(l.hr, D3D_OK);
        EXPECT_EQ(Attributes(l.mesh.get()), c.attributes);
        ASSERT_EQ(l.materialCount, c.diffuseRed.size());
        for (DWORD i = 0; i < l.materialCount; ++i) {
            EXPECT_EQ(l.Material(i).MatD3D.Diffuse.r, c.diffuseRed[i]);
            EXPECT_EQ(l.Material(i).MatD3D.Diffuse.a, 1.0f);
            if (c.textures[i])
                EXPECT_STREQ(l.Material(i).pTextureFilename, c.textures[i]);
            else
                EXPECT_EQ(l.Material(i).pTextureFilename, nullptr);
        }
    }
}

TEST(D3DXLoadMesh, DeclDataSuppliesWhatOtherChildrenDoNot)
{
    // Per vertex: NORMAL float3, TEXCOORD float2, COLOR d3dcolor (9 DWORDs),
    // three vertices. 1065353216 is 1.0f.
    Loaded l = LoadFirstMesh(kHeader +
                             "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
                             " DeclData { 3; 2;0;3;0;, 1;0;5;0;, 4;0;10;0;; 18;\n"
                             "  0,0,1065353216, 0,0, 4278190335,\n"
                             "  0,0,1065353216, 1065353216,0, 4278255360,\n"
                             "  0,0,1065353216, 0,1065353216, 4294901760; } }");
    ASSERT_EQ(l.hr, D3D_OK);
    ASSERT_EQ(l.mesh->GetFVF(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    const auto f = Floats(l.mesh.get());
    // Vertex 1: normal (0,0,1), colour green, texture coordinates (1, 0).
    EXPECT_EQ(f[9 + 5], 1.0f);
    D3DCOLOR colour;
    std::memcpy(&colour, &f[9 + 6], 4);
    EXPECT_EQ(colour, 0xFF00FF00u);
    EXPECT_EQ(f[9 + 7], 1.0f);
    EXPECT_EQ(f[9 + 8], 0.0f);
}

TEST(D3DXLoadMesh, AdjacencyJoinsDuplicatedVertices)
{
    // Two triangles over four positions, where position 3 duplicates
    // position 0 (VertexDuplicationIndices): the edge 0-2 / 3-2 is shared.
    Loaded without = LoadFirstMesh(kHeader + "Mesh { 5; 0;0;0;, 1;0;0;, 1;1;0;, 0;0;0;, 0;1;0;; 2; 3;0,1,2;, 3;3,2,4;; }");
    ASSERT_EQ(without.hr, D3D_OK);
    EXPECT_EQ(std::vector<DWORD>(without.Adjacency(), without.Adjacency() + 6),
              (std::vector<DWORD>(6, D3DX_UNUSED32)));
    Loaded with = LoadFirstMesh(kHeader +
                                "Mesh { 5; 0;0;0;, 1;0;0;, 1;1;0;, 0;0;0;, 0;1;0;; 2; 3;0,1,2;, 3;3,2,4;;\n"
                                " VertexDuplicationIndices { 5; 4; 0,1,2,0,4; } }");
    ASSERT_EQ(with.hr, D3D_OK);
    EXPECT_EQ(std::vector<DWORD>(with.Adjacency(), with.Adjacency() + 6),
              (std::vector<DWORD>{D3DX_UNUSED32, D3DX_UNUSED32, 1, 0, D3DX_UNUSED32, D3DX_UNUSED32}));
}

TEST(D3DXLoadMesh, AdjacencyAroundAPointOfManyFaces)
{
    // A closed fan of ten faces around point 0 (ring points 1..10): each
    // face meets the one before across its first edge and the one after
    // across its third. A stray face 0,1,11 runs along the edge 0-1 like
    // fan face 0; the edge pairs with the face running the other way (fan
    // face 9), and the face running the same way, first or not, stays open.
    std::string positions = "12; 0;0;0;,";
    for (int i = 0; i < 10; ++i)
        positions += std::to_string(std::cos(i * 0.6283)) + ";" + std::to_string(std::sin(i * 0.6283)) + ";0;,";
    positions += "2;0;1;;";
    std::vector<std::string> fan;
    for (int i = 0; i < 10; ++i)
        fan.push_back("3;0," + std::to_string(1 + i) + "," + std::to_string(1 + (i + 1) % 10) + ";");
    const std::string stray = "3;0,1,11;";
    const auto mesh = [&](bool strayFirst) {
        std::vector<std::string> faces = fan;
        faces.insert(strayFirst ? faces.begin() : faces.end(), stray);
        std::string s = kHeader + "Mesh { " + positions + " 11; ";
        for (std::size_t i = 0; i < faces.size(); ++i)
            s += faces[i] + (i + 1 < faces.size() ? "," : ";");
        return s + " }";
    };
    const DWORD open = D3DX_UNUSED32;
    // Fan face i's neighbours, with the fan at faces base .. base + 9.
    const auto fanFace = [&](DWORD base, DWORD i) {
        return std::vector<DWORD>{base + (i + 9) % 10, open, base + (i + 1) % 10};
    };
    struct Case {
        const char* what;
        bool strayFirst;
        std::vector<DWORD> adjacency;
    };
    std::vector<Case> cases(2);
    cases[0] = {"stray face last", false, {}};
    for (DWORD i = 0; i < 10; ++i) {
        const auto n = fanFace(0, i);
        cases[0].adjacency.insert(cases[0].adjacency.end(), n.begin(), n.end());
    }
    cases[0].adjacency.insert(cases[0].adjacency.end(), {open, open, open});
    cases[1] = {"stray face first", true, {9 + 1, open, open}};
    for (DWORD i = 0; i < 10; ++i) {
        auto n = fanFace(1, i);
        if (i == 0)
            n[0] = open;  // its edge 0-1 went to the stray face
        if (i == 9)
            n[2] = 0;
        cases[1].adjacency.insert(cases[1].adjacency.end(), n.begin(), n.end());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l = LoadFirstMesh(mesh(c.strayFirst));
        ASSERT_EQ(l.hr, D3D_OK);
        ASSERT_EQ(l.mesh->GetNumFaces(), 11u);
        EXPECT_EQ(std::vector<DWORD>(l.Adjacency(), l.Adjacency() + 33), c.adjacency);
    }
}

TEST(D3DXLoadMesh, ManyVerticesGetThirtyTwoBitIndices)
{
    std::string s = kHeader + "Mesh { 70000;";
    for (int i = 0; i < 70000; ++i)
        s += std::to_string(i) + ";0;0;,";
    s.back() = ';';
    s += " 1; 3;0,69998,69999;; }";
    Loaded l = LoadFirstMesh(s);
    ASSERT_EQ(l.hr, D3D_OK);
    EXPECT_TRUE(l.mesh->GetOptions() & D3DXMESH_32BIT);
    EXPECT_EQ(Indices(l.mesh.get())[2], 69999u);
}

// Meshes built a run of faces a thread against the same meshes built by one
// thread: runs as short as one face put a boundary between every two faces.
class D3DXLoadMeshInRuns : public ::testing::Test {
protected:
    void TearDown() override { d3dxmesh::BuildLimits() = {}; }

    // Faces of one to five corners over few positions, each corner with a
    // normal of few, so that many positions meet several normals, first
    // ones and later ones; fewer material indices than faces. The bad face,
    // when given, gets the fault named.
    enum class Fault { None, NormalIndex, NormalCornerCount, Material };
    static std::string Mesh(unsigned seed, Fault fault = Fault::None, int badFace = -1)
    {
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        constexpr int kPositions = 24, kNormals = 4, kFaces = 60, kMaterials = 3;
        std::string s = kHeader + "Mesh { " + std::to_string(kPositions) + ";";
        for (int p = 0; p < kPositions; ++p)
            s += std::to_string(p) + ";" + std::to_string(p % 5) + ";" + std::to_string(p / 5) + ";" + (p + 1 < kPositions ? "," : ";");
        std::string faces = " " + std::to_string(kFaces) + ";", normalFaces = faces, materials;
        for (int f = 0; f < kFaces; ++f) {
            const int n = f == badFace ? 3 : 1 + pick(5);  // a face of two corners has no material to check
            faces += std::to_string(n) + ";";
            normalFaces += std::to_string(f == badFace && fault == Fault::NormalCornerCount ? n + 1 : n) + ";";
            for (int k = 0; k < n; ++k) {
                faces += std::to_string(pick(kPositions)) + (k + 1 < n ? "," : "");
                normalFaces += std::to_string(f == badFace && fault == Fault::NormalIndex ? kNormals : pick(kNormals)) +
                               (k + 1 < n || (f == badFace && fault == Fault::NormalCornerCount) ? "," : "");
            }
            if (f == badFace && fault == Fault::NormalCornerCount)
                normalFaces += "0";
            faces += f + 1 < kFaces ? ";," : ";;";
            normalFaces += f + 1 < kFaces ? ";," : ";;";
            if (f < kFaces - 7)
                materials += std::to_string(f == badFace && fault == Fault::Material ? kMaterials : pick(kMaterials)) + ",";
        }
        materials.back() = ';';
        s += faces + "\n MeshNormals { " + std::to_string(kNormals) + ";";
        for (int n = 0; n < kNormals; ++n)
            s += std::to_string(n) + ";1;0;" + (n + 1 < kNormals ? "," : ";");
        s += normalFaces + " }\n MeshMaterialList { " + std::to_string(kMaterials) + "; " +
             std::to_string(kFaces - 7) + "; " + materials;
        for (int i = 0; i < kMaterials; ++i)
            s += " Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }";
        return s + " } }\n";
    }

    struct Built {
        HRESULT hr = E_FAIL;
        std::uint32_t vertices = 0;
        std::vector<std::uint32_t> indices;
        std::vector<DWORD> attributes, adjacency;
        std::vector<std::uint8_t> vertexBytes;
        bool operator==(const Built&) const = default;
    };
    static Built Build(const std::string& text)
    {
        Loaded l = LoadFirstMesh(text);
        Built b;
        b.hr = l.hr;
        if (FAILED(l.hr))
            return b;
        b.vertices = l.mesh->GetNumVertices();
        b.indices = Indices(l.mesh.get());
        b.attributes = Attributes(l.mesh.get());
        b.adjacency.assign(l.Adjacency(), l.Adjacency() + l.mesh->GetNumFaces() * 3);
        b.vertexBytes = VertexBytes(l.mesh.get());
        return b;
    }
    static Built BuildInRuns(const std::string& text, std::size_t runFaces)
    {
        d3dxmesh::BuildLimits() = {1, runFaces};
        Built b = Build(text);
        d3dxmesh::BuildLimits() = {};
        return b;
    }
};

TEST_F(D3DXLoadMeshInRuns, TheSameMeshWhereverTheRunsEnd)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const std::string text = Mesh(seed);
        const Built alone = Build(text);
        ASSERT_EQ(alone.hr, D3D_OK);
        ASSERT_GT(alone.vertices, 24u) << "no position met a second normal";
        for (std::size_t run : {1, 2, 3, 7, 59, 60}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", runs of " + std::to_string(run) + " faces");
            EXPECT_TRUE(BuildInRuns(text, run) == alone);
        }
    }
    // Without normals every vertex is its position.
    const std::string grid = GridMesh(6, 3, 5);
    EXPECT_TRUE(BuildInRuns(grid, 1) == Build(grid));
}

TEST_F(D3DXLoadMeshInRuns, ABadFaceInAnyRunFailsTheLoad)
{
    for (Fault fault : {Fault::NormalIndex, Fault::NormalCornerCount, Fault::Material}) {
        for (int face : {0, 29, 52}) {
            SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + " in face " + std::to_string(face));
            const std::string text = Mesh(3, fault, face);
            EXPECT_EQ(Build(text).hr, D3DXERR_INVALIDDATA);
            for (std::size_t run : {1, 4, 30})
                EXPECT_EQ(BuildInRuns(text, run).hr, D3DXERR_INVALIDDATA);
        }
    }
}

TEST(D3DXMeshOptimize, CompactAndAttributeSortKeepEveryTriangle)
{
    // Faces with attributes 1,0,1,0; vertex 4 is used by no face.
    Loaded l = LoadFirstMesh(kHeader +
                             "Mesh { 6; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 9;9;9;, 2;2;0;; 4;\n"
                             " 3;0,1,2;, 3;0,2,3;, 3;1,5,2;, 3;2,5,3;;\n"
                             " MeshMaterialList { 2; 4; 1,0,1,0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
                             "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }");
    ASSERT_EQ(l.hr, D3D_OK);
    ID3DXMesh* mesh = l.mesh.get();
    const auto oldFloats = Floats(mesh);
    const auto oldIdx = Indices(mesh);
    const std::vector<DWORD> oldAdjacency(l.Adjacency(), l.Adjacency() + 12);
    std::vector<DWORD> adjacency(12), faceRemap(4);
    Ref<ID3DXBuffer> vertexRemap;
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT, l.Adjacency(), adjacency.data(),
                                    faceRemap.data(), vertexRemap.Out()),
              D3D_OK);
    EXPECT_EQ(mesh->GetNumVertices(), 5u);
    EXPECT_EQ(Attributes(mesh), (std::vector<DWORD>{0, 0, 1, 1}));
    EXPECT_EQ(faceRemap, (std::vector<DWORD>{1, 3, 0, 2}));
    ASSERT_EQ(vertexRemap->GetBufferSize(), 5 * sizeof(DWORD));
    const auto* vmap = static_cast<const DWORD*>(vertexRemap->GetBufferPointer());
    const auto newIdx = Indices(mesh);
    const auto newFloats = Floats(mesh);
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(vmap[newIdx[f * 3 + k]], oldIdx[faceRemap[f] * 3 + k]);
            EXPECT_EQ(Position(newFloats, mesh, newIdx[f * 3 + k]),
                      Position(oldFloats, mesh, oldIdx[faceRemap[f] * 3 + k]));
            const DWORD oldNeighbour = oldAdjacency[faceRemap[f] * 3 + k];
            EXPECT_EQ(adjacency[f * 3 + k] == D3DX_UNUSED32 ? D3DX_UNUSED32 : faceRemap[adjacency[f * 3 + k]],
                      oldNeighbour);
        }
    const auto table = Table(mesh);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].AttribId, 0u);
    EXPECT_EQ(table[0].FaceStart, 0u);
    EXPECT_EQ(table[0].FaceCount, 2u);
    EXPECT_EQ(table[1].AttribId, 1u);
    EXPECT_EQ(table[1].FaceStart, 2u);
    EXPECT_EQ(table[1].FaceCount, 2u);
    for (const auto& r : table)
        for (DWORD f = r.FaceStart; f < r.FaceStart + r.FaceCount; ++f)
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(newIdx[f * 3 + k], r.VertexStart);
                EXPECT_LT(newIdx[f * 3 + k], r.VertexStart + r.VertexCount);
            }
}

TEST(D3DXMeshOptimize, VertexCacheOrderKeepsSubsetsAndCutsCacheMisses)
{
    Loaded l = LoadFirstMesh(GridMesh(40, 3, 7));
    ASSERT_EQ(l.hr, D3D_OK);
    ID3DXMesh* mesh = l.mesh.get();
    const auto before = Geometry(mesh);
    const double missesBefore = CacheMissesPerTriangle(Indices(mesh), 16);
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                                    l.Adjacency(), nullptr, nullptr, nullptr),
              D3D_OK);
    EXPECT_EQ(Geometry(mesh), before);
    EXPECT_EQ(Table(mesh).size(), 3u);
    const auto idx = Indices(mesh);
    const double missesAfter = CacheMissesPerTriangle(idx, 16);
    EXPECT_GT(missesBefore, 1.5);
    EXPECT_LT(missesAfter, 0.85);
    // Vertices come in the order the faces first use them.
    std::uint32_t next = 0;
    for (std::uint32_t v : idx) {
        EXPECT_LE(v, next);
        if (v == next)
            ++next;
    }
}

// Everything OptimizeInplace promises, checked against the mesh before it,
// over the flag sets, both index sizes, faces already in subset order or
// not, and faces marked unused.
TEST(D3DXMeshOptimize, EveryFlagSetKeepsFacesVerticesAndRemapsConsistent)
{
    struct FlagSet {
        const char* what;
        DWORD flags;
    };
    const FlagSet flagSets[] = {
        {"nothing", 0},
        {"compact", D3DXMESHOPT_COMPACT},
        {"attribute sort", D3DXMESHOPT_ATTRSORT},
        {"vertex cache", D3DXMESHOPT_VERTEXCACHE},
        {"attribute sort, vertices kept", D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_IGNOREVERTS},
        {"vertex cache, vertices kept", D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_IGNOREVERTS},
    };
    enum class Unused { None, EveryFifthFace, AllFaces };
    for (const bool shuffled : {true, false})
        for (const DWORD width : {DWORD{0}, DWORD{D3DXMESH_32BIT}})
            for (const Unused unused : {Unused::None, Unused::EveryFifthFace, Unused::AllFaces})
                for (const FlagSet& set : flagSets) {
                    SCOPED_TRACE(std::string(set.what) + (shuffled ? ", shuffled" : ", in order") +
                                 (width ? ", 32-bit" : ", 16-bit") + ", unused " +
                                 std::to_string(static_cast<int>(unused)));
                    Loaded l = LoadFirstMesh(
                        GridMesh(12, 3, 5, {.shuffled = shuffled, .unusedVertex = true, .normalsAndTexcoords = true}),
                        D3DXMESH_SYSTEMMEM | width);
                    ASSERT_EQ(l.hr, D3D_OK);
                    ID3DXMesh* mesh = l.mesh.get();
                    ASSERT_EQ(mesh->GetFVF(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
                    const DWORD oldFaceCount = mesh->GetNumFaces();
                    const DWORD oldVertexCount = mesh->GetNumVertices();
                    const DWORD stride = mesh->GetNumBytesPerVertex();
                    {
                        DWORD* a = nullptr;
                        ASSERT_EQ(mesh->LockAttributeBuffer(0, &a), D3D_OK);
                        for (DWORD f = 0; f < oldFaceCount; ++f)
                            if (unused == Unused::AllFaces || (unused == Unused::EveryFifthFace && f % 5 == 0))
                                a[f] = D3DX_UNUSED32;
                        mesh->UnlockAttributeBuffer();
                    }
                    const auto oldIdx = Indices(mesh);
                    const auto oldAttributes = Attributes(mesh);
                    const auto oldVertices = VertexBytes(mesh);
                    const std::vector<DWORD> oldAdjacency(l.Adjacency(), l.Adjacency() + oldFaceCount * 3);
                    std::vector<DWORD> adjacency(oldFaceCount * 3, 12345), faceRemap(oldFaceCount, 12345);
                    Ref<ID3DXBuffer> vertexRemap;
                    ASSERT_EQ(mesh->OptimizeInplace(set.flags, oldAdjacency.data(), adjacency.data(), faceRemap.data(),
                                                    vertexRemap.Out()),
                              D3D_OK);

                    const bool cache = (set.flags & D3DXMESHOPT_VERTEXCACHE) != 0;
                    const bool sort = cache || (set.flags & D3DXMESHOPT_ATTRSORT) != 0;
                    const bool compact = sort || (set.flags & D3DXMESHOPT_COMPACT) != 0;
                    const bool keepVertices = (set.flags & D3DXMESHOPT_IGNOREVERTS) != 0;
                    const auto kept = [&](DWORD f) { return !compact || oldAttributes[f] != D3DX_UNUSED32; };
                    std::vector<DWORD> keptFaces;
                    for (DWORD f = 0; f < oldFaceCount; ++f)
                        if (kept(f))
                            keptFaces.push_back(f);
                    const DWORD faceCount = mesh->GetNumFaces();
                    ASSERT_EQ(faceCount, keptFaces.size());

                    // Each kept face once, then nothing; in the old order unless sorted.
                    std::vector<DWORD> remapped(faceRemap.begin(), faceRemap.begin() + faceCount);
                    if (!sort) {
                        EXPECT_EQ(remapped, keptFaces);
                    }
                    std::sort(remapped.begin(), remapped.end());
                    EXPECT_EQ(remapped, keptFaces);
                    for (DWORD f = faceCount; f < oldFaceCount; ++f)
                        EXPECT_EQ(faceRemap[f], D3DX_UNUSED32);

                    // Every corner is the old vertex, its bytes moved with it;
                    // attributes and neighbours follow their faces.
                    const auto idx = Indices(mesh);
                    const auto attributes = Attributes(mesh);
                    const auto vertices = VertexBytes(mesh);
                    const DWORD vertexCount = mesh->GetNumVertices();
                    ASSERT_EQ(vertexRemap->GetBufferSize(), vertexCount * sizeof(DWORD));
                    const auto* vmap = static_cast<const DWORD*>(vertexRemap->GetBufferPointer());
                    for (DWORD v = 0; v < vertexCount; ++v) {
                        ASSERT_LT(vmap[v], oldVertexCount);
                        EXPECT_EQ(std::memcmp(&vertices[v * stride], &oldVertices[vmap[v] * stride], stride), 0);
                    }
                    EXPECT_EQ(std::set<DWORD>(vmap, vmap + vertexCount).size(), vertexCount);
                    for (DWORD f = 0; f < faceCount; ++f) {
                        const DWORD old = faceRemap[f];
                        EXPECT_EQ(attributes[f], oldAttributes[old]);
                        for (int k = 0; k < 3; ++k) {
                            ASSERT_LT(idx[f * 3 + k], vertexCount);
                            EXPECT_EQ(vmap[idx[f * 3 + k]], oldIdx[old * 3 + k]);
                            const DWORD oldNeighbour = oldAdjacency[old * 3 + k];
                            const DWORD neighbour = adjacency[f * 3 + k];
                            EXPECT_EQ(neighbour == D3DX_UNUSED32 ? D3DX_UNUSED32 : faceRemap[neighbour],
                                      oldNeighbour != D3DX_UNUSED32 && kept(oldNeighbour) ? oldNeighbour
                                                                                          : D3DX_UNUSED32);
                        }
                    }

                    // Vertices: only the used ones after a compaction, by first
                    // use after a cache order, else all as they were.
                    if (compact && !keepVertices) {
                        EXPECT_EQ(vertexCount, std::set<std::uint32_t>(idx.begin(), idx.end()).size());
                    } else {
                        EXPECT_EQ(vertexCount, oldVertexCount);
                        for (DWORD v = 0; v < vertexCount; ++v)
                            EXPECT_EQ(vmap[v], v);
                    }
                    if (cache && !keepVertices) {
                        std::uint32_t next = 0;
                        for (std::uint32_t v : idx) {
                            ASSERT_LE(v, next);
                            next += v == next;
                        }
                    }

                    // Sorted faces come with a table of their subsets' ranges.
                    const auto table = Table(mesh);
                    if (!sort) {
                        EXPECT_TRUE(table.empty());
                        continue;
                    }
                    EXPECT_TRUE(std::is_sorted(attributes.begin(), attributes.end()));
                    EXPECT_EQ(table.size(), std::set<DWORD>(attributes.begin(), attributes.end()).size());
                    DWORD start = 0;
                    for (const auto& r : table) {
                        EXPECT_EQ(r.FaceStart, start);
                        start += r.FaceCount;
                        for (DWORD f = r.FaceStart; f < r.FaceStart + r.FaceCount && f < faceCount; ++f) {
                            EXPECT_EQ(attributes[f], r.AttribId);
                            for (int k = 0; k < 3; ++k) {
                                EXPECT_GE(idx[f * 3 + k], r.VertexStart);
                                EXPECT_LT(idx[f * 3 + k], r.VertexStart + r.VertexCount);
                            }
                        }
                    }
                    EXPECT_EQ(start, faceCount);
                }
}

TEST(D3DXMeshOptimize, IndicesBeyondTheVerticesAreRefused)
{
    // A mesh whose indices its maker wrote: the second face names vertex 4 of 4.
    Ref<ID3DXMesh> mesh;
    ASSERT_EQ(D3DXCreateMeshFVF(2, 4, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, nullptr, mesh.Out()), D3D_OK);
    const std::vector<std::uint32_t> idx{0, 1, 2, 0, 2, 4};
    void* p = nullptr;
    ASSERT_EQ(mesh->LockIndexBuffer(0, &p), D3D_OK);
    for (std::size_t i = 0; i < idx.size(); ++i) {
        const auto w = static_cast<std::uint16_t>(idx[i]);
        std::memcpy(static_cast<std::uint8_t*>(p) + i * 2, &w, 2);
    }
    mesh->UnlockIndexBuffer();
    for (const std::size_t least : {std::size_t{64 * 1024}, std::size_t{1}}) {
        d3dxmesh::OptimiseLimits().leastFaces = least;  // the check split among threads too
        for (const DWORD flags : {DWORD{D3DXMESHOPT_COMPACT}, DWORD{D3DXMESHOPT_VERTEXCACHE}}) {
            EXPECT_EQ(mesh->OptimizeInplace(flags, nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
            EXPECT_EQ(Indices(mesh.get()), idx);
            EXPECT_EQ(mesh->GetNumVertices(), 4u);
        }
    }
    d3dxmesh::OptimiseLimits() = {};
}

// The optimiser's passes over every face or vertex split among threads give
// the mesh one thread gives: subsets, degenerate faces and vertices of
// several formats.
TEST(D3DXMeshOptimize, PassesSplitAmongThreadsGiveTheSameMesh)
{
    struct Result {
        std::vector<std::uint32_t> indices;
        std::vector<std::uint8_t> vertices;
        std::vector<DWORD> faceRemap, vertexRemap;
        bool operator==(const Result&) const = default;
    };
    const auto optimise = [](const std::string& text, std::size_t least) {
        Loaded l = LoadFirstMesh(text);
        EXPECT_EQ(l.hr, D3D_OK);
        Result r;
        if (FAILED(l.hr))
            return r;
        d3dxmesh::OptimiseLimits().leastFaces = least;
        r.faceRemap.resize(l.mesh->GetNumFaces());
        Ref<ID3DXBuffer> remap;
        EXPECT_EQ(l.mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, nullptr,
                                          nullptr, r.faceRemap.data(), remap.Out()),
                  D3D_OK);
        d3dxmesh::OptimiseLimits() = {};
        r.indices = Indices(l.mesh.get());
        r.vertices = VertexBytes(l.mesh.get());
        const auto* v = static_cast<const DWORD*>(remap->GetBufferPointer());
        r.vertexRemap.assign(v, v + remap->GetBufferSize() / sizeof(DWORD));
        return r;
    };
    const std::string degenerate = kHeader +
                                   "Mesh { 5; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 2;2;2;; 5; 3;0,1,2;, 3;0,0,3;, 3;2,2,2;, "
                                   "3;3,2,0;, 4;1,4,2,1;; }";
    for (const std::string& text : {GridMesh(12, 3, 7), GridMesh(9, 1, 2, {true, true, true}), degenerate}) {
        const Result alone = optimise(text, 64 * 1024);
        for (std::size_t least : {1, 5, 40})
            EXPECT_TRUE(optimise(text, least) == alone) << "split from " << least << " faces";
    }
}

// A large subset is drawn in pieces, each on its own, on several threads
// where the pieces are large: every face is kept in its subset's range, the
// vertices are numbered as first drawn, the cache misses stay cut, and the
// order is the same every time. Faces that lie in no order near their
// vertices keep their subsets whole: their order is the one without pieces.
TEST(D3DXMeshOptimize, LargeSubsetsDrawnInPiecesKeepEveryFaceAndTheCacheOrder)
{
    const auto optimise = [](const std::string& text, std::size_t pieceFaces, std::size_t leastFaces = 64 * 1024) {
        Loaded l = LoadFirstMesh(text);
        EXPECT_EQ(l.hr, D3D_OK);
        if (FAILED(l.hr))
            return std::make_pair(std::vector<std::uint32_t>{}, false);
        const auto before = Geometry(l.mesh.get());
        const std::size_t subsets = [&] {
            DWORD n = 0;
            l.mesh->GetAttributeTable(nullptr, &n);
            return n;
        }();
        d3dxmesh::OptimiseLimits().pieceFaces = pieceFaces;
        d3dxmesh::OptimiseLimits().leastFaces = leastFaces;
        const HRESULT hr = l.mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                                                   nullptr, nullptr, nullptr, nullptr);
        d3dxmesh::OptimiseLimits() = {};
        EXPECT_EQ(hr, D3D_OK);
        const bool same = Geometry(l.mesh.get()) == before && (subsets == 0 || Table(l.mesh.get()).size() >= subsets);
        return std::make_pair(Indices(l.mesh.get()), same);
    };
    struct Case {
        const char* name;
        int n;
        int subsets;
        std::size_t pieceFaces;
    };
    const Case cases[] = {
        {"pieces of 150 faces", 30, 3, 150},
        {"pieces of a thousand faces", 60, 3, 1000},
        // Two pieces of 52,900 faces: each worth a thread of its own.
        {"pieces on two threads", 230, 1, 52000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = GridMesh(c.n, c.subsets, 7, {.shuffled = false});
        const auto [idx, kept] = optimise(text, c.pieceFaces);
        EXPECT_TRUE(kept) << "a face or a subset was lost";
        EXPECT_EQ(optimise(text, c.pieceFaces).first, idx) << "another order on a second run";
        // The faces around each vertex listed a band of vertices a thread, as one thread lists them.
        EXPECT_EQ(optimise(text, c.pieceFaces, 64).first, idx);
        EXPECT_EQ(optimise(text, c.pieceFaces, std::size_t{1} << 30).first, idx);
        EXPECT_NE(optimise(text, std::size_t{1} << 30).first, idx) << "no pieces were drawn";
        std::uint32_t next = 0;
        for (std::uint32_t v : idx) {
            EXPECT_LE(v, next);
            if (v == next)
                ++next;
        }
        if (c.pieceFaces >= 1000) {
            EXPECT_LT(CacheMissesPerTriangle(idx, 16), 0.85);
        }
    }
    const std::string shuffled = GridMesh(30, 1, 7);
    EXPECT_EQ(optimise(shuffled, 7).first, optimise(shuffled, std::size_t{1} << 30).first);
}

TEST(D3DXMeshClone, CopiesSharedComponentsAndFillsNewOnes)
{
    Loaded l = LoadSample("test.x");
    ASSERT_EQ(l.hr, D3D_OK);
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;
    Ref<ID3DXMesh> clone;
    ASSERT_EQ(l.mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, fvf, nullptr, clone.Out()), D3D_OK);
    EXPECT_EQ(clone->GetNumBytesPerVertex(), 12u + 4 + 16);
    const auto from = Floats(l.mesh.get());
    const auto to = Floats(clone.get());
    for (DWORD v = 0; v < 24; ++v) {
        EXPECT_EQ(Position(to, clone.get(), v), Position(from, l.mesh.get(), v));
        D3DCOLOR diffuse;
        std::memcpy(&diffuse, &to[v * 8 + 3], 4);
        EXPECT_EQ(diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(to[v * 8 + 4], from[v * 8 + 6]);  // u of set 0
        EXPECT_EQ(to[v * 8 + 6], 0.0f);             // set 1 is new
    }
    EXPECT_EQ(Indices(clone.get()), Indices(l.mesh.get()));

    // Other pools need a device.
    EXPECT_EQ(l.mesh->CloneMeshFVF(D3DXMESH_MANAGED, fvf, nullptr, clone.Out()), D3DERR_INVALIDCALL);
}

TEST(D3DXMeshDevice, WriteOnlyCloneLivesInDeviceBuffersAndDrawsEachSubset)
{
    Loaded l = LoadFirstMesh(GridMesh(4, 2, 3));
    ASSERT_EQ(l.hr, D3D_OK);
    ASSERT_EQ(l.mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, l.Adjacency(), nullptr, nullptr, nullptr), D3D_OK);
    auto* device = new RecordingDevice();
    Ref<IDirect3DDevice9> deviceRef(device);
    Ref<ID3DXMesh> clone;
    ASSERT_EQ(l.mesh->CloneMeshFVF(D3DXMESH_WRITEONLY, l.mesh->GetFVF(), device, clone.Out()), D3D_OK);
    ASSERT_EQ(device->vertexBuffers.size(), 1u);
    ASSERT_EQ(device->indexBuffers.size(), 1u);
    EXPECT_EQ(device->calls[0], "CreateVertexBuffer(300, 8, 2, 0)");
    EXPECT_EQ(device->calls[1], "CreateIndexBuffer(192, 8, 101, 0)");
    // The device buffers hold the mesh's data.
    void* p = nullptr;
    l.mesh->LockVertexBuffer(D3DLOCK_READONLY, &p);
    EXPECT_EQ(std::memcmp(device->vertexBuffers[0]->bytes.data(), p, 300), 0);
    l.mesh->UnlockVertexBuffer();
    Ref<IDirect3DVertexBuffer9> vb;
    ASSERT_EQ(clone->GetVertexBuffer(vb.Out()), D3D_OK);
    EXPECT_EQ(vb.get(), device->vertexBuffers[0]);

    const auto table = Table(clone.get());
    ASSERT_EQ(table.size(), 2u);
    device->calls.clear();
    ASSERT_EQ(clone->DrawSubset(1), D3D_OK);
    EXPECT_EQ(device->calls,
              (std::vector<std::string>{"SetFVF(2)", "SetStreamSource(12)", "SetIndices", "DrawIndexedPrimitive"}));
    ASSERT_EQ(device->draws.size(), 1u);
    EXPECT_EQ(device->draws[0].startIndex, table[1].FaceStart * 3);
    EXPECT_EQ(device->draws[0].primitiveCount, table[1].FaceCount);
    EXPECT_EQ(device->draws[0].minVertex, table[1].VertexStart);
    EXPECT_EQ(device->draws[0].numVertices, table[1].VertexCount);
    EXPECT_EQ(clone->DrawSubset(7), D3D_OK);
    EXPECT_EQ(device->draws.size(), 1u);
}

TEST(D3DXMeshDevice, WriteOnlyCloneKeepsItsDataInTheDeviceBuffersAlone)
{
    Loaded l = LoadFirstMesh(GridMesh(30, 3, 5, {false, false, true}));
    ASSERT_EQ(l.hr, D3D_OK);
    ASSERT_EQ(l.mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr), D3D_OK);
    auto* device = new RecordingDevice();
    Ref<IDirect3DDevice9> deviceRef(device);
    Ref<ID3DXMesh> clone;
    ASSERT_EQ(l.mesh->CloneMeshFVF(D3DXMESH_WRITEONLY, l.mesh->GetFVF(), device, clone.Out()), D3D_OK);
    auto* ours = static_cast<d3dxmesh::Mesh*>(clone.get());
    EXPECT_FALSE(ours->HasSystemCopy()) << "a second system-memory copy of the mesh";
    // The data went into the device buffers once, by one lock each.
    ASSERT_EQ(device->vertexBuffers.size(), 1u);
    EXPECT_EQ(device->vertexBuffers[0]->locks, 1);
    EXPECT_EQ(device->indexBuffers[0]->locks, 1);
    // And comes back into system memory (as before a device reset) straight
    // from them, without a system-memory copy of the device mesh on the way.
    Ref<ID3DXMesh> back;
    ASSERT_EQ(clone->CloneMeshFVF(D3DXMESH_SYSTEMMEM, clone->GetFVF(), device, back.Out()), D3D_OK);
    EXPECT_FALSE(ours->HasSystemCopy());
    EXPECT_EQ(device->vertexBuffers[0]->locks, 2);
    EXPECT_EQ(VertexBytes(back.get()), VertexBytes(l.mesh.get()));
    EXPECT_EQ(Indices(back.get()), Indices(l.mesh.get()));
    // Asked for, the data comes back from the device buffers, whole.
    EXPECT_EQ(VertexBytes(clone.get()), VertexBytes(l.mesh.get()));
    EXPECT_EQ(Indices(clone.get()), Indices(l.mesh.get()));
    EXPECT_TRUE(ours->HasSystemCopy());
    ASSERT_EQ(clone->DrawSubset(0), D3D_OK);
    EXPECT_FALSE(ours->HasSystemCopy());
    // A system-memory mesh keeps its data: it has nowhere else.
    EXPECT_TRUE(static_cast<d3dxmesh::Mesh*>(l.mesh.get())->HasSystemCopy());
}

TEST(D3DXLoadMesh, AMeshLoadedWithoutAdjacencyIsTheSameMesh)
{
    const std::string grid = GridMesh(12, 3, 9, {true, true, true});
    Loaded with = LoadFirstMesh(grid);
    ASSERT_EQ(with.hr, D3D_OK);
    ASSERT_TRUE(with.adjacency);
    Ref<ID3DXMesh> without;
    Objects o = Enumerate(grid);
    ASSERT_EQ(o.top.size(), 1u);
    ASSERT_EQ(D3DXLoadMeshFromXof(o.top[0].get(), D3DXMESH_SYSTEMMEM, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  without.Out()),
              D3D_OK);
    for (ID3DXMesh* m : {with.mesh.get(), without.get()})
        ASSERT_EQ(m->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                                     m == without.get() ? nullptr : with.Adjacency(), nullptr, nullptr, nullptr),
                  D3D_OK);
    EXPECT_EQ(VertexBytes(with.mesh.get()), VertexBytes(without.get()));
    EXPECT_EQ(Indices(with.mesh.get()), Indices(without.get()));
    EXPECT_EQ(Table(with.mesh.get()).size(), Table(without.get()).size());
}

TEST(D3DXMeshDevice, UnsortedMeshDrawsEachRunOfTheSubset)
{
    Loaded l = LoadFirstMesh(kHeader +
                             "Mesh { 5; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 2;2;2;; 3; 3;0,1,2;, 3;0,2,3;, 3;1,4,2;;\n"
                             " MeshMaterialList { 2; 3; 1,0,1;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
                             "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }",
                             D3DXMESH_MANAGED, nullptr);
    EXPECT_EQ(l.hr, D3DERR_INVALIDCALL);  // a managed mesh needs a device

    auto* device = new RecordingDevice();
    Ref<IDirect3DDevice9> deviceRef(device);
    Loaded drawn = LoadFirstMesh(kHeader +
                                 "Mesh { 5; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 2;2;2;; 3; 3;0,1,2;, 3;0,2,3;, 3;1,4,2;;\n"
                                 " MeshMaterialList { 2; 3; 1,0,1;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
                                 "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }",
                                 D3DXMESH_SYSTEMMEM, device);
    ASSERT_EQ(drawn.hr, D3D_OK);
    ASSERT_EQ(drawn.mesh->DrawSubset(1), D3D_OK);
    ASSERT_EQ(device->draws.size(), 2u);
    EXPECT_EQ(device->draws[0].startIndex, 0u);
    EXPECT_EQ(device->draws[0].primitiveCount, 1u);
    EXPECT_EQ(device->draws[1].startIndex, 6u);
    EXPECT_EQ(device->draws[1].minVertex, 1u);
    EXPECT_EQ(device->draws[1].numVertices, 4u);

    // Without a device a system-memory mesh cannot draw.
    Loaded alone = LoadFirstMesh(kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }");
    ASSERT_EQ(alone.hr, D3D_OK);
    EXPECT_EQ(alone.mesh->DrawSubset(0), D3DERR_INVALIDCALL);
    Ref<IDirect3DVertexBuffer9> vb;
    ASSERT_EQ(alone.mesh->GetVertexBuffer(vb.Out()), D3D_OK);
    D3DVERTEXBUFFER_DESC desc{};
    ASSERT_EQ(vb->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(desc.Size, 36u);
    EXPECT_EQ(desc.FVF, static_cast<DWORD>(D3DFVF_XYZ));
}

TEST(D3DXMeshHelpers, VertexSizeOfFormats)
{
    struct Case {
        DWORD fvf;
        UINT size;
    };
    const Case cases[] = {
        {D3DFVF_XYZ, 12},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20},
        {D3DFVF_XYZB3 | D3DFVF_NORMAL, 36},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, 44},
        {D3DFVF_XYZ | D3DFVF_TEX3 | D3DFVF_TEXCOORDSIZE1(0) | D3DFVF_TEXCOORDSIZE3(1) | D3DFVF_TEXCOORDSIZE4(2),
         12 + 4 + 12 + 16},
        {D3DFVF_XYZW, 16},
        {0, 0},
        {0x4004, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(D3DXGetFVFVertexSize(c.fvf), c.size) << std::hex << c.fvf;
}

TEST(D3DXMeshHelpers, BoundingSphereOverStridedPositions)
{
    // Position, then a float of something else: stride 16.
    const float vertices[] = {-1, 0, 0, 99, 3, 0, 0, 99, 1, 4, 0, 99, 1, -4, 0, 99};
    D3DXVECTOR3 centre;
    float radius = 0;
    ASSERT_EQ(D3DXComputeBoundingSphere(reinterpret_cast<const D3DXVECTOR3*>(vertices), 4, 16, &centre, &radius),
              D3D_OK);
    EXPECT_FLOAT_EQ(centre.x, 1.0f);
    EXPECT_FLOAT_EQ(centre.y, 0.0f);
    EXPECT_FLOAT_EQ(radius, 4.0f);
    EXPECT_EQ(D3DXComputeBoundingSphere(reinterpret_cast<const D3DXVECTOR3*>(vertices), 4, 8, &centre, &radius),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXComputeBoundingSphere(nullptr, 4, 16, &centre, &radius), D3DERR_INVALIDCALL);
}
