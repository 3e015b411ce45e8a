#include "d3d_error.h"
#include "d3d_fake_support.h"
#include "d3d_file.h"
#include "d3d_tar_file.h"
#include "dxerr.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const fs::path Samples = KESTRIX_X_SAMPLES_DIR;

// A mesh of one triangle per material (0..materials-1), each material with
// the given diffuse alpha and texture name ("" for none).
struct FileMaterial {
    float alpha;
    std::string texture;
};

std::string MeshText(const std::string& name, const std::vector<FileMaterial>& materials = {{1.0f, ""}})
{
    std::ostringstream x;
    const std::size_t n = materials.size();
    x << "Mesh " << name << " {\n " << 3 * n << ";\n";
    for (std::size_t i = 0; i < n; ++i)
        x << " " << i << ";0;0;, " << i << ";1;0;, " << i + 1 << ";0;0;" << (i + 1 == n ? ";" : ",") << "\n";
    x << " " << n << ";\n";
    for (std::size_t i = 0; i < n; ++i)
        x << " 3;" << 3 * i << "," << 3 * i + 1 << "," << 3 * i + 2 << ";" << (i + 1 == n ? ";" : ",") << "\n";
    x << " MeshMaterialList {\n  " << n << ";\n  " << n << ";\n";
    for (std::size_t i = 0; i < n; ++i)
        x << "  " << i << (i + 1 == n ? ";" : ",") << "\n";
    for (const FileMaterial& m : materials) {
        x << "  Material {\n   0.2;0.4;0.6;" << m.alpha << ";;\n   5.0;\n   0.1;0.1;0.1;;\n   0.0;0.0;0.0;;\n";
        if (!m.texture.empty())
            x << "   TextureFilename { \"" << m.texture << "\"; }\n";
        x << "  }\n";
    }
    x << " }\n}\n";
    return x.str();
}

std::string Translation(float x, float y, float z)
{
    std::ostringstream s;
    s << "FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, " << x << "," << y << "," << z << ",1;; }\n";
    return s.str();
}

std::vector<std::string> ChildNames(const TD3DFrame& frame)
{
    std::vector<std::string> names;
    for (const TD3DFrame* child = frame.FirstChild.get(); child; child = child->NextSibling.get())
        names.push_back(child->Name);
    return names;
}

// Vertices, indices (as 32-bit values, whatever their size) and face
// attributes of a mesh, for comparing two copies of it.
std::vector<std::uint8_t> MeshBytes(ID3DXMesh* mesh)
{
    std::vector<std::uint8_t> bytes;
    const auto append = [&](const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    void* p = nullptr;
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &p)))
        return {};
    append(p, std::size_t{mesh->GetNumVertices()} * mesh->GetNumBytesPerVertex());
    mesh->UnlockVertexBuffer();
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &p)))
        return {};
    for (DWORD i = 0; i < mesh->GetNumFaces() * 3; ++i) {
        const std::uint32_t index = (mesh->GetOptions() & D3DXMESH_32BIT) ? static_cast<const std::uint32_t*>(p)[i]
                                                                          : static_cast<const std::uint16_t*>(p)[i];
        append(&index, sizeof index);
    }
    mesh->UnlockIndexBuffer();
    DWORD* attributes = nullptr;
    if (FAILED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes)))
        return {};
    append(attributes, std::size_t{mesh->GetNumFaces()} * sizeof(DWORD));
    mesh->UnlockAttributeBuffer();
    return bytes;
}

D3DXVECTOR3 TranslationOf(const D3DMATRIX& m)
{
    return {m._41, m._42, m._43};
}

class SceneFile : public FakeDeviceTest {
protected:
    void SetUp() override
    {
        FakeDeviceTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        scene = std::make_unique<TD3DScene>(device);
        root = std::make_unique<TD3DFile>(scene.get());
    }
    void TearDown() override
    {
        root.reset();
        scene.reset();
        FakeDeviceTest::TearDown();
    }

    std::string Write(const std::string& name, const std::string& body)
    {
        const fs::path path = fs::path(folder.path().toStdString()) / name;
        std::ofstream(path, std::ios::binary) << "xof 0303txt 0032\n" << body;
        return path.string();
    }
    void CopySample(const std::string& sample, const std::string& name)
    {
        fs::copy_file(Samples / sample, fs::path(folder.path().toStdString()) / name);
    }
    int TexturesCreated() const { return static_cast<int>(fake.callTexts({"CreateTexture"}).size()); }

    QTemporaryDir folder;
    std::unique_ptr<TD3DScene> scene;
    std::unique_ptr<TD3DFile> root;
};

// --- the sample files -----------------------------------------------------------

TEST_F(SceneFile, CubeSamplesLoadTheSameTreeInEveryEncoding)
{
    for (const char* sample : {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x"}) {
        SCOPED_TRACE(sample);
        root = std::make_unique<TD3DFile>(scene.get());
        root->Load((Samples / sample).string());
        EXPECT_EQ(root->Name, "CD3DFile_Root");
        ASSERT_EQ(ChildNames(*root), std::vector<std::string>{"Root"});
        const TD3DFrame& frameRoot = *root->FirstChild;
        // The file's matrix swaps y and z.
        EXPECT_EQ(frameRoot.Transform, D3DXMATRIX(1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1));
        ASSERT_EQ(ChildNames(frameRoot), std::vector<std::string>{"Cube"});
        const TD3DMesh* mesh = frameRoot.FirstChild->Mesh.get();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->Name, "Cube");
        ASSERT_NE(mesh->SourceMesh, nullptr);
        EXPECT_EQ(mesh->SourceMesh->GetNumFaces(), 12u);
        ASSERT_EQ(mesh->NumMaterials, 1u);
        EXPECT_NEAR(mesh->Materials[0].Diffuse.r, 0.639216f, 1e-6f);
        EXPECT_EQ(mesh->TextureNames[0], "");
        EXPECT_EQ(mesh->Textures[0], nullptr);
        EXPECT_NEAR(mesh->BoundingRadius, std::sqrt(3.0f), 1e-4f);
    }
}

TEST_F(SceneFile, TextureNamesAreFoundBesideTheFileAndMissingOnesStayUntextured)
{
    root->Load((Samples / "test.x").string());
    const TD3DMesh* mesh = root->FirstChild->Mesh.get();
    ASSERT_NE(mesh, nullptr);
    // Kept as the file writes it; only the loader resolves it.
    EXPECT_EQ(mesh->TextureNames[0], R"(.\\test.png)");
    EXPECT_NE(mesh->Textures[0], nullptr);
    EXPECT_EQ(TexturesCreated(), 1);

    root = std::make_unique<TD3DFile>(scene.get());
    root->Load((Samples / "kwxport_test_cubewithvcolors.x").string());
    ASSERT_EQ(ChildNames(*root), std::vector<std::string>{"Box01"});
    const TD3DFrame& box = *root->FirstChild;
    EXPECT_FLOAT_EQ(box.Transform._42, -0.492126f);
    ASSERT_NE(box.Mesh, nullptr);
    ASSERT_EQ(box.Mesh->NumMaterials, 3u);
    for (IDirect3DTexture9* texture : box.Mesh->Textures)
        EXPECT_EQ(texture, nullptr);
}

// --- the frame tree -----------------------------------------------------------

TEST_F(SceneFile, SiblingsEndUpInReverseFileOrderWithTheirTransforms)
{
    const std::string file = Write("tree.x", Translation(1, 0, 0) +                                   //
                                                 "Frame A {\n" + Translation(0, 2, 0) +             //
                                                 "Frame A1 {\n" + Translation(0.5f, 0, 0) + "}\n" + //
                                                 "Frame A2 { }\n" + MeshText("meshA") + "}\n" +     //
                                                 "Frame B {\n" + Translation(0, 0, 3) + MeshText("meshB") + "}\n" +
                                                 "Frame C { }\n");
    root->Load(file);
    EXPECT_EQ(TranslationOf(root->Transform), D3DXVECTOR3(1, 0, 0));
    ASSERT_EQ(ChildNames(*root), (std::vector<std::string>{"C", "B", "A"}));
    const TD3DFrame& a = *root->FirstChild->NextSibling->NextSibling;
    EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"A2", "A1"}));
    EXPECT_EQ(TranslationOf(a.Transform), D3DXVECTOR3(0, 2, 0));
    ASSERT_NE(a.Mesh, nullptr);
    EXPECT_EQ(a.Mesh->Name, "meshA");

    // Drawing walks the tree in that order: each frame sets its world matrix,
    // draws its mesh and children, then puts its parent's matrix back.
    root->Restore();
    device->BeginScene();
    fake.clearCalls();
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 0, 0, 10);
    root->Render(world);
    device->EndScene();

    std::vector<D3DXVECTOR3> transforms;
    std::vector<D3DXVECTOR3> drawnAt;
    D3DXVECTOR3 current{};
    for (const FakeCall& call : fake.calls()) {
        if (call.method == "SetTransform" && call.args[0] == "256") {
            current = TranslationOf(*call.matrix);
            transforms.push_back(current);
        } else if (call.method == "DrawIndexedPrimitive") {
            drawnAt.push_back(current);
        }
    }
    const D3DXVECTOR3 r(1, 0, 10), c(1, 0, 10), b(1, 0, 13), pa(1, 2, 10), a1(1.5f, 2, 10);
    const std::vector<D3DXVECTOR3> pass = {c, r, b, r, pa, pa, pa, a1, pa, r};
    std::vector<D3DXVECTOR3> expected = {r};
    expected.insert(expected.end(), pass.begin(), pass.end());
    expected.insert(expected.end(), pass.begin(), pass.end());
    expected.push_back(D3DXVECTOR3(0, 0, 10));
    EXPECT_EQ(transforms, expected);
    EXPECT_EQ(drawnAt, (std::vector<D3DXVECTOR3>{b, pa}));
}

TEST_F(SceneFile, LongNamesAreCutTo255Bytes)
{
    const std::string name(300, 'n');
    root->Load(Write("long.x", "Frame " + name + " { " + MeshText(std::string(280, 'm')) + " }\n"));
    ASSERT_NE(root->FirstChild, nullptr);
    EXPECT_EQ(root->FirstChild->Name, std::string(255, 'n'));
    EXPECT_EQ(root->FirstChild->Mesh->Name, std::string(255, 'm'));
}

// --- loads that stop early ---------------------------------------------------------

struct StopCase {
    const char* name;
    std::string body;
    std::vector<std::string> rootChildren;
    std::string rootMesh;            // "" for none
    std::vector<std::string> firstChildren;
    std::string firstMesh;
};

// Test names show the case name, not the bytes of the case.
void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoadStops : public SceneFile, public testing::WithParamInterface<StopCase> {};

TEST_P(LoadStops, KeepingWhatWasReadBefore)
{
    const StopCase& c = GetParam();
    EXPECT_NO_THROW(root->Load(Write("stop.x", c.body)));
    EXPECT_EQ(ChildNames(*root), c.rootChildren);
    EXPECT_EQ(root->Mesh ? root->Mesh->Name : "", c.rootMesh);
    if (root->FirstChild) {
        EXPECT_EQ(ChildNames(*root->FirstChild), c.firstChildren);
        EXPECT_EQ(root->FirstChild->Mesh ? root->FirstChild->Mesh->Name : "", c.firstMesh);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadStops,
    testing::Values(
        StopCase{"SecondMeshInOneFrame",
                 "Frame F {\n Frame E { }\n" + MeshText("m1") + MeshText("m2") + " Frame G { }\n}\nFrame H { }\n",
                 {"F"}, "", {"E"}, "m1"},
        StopCase{"SecondMeshAtTopLevel", MeshText("a") + MeshText("b") + "Frame H { }\n", {}, "a", {}, ""},
        StopCase{"ReferenceChild", "Frame K { }\nFrame F {\n Frame X { }\n { K }\n Frame Y { }\n}\nFrame L { }\n",
                 {"F", "K"}, "", {"X"}, ""},
        StopCase{"BadMeshData",
                 "Frame F {\n Mesh bad {\n  3;\n  0;0;0;, 1;0;0;, 0;1;0;;\n  1;\n  3;0,1,7;;\n }\n}\nFrame H { }\n",
                 {"F"}, "", {}, "bad"}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(SceneFile, SetupFailuresRaiseTheDirectXText)
{
    try {
        root->Load((fs::path(folder.path().toStdString()) / "missing.x").string());
        FAIL() << "no error raised";
    } catch (const EDirectXError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("DXFILEERR_", 0), 0u) << error.what();
    }
    EXPECT_EQ(root->FirstChild, nullptr);
}

// --- materials, textures and passes --------------------------------------------------

TEST_F(SceneFile, EqualTextureNamesShareOneTextureAndAmbientIsDiffuse)
{
    CopySample("test.png", "shared.png");
    root->Load(Write("shared.x", MeshText("m", {{1.0f, "shared.png"}, {1.0f, ""}, {1.0f, "shared.png"},
                                                {1.0f, "missing.png"}})));
    const TD3DMesh& mesh = *root->Mesh;
    ASSERT_EQ(mesh.NumMaterials, 4u);
    EXPECT_EQ(TexturesCreated(), 1);
    EXPECT_NE(mesh.Textures[0], nullptr);
    EXPECT_EQ(mesh.Textures[2], mesh.Textures[0]);
    EXPECT_EQ(mesh.Textures[1], nullptr);
    EXPECT_EQ(mesh.Textures[3], nullptr);
    for (const D3DMATERIAL9& material : mesh.Materials) {
        EXPECT_EQ(material.Ambient.r, material.Diffuse.r);
        EXPECT_EQ(material.Ambient.g, material.Diffuse.g);
        EXPECT_EQ(material.Ambient.b, material.Diffuse.b);
        EXPECT_EQ(material.Ambient.a, material.Diffuse.a);
    }
    // Freeing the tree releases every slot's reference exactly once.
    root.reset();
    EXPECT_EQ(fake.liveObjects(), 2); // Direct3D and device: nothing of the mesh
}

TEST_F(SceneFile, SubsetsGoToThePassesTheirAlphaGives)
{
    CopySample("test.png", "a.png");
    root->Load(Write("alpha.x", MeshText("m", {{1.0f, "a.png"}, {0.5f, "a.png"}, {1.5f, ""}, {1.0f, ""}})));
    root->Restore();
    device->BeginScene();
    fake.clearCalls();
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    root->Render(world);
    device->EndScene();

    // One entry per subset drawn (by the alpha of its material), the depth
    // write switches and the texture bindings, in order.
    std::vector<std::string> seen;
    float alpha = -1.0f;
    for (const FakeCall& call : fake.calls()) {
        if (call.method == "SetMaterial")
            alpha = call.material->Diffuse.a;
        else if (call.method == "DrawIndexedPrimitive")
            seen.push_back("draw " + std::to_string(alpha).substr(0, 3));
        else if (call.method == "SetRenderState" && call.args[0] == "14")
            seen.push_back("zwrite " + call.args[1]);
        else if (call.method == "SetTexture")
            seen.push_back(call.args[1]);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"tex#1", "draw 1.0", "null", "draw 1.5", "draw 1.0",  // opaque
                                              "zwrite 0", "tex#1", "draw 0.5", "null", "draw 1.5", "zwrite 1"}));
}

TEST_F(SceneFile, DeviceCopiesLiveBetweenRestoreAndInvalidateOnly)
{
    root->Load((Samples / "test.x").string());
    TD3DMesh& mesh = *root->FirstChild->Mesh;
    EXPECT_EQ(mesh.DrawMesh, nullptr);
    const std::vector<std::uint8_t> loaded = MeshBytes(mesh.SourceMesh);
    root->Restore();
    ASSERT_NE(mesh.DrawMesh, nullptr);
    EXPECT_GT(fake.device()->defaultPoolResources(), 0);
    EXPECT_EQ(mesh.SourceMesh, nullptr) << "the system-memory copy outlived the device copy";

    root->Invalidate();
    EXPECT_EQ(mesh.DrawMesh, nullptr);
    EXPECT_EQ(fake.device()->defaultPoolResources(), 0);
    D3DPRESENT_PARAMETERS pp = fake.device()->presentParameters();
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    ASSERT_NE(mesh.SourceMesh, nullptr);
    EXPECT_EQ(MeshBytes(mesh.SourceMesh), loaded) << "the copy back from the device differs";
    EXPECT_NE(mesh.Textures[0], nullptr);

    fake.failNext("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_THROW(root->Restore(), EDirectXError);
    root->Restore();
    EXPECT_NE(mesh.DrawMesh, nullptr);
    root->Invalidate();
}

TEST_F(SceneFile, AMeshReleasedForGoodIsNotReadBack)
{
    root->Load((Samples / "test.x").string());
    TD3DMesh& mesh = *root->FirstChild->Mesh;
    root->Restore();
    ASSERT_NE(mesh.DrawMesh, nullptr);
    const std::size_t callsBefore = fake.calls().size();
    root->Invalidate(false);
    EXPECT_EQ(mesh.DrawMesh, nullptr);
    EXPECT_EQ(mesh.SourceMesh, nullptr) << "the mesh was copied back although it is deleted next";
    EXPECT_EQ(fake.device()->defaultPoolResources(), 0);
    for (std::size_t i = callsBefore; i < fake.calls().size(); ++i)
        EXPECT_NE(fake.calls()[i].method, "Lock") << "a device buffer was read";
}

// --- textures and files from an archive -------------------------------------------------

std::string TarMember(const std::string& name, const std::string& data)
{
    std::string header(512, '\0');
    name.copy(header.data(), 99);
    std::snprintf(header.data() + 100, 8, "%07o", 0644);
    std::snprintf(header.data() + 124, 12, "%011o", static_cast<unsigned>(data.size()));
    header[156] = '0';
    std::string("ustar").copy(header.data() + 257, 5);
    std::string padded = data;
    padded.resize((data.size() + 511) / 512 * 512, '\0');
    return header + padded;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::unique_ptr<TextureArchive> ArchiveOf(const std::string& bytes)
{
    return std::make_unique<TextureArchive>(std::make_unique<std::istringstream>(bytes));
}

TEST(TextureArchive, IndexesMembersByName)
{
    auto archive = ArchiveOf(TarMember("a.txt", "hello") + TarMember("dir/b.bin", std::string(700, 'x')) +
                             TarMember("empty", "") + std::string(1024, '\0'));
    EXPECT_TRUE(archive->FileExists("a.txt"));
    EXPECT_TRUE(archive->FileExists(".\\dir\\b.bin"));
    EXPECT_FALSE(archive->FileExists("A.TXT"));
    EXPECT_EQ(archive->FileSize("dir/b.bin"), 700);
    EXPECT_EQ(archive->FileSize("absent"), 0);
    std::string buffer(700, '\0');
    EXPECT_EQ(archive->ReadFile("a.txt", buffer.data()), 5);
    EXPECT_EQ(buffer.substr(0, 5), "hello");
    EXPECT_EQ(archive->ReadFile("dir/b.bin", buffer.data()), 700);
    EXPECT_EQ(buffer, std::string(700, 'x'));
    EXPECT_EQ(archive->ReadFile("absent", buffer.data()), 0);

    EXPECT_THROW(ArchiveOf("not a tar archive at all" + std::string(600, ' ')), EDirectXError);
}

using ArchiveTextures = FakeDeviceTest;

TEST_F(ArchiveTextures, LoadOnlyFromPresentNonEmptyMembers)
{
    auto archive = ArchiveOf(TarMember("t.png", ReadAll(Samples / "test.png")) + TarMember("empty.png", ""));
    struct Case {
        const char* name;
        TextureArchive* archive;
        HRESULT expected;
    };
    for (const Case& c : {Case{"t.png", nullptr, D3DERR_INVALIDCALL}, Case{"absent.png", archive.get(), D3DERR_NOTFOUND},
                          Case{"empty.png", archive.get(), D3DERR_NOTFOUND}, Case{"t.png", archive.get(), D3D_OK}}) {
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(&window); // must be cleared
        EXPECT_EQ(LoadTextureFromArchive(device, c.name, c.archive, D3DX_DEFAULT, D3DX_DEFAULT, 4, 0, D3DFMT_UNKNOWN,
                                         D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
                  c.expected)
            << c.name;
        EXPECT_EQ(texture != nullptr, SUCCEEDED(c.expected)) << c.name;
        SafeRelease(texture);
    }
}

TEST_F(ArchiveTextures, FileAndTexturesComeFromTheArchive)
{
    auto archive = ArchiveOf(TarMember("model.x", "xof 0303txt 0032\nFrame F {\n" + MeshText("m", {{1.0f, "t.png"}}) +
                                                      "}\n") +
                             TarMember("t.png", ReadAll(Samples / "test.png")));
    TD3DScene scene(device);
    {
        TD3DFile root(&scene);
        root.Load("model.x", archive.get());
        ASSERT_NE(root.FirstChild, nullptr);
        ASSERT_NE(root.FirstChild->Mesh, nullptr);
        EXPECT_NE(root.FirstChild->Mesh->Textures[0], nullptr);
    }
    TD3DFile absent(&scene);
    EXPECT_THROW(absent.Load("absent.x", archive.get()), EDirectXError);
}

} // namespace
