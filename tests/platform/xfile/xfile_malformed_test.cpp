// Broken and hostile `.x` input must end in an error code, never in a crash
// or undefined behaviour (these tests also run under the sanitizers).
#include "xfile_load_support.h"

#include <random>

using namespace xtest;

namespace {

const std::string kHeader = "xof 0303txt 0032\n";

std::string SampleText(const char* name)
{
    const auto b = ReadBytes(Sample(name));
    return {b.begin(), b.end()};
}

int LoadAllMeshes(Objects& o)
{
    int loaded = 0;
    for (auto& t : o.top)
        loaded += LoadMeshes(t.get());
    return loaded;
}

HRESULT EndOf(const std::string& bytes)
{
    const Objects o = Enumerate(bytes);
    return FAILED(o.open) ? o.open : o.end;
}

HRESULT LoadOnlyMesh(const std::string& body)
{
    Objects o = Enumerate(kHeader + body);
    EXPECT_EQ(o.end, DXFILEERR_NOMOREOBJECTS);
    if (o.top.size() != 1)
        return E_FAIL;
    Ref<ID3DXMesh> mesh;
    DWORD n = 0;
    Ref<ID3DXBuffer> adjacency, materials;
    return D3DXLoadMeshFromXof(o.top[0].get(), D3DXMESH_SYSTEMMEM, nullptr, adjacency.Out(), materials.Out(),
                               nullptr, &n, mesh.Out());
}

}  // namespace

TEST(XFileMalformed, EveryTruncationOfEverySampleEndsInAnErrorOrAShorterFile)
{
    for (const char* name : {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x", "test.x",
                             "kwxport_test_cubewithvcolors.x"}) {
        SCOPED_TRACE(name);
        const std::string bytes = SampleText(name);
        Objects full = Enumerate(bytes);
        ASSERT_EQ(full.end, DXFILEERR_NOMOREOBJECTS);
        ASSERT_GT(LoadAllMeshes(full), 0);
        const bool text = bytes.compare(8, 4, "txt ") == 0;
        // Past the last object's closing brace only white space follows.
        const std::size_t essential = text ? bytes.rfind('}') + 1 : bytes.size();
        Ref<IDirectXFile> file = StandardFile();
        for (std::size_t cut = 0; cut < essential; ++cut) {
            Objects o = Enumerate(file.get(), bytes.substr(0, cut));
            const bool complete = o.open == DXFILE_OK && o.end == DXFILEERR_NOMOREOBJECTS &&
                                  o.top.size() == full.top.size();
            EXPECT_FALSE(complete) << "cut at " << cut;
            if (o.open == DXFILE_OK) {
                EXPECT_TRUE(o.end == DXFILEERR_NOMOREOBJECTS || FAILED(o.end));
            }
            LoadAllMeshes(o);
        }
    }
}

TEST(XFileMalformed, ScrambledBytesNeverCrash)
{
    std::mt19937 random(12345);
    Ref<IDirectXFile> file = StandardFile();
    for (const char* name : {"test_cube_binary.x", "test_cube_text.x", "test_cube_compressed.x"}) {
        const std::string bytes = SampleText(name);
        for (int round = 0; round < 600; ++round) {
            std::string copy = bytes;
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int k = 0; k < flips; ++k)
                copy[16 + random() % (copy.size() - 16)] = static_cast<char>(random());
            Objects o = Enumerate(file.get(), copy);
            LoadAllMeshes(o);
        }
    }
}

TEST(XFileMalformed, HugeCountsAreRefusedBeforeAllocating)
{
    struct Case {
        const char* what;
        std::string bytes;
        HRESULT end;
    };
    BinaryWriter list;
    list.Name("Mesh").OBrace().Token(6).Dword(0xFFFFFFFFu).Dword(1).CBrace();
    BinaryWriter name;
    name.Token(1).Dword(0x7FFFFFFFu).Raw("Mesh", 4);
    const Case cases[] = {
        {"vertex count", kHeader + "Mesh { 4294967295; 1;2;3;; 1; 3;0,0,0;;; }", DXFILEERR_BADARRAYSIZE},
        {"face size", kHeader + "Mesh { 1; 1;2;3;; 1; 4000000000;0,0,0;;; }", DXFILEERR_BADARRAYSIZE},
        {"fixed dimension",
         kHeader + "template Big { <11111111-0000-0000-0000-0000000000b1> array DWORD a[4000000000]; } Big { 1; }",
         DXFILEERR_BADARRAYSIZE},
        {"dimensions overflowing",
         kHeader + "template Big { <11111111-0000-0000-0000-0000000000b2> DWORD n; array DWORD a[n][n][n]; } "
                   "Big { 65536; 1; }",
         DXFILEERR_BADARRAYSIZE},
        {"count beyond 32 bits", kHeader + "Mesh { 99999999999; }", DXFILEERR_BADVALUE},
        {"binary list", list.Bytes(), DXFILEERR_PARSEERROR},
        {"binary name", name.Bytes(), DXFILEERR_PARSEERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EndOf(c.bytes), c.end);
    }
}

TEST(XFileMalformed, UndeclaredTemplatesAndBadTemplates)
{
    struct Case {
        const char* body;
        HRESULT end;
    };
    const Case cases[] = {
        {"Undeclared { 1; }", DXFILEERR_NOTEMPLATE},
        {"Frame { Undeclared { } }", DXFILEERR_NOTEMPLATE},
        {"template T { <11111111-0000-0000-0000-0000000000c1> Missing m; }", DXFILEERR_NOTEMPLATE},
        {"template T { <11111111-0000-0000-0000-0000000000c2> array DWORD a[n]; }", DXFILEERR_BADARRAYSIZE},
        {"template T { <11111111-0000-0000-0000-0000000000c3> FLOAT f; array DWORD a[f]; }",
         DXFILEERR_BADARRAYSIZE},
        {"template T { <not-a-guid> DWORD a; }", DXFILEERR_PARSEERROR},
        {"template T { <11111111-0000-0000-0000-0000000000c4> DWORD a; [ ... ]", DXFILEERR_PARSEERROR},
        {"Vector { 1; 2; }", DXFILEERR_PARSEERROR},
        {"Vector { 1; 2; 3; 4; }", DXFILEERR_PARSEERROR},
        {"Vector { 1; x; 3; }", DXFILEERR_PARSEERROR},
        {"TextureFilename { \"unterminated; }", DXFILEERR_PARSEERROR},
        {"Frame { { } }", DXFILEERR_PARSEERROR},
        {"} Frame { }", DXFILEERR_PARSEERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(EndOf(kHeader + c.body), c.end);
    }
}

TEST(XFileMalformed, DeepNestingIsBounded)
{
    std::string frames = kHeader;
    for (int i = 0; i < 100000; ++i)
        frames += "Frame{";
    EXPECT_EQ(EndOf(frames), DXFILEERR_PARSEERROR);

    // A long chain of templates each holding the previous one.
    std::string chain = kHeader + "template T0 { <11111111-0000-0000-0000-000000000000> DWORD a; }\n";
    for (int i = 1; i < 100; ++i) {
        char guid[40];
        std::snprintf(guid, sizeof guid, "11111111-0000-0000-0000-%012d", i);
        chain += "template T" + std::to_string(i) + " { <" + guid + "> T" + std::to_string(i - 1) + " m; }\n";
    }
    EXPECT_EQ(EndOf(chain), DXFILEERR_BADTYPE);

    // Nesting that real files use stays fine.
    std::string deep = kHeader;
    for (int i = 0; i < 200; ++i)
        deep += "Frame{";
    for (int i = 0; i < 200; ++i)
        deep += "}";
    EXPECT_EQ(EndOf(deep), DXFILEERR_NOMOREOBJECTS);
}

TEST(XFileMalformed, CompressedBlocksThatLie)
{
    const std::string good = SampleText("test_cube_compressed.x");
    ASSERT_EQ(EndOf(good), DXFILEERR_NOMOREOBJECTS);
    const auto patched = [&](std::size_t at, std::initializer_list<unsigned char> bytes) {
        std::string s = good;
        for (unsigned char b : bytes)
            s[at++] = static_cast<char>(b);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Offsets: 16 total size, 20 block's plain size, 22 its packed size, 24 "CK".
    const Case cases[] = {
        {"block claims more output", patched(20, {0xF1, 0x0A})},
        {"block claims less output", patched(20, {0x00, 0x0A})},
        {"block larger than 32 KiB", patched(20, {0x01, 0x80})},
        {"packed size past the end", patched(22, {0xFF, 0x7F})},
        {"packed size too small", patched(22, {0x10, 0x00})},
        {"signature", patched(24, {'C', 'Z'})},
        {"total larger than the blocks", patched(16, {0x00, 0x0C})},
        {"total below the header", patched(16, {0x08, 0x00, 0x00, 0x00})},
        {"total of 4 GiB", patched(16, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"deflate data", patched(40, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Objects o = Enumerate(c.bytes);
        EXPECT_TRUE(FAILED(o.open) || FAILED(o.end)) << std::hex << o.open << " " << o.end;
    }
}

TEST(XFileMalformed, MeshDataOutOfRangeFailsTheMeshLoad)
{
    const std::string quad = "4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;";
    struct Case {
        const char* what;
        std::string body;
        HRESULT hr;
    };
    const Case cases[] = {
        {"valid", "Mesh { " + quad + " 1; 4;0,1,2,3;; }", D3D_OK},
        {"face index", "Mesh { " + quad + " 1; 4;0,1,2,4;; }", D3DXERR_INVALIDDATA},
        {"no triangles", "Mesh { " + quad + " 1; 2;0,1;; }", D3DXERR_LOADEDMESHHASNODATA},
        {"normal index", "Mesh { " + quad + " 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 1; 3;0,0,1;; } }",
         D3DXERR_INVALIDDATA},
        {"normal face count", "Mesh { " + quad + " 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 2; 3;0,0,0;, 3;0,0,0;; } }",
         D3DXERR_INVALIDDATA},
        {"normal face size", "Mesh { " + quad + " 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 1; 4;0,0,0,0;; } }",
         D3DXERR_INVALIDDATA},
        {"texture coordinates missing", "Mesh { " + quad + " 1; 3;0,1,2;; MeshTextureCoords { 2; 0;0;, 1;1;; } }",
         D3DXERR_INVALIDDATA},
        {"colour index", "Mesh { " + quad + " 1; 3;0,1,2;; MeshVertexColors { 1; 9; 1;1;1;1;;; } }",
         D3DXERR_INVALIDDATA},
        {"material index", "Mesh { " + quad + " 1; 3;0,1,2;; MeshMaterialList { 1; 1; 1;; } }",
         D3DXERR_INVALIDDATA},
        {"material reference", "Mesh { " + quad + " 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { Nowhere } } }",
         DXFILEERR_BADDATAREFERENCE},
        {"declaration too short",
         "Mesh { " + quad + " 1; 3;0,1,2;; DeclData { 1; 2;0;3;0;; 3; 0,0,0; } }", D3DXERR_INVALIDDATA},
        {"declaration type", "Mesh { " + quad + " 1; 3;0,1,2;; DeclData { 1; 99;0;3;0;; 0; } }",
         D3DXERR_INVALIDDATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadOnlyMesh(c.body), c.hr);
    }
}

TEST(XFileMalformed, RedeclaredTemplatesCannotFakeStrings)
{
    // A TextureFilename redeclared with a number where the string was: the
    // loader must not take the number for a pointer.
    const HRESULT hr = LoadOnlyMesh(
        "template TextureFilename { <a42790e1-7810-11cf-8f52-0040333594a3> DWORD a; DWORD b; }\n"
        "Mesh { 3; 0;0;0;, 1;0;0;, 1;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; "
        "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { 305419896; 305419896; } } } }");
    EXPECT_EQ(hr, D3D_OK);
}
