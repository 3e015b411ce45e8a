// Arrays read in place from a mapped binary file, text arrays read on several
// threads, and the large-block memory behind both: each must give exactly
// the bytes the plain, one-value-at-a-time reading gives.
#include "d3dx9mesh.h"
#include "d3dx9mesh_impl.h"
#include "large_blocks.h"
#include "xfile_lexers.h"
#include "xfile_document.h"
#include "grid_mesh_files.h"
#include "xfile_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using xtest::Grid;
using xtest::GridBinary;
using xtest::GridText;
using xtest::Ref;

class TempFile {
public:
    explicit TempFile(const std::string& bytes)
        : path_((std::filesystem::temp_directory_path() /
                 ("kestrix_in_place_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++) + ".x"))
                    .string())
    {
        std::ofstream(path_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    static inline int counter_ = 0;
    std::string path_;
};

// Every object of a file in file order, depth first, with its whole data and
// the number of pieces that data lies in.
struct Flat {
    HRESULT open = DXFILE_OK, end = DXFILE_OK;
    DWORD errorLine = 0;
    std::vector<std::vector<std::uint8_t>> data;
    std::size_t mostPieces = 0;
};

void Collect(IDirectXFileData* d, Flat& out)
{
    // A STRING member holds a pointer, which differs between two readings:
    // such objects are compared by their strings.
    std::vector<std::uint8_t> strings;
    for (std::size_t i = 0; i < 8; ++i)
        if (const char* text = xfile::StringMember(d, i))
            strings.insert(strings.end(), text, text + std::strlen(text) + 1);
    out.data.push_back(strings.empty() ? xtest::DataOf(d) : strings);
    std::vector<std::span<const std::uint8_t>> pieces;
    EXPECT_TRUE(xfile::DataPieces(d, pieces));
    out.mostPieces = std::max(out.mostPieces, pieces.size());
    for (;;) {
        Ref<IDirectXFileObject> c;
        if (d->GetNextObject(c.Out()) != DXFILE_OK)
            break;
        Ref<IDirectXFileData> child;
        if (SUCCEEDED(c->QueryInterface(IID_IDirectXFileData, child.OutVoid())))
            Collect(child.get(), out);
    }
}

Flat Read(const std::string& bytes, bool fromFile)
{
    Flat out;
    const auto file = xtest::StandardFile();
    Ref<IDirectXFileEnumObject> e;
    if (fromFile) {
        const TempFile temp(bytes);
        out.open = file->CreateEnumObject(const_cast<char*>(temp.path().c_str()), DXFILELOAD_FROMFILE, e.Out());
    } else {
        out.open = xtest::OpenMemory(file.get(), bytes, e);
    }
    if (FAILED(out.open))
        return out;
    for (;;) {
        Ref<IDirectXFileData> d;
        out.end = e->GetNextDataObject(d.Out());
        if (out.end != DXFILE_OK)
            break;
        Collect(d.get(), out);
    }
    out.errorLine = DirectXFileErrorLine(e.get());
    return out;
}

TEST(XFileInPlace, BinaryArraysReadInPlaceEqualTheCopies)
{
    // Large enough for its arrays to be read in place.
    const std::string bytes = GridBinary(Grid{120});
    const Flat inPlace = Read(bytes, true), copied = Read(bytes, false);
    ASSERT_EQ(inPlace.open, DXFILE_OK);
    EXPECT_EQ(inPlace.end, DXFILEERR_NOMOREOBJECTS);
    EXPECT_GT(inPlace.mostPieces, 1u) << "nothing was read in place";
    EXPECT_EQ(copied.mostPieces, 1u);
    EXPECT_EQ(inPlace.data, copied.data);
}

TEST(XFileInPlace, EverySampleEncodingReadsTheSameFromFileAndFromMemory)
{
    for (const auto& entry : std::filesystem::directory_iterator(xtest::SampleDir())) {
        if (entry.path().extension() != ".x")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const auto raw = xtest::ReadBytes(entry.path().string());
        const std::string bytes(raw.begin(), raw.end());
        const Flat fromFile = Read(bytes, true), fromMemory = Read(bytes, false);
        EXPECT_EQ(fromFile.open, fromMemory.open);
        EXPECT_EQ(fromFile.end, fromMemory.end);
        EXPECT_EQ(fromFile.data, fromMemory.data);
    }
}

TEST(XFileInParallel, TextArraysReadOnSeveralThreadsEqualOneByOneAndBinary)
{
    // Enough faces for the counted lists and the arrays to be split between threads.
    const Grid g{190};
    const Flat parallel = Read(GridText(g, false), true);
    const Flat oneByOne = Read(GridText(g, true), true);
    const Flat binary = Read(GridBinary(g), false);
    ASSERT_EQ(parallel.open, DXFILE_OK);
    EXPECT_EQ(parallel.end, DXFILEERR_NOMOREOBJECTS);
    EXPECT_EQ(parallel.data, oneByOne.data);
    EXPECT_EQ(parallel.data, binary.data);
}

TEST(XFileInParallel, ArraysInBlocksOfTheirOwnReadAsInTheObjectsData)
{
    // Positions take 41 * 41 * 12 bytes, the faces 3200 * 16: blocks of their
    // own from every array, from exactly the positions' size, from just past
    // it, and never, each read on several threads and one value at a time
    // (which reads the faces, one by one, into the object's data).
    const Grid g{40};
    const std::size_t positions = std::size_t{41} * 41 * 12, faces = std::size_t{3200} * 16;
    const Flat binary = Read(GridBinary(g), false);
    for (const std::size_t own : {std::size_t{4}, positions, positions + 4, std::size_t{1} << 30}) {
        for (const bool comments : {false, true}) {
            SCOPED_TRACE("blocks from " + std::to_string(own) + " bytes" + (comments ? ", one by one" : ""));
            xfile::TextLimits() = {8, 64, 1, 0, own};
            const Flat text = Read(GridText(g, comments), true);
            xfile::TextLimits() = xfile::ParallelTextLimits{};
            ASSERT_EQ(text.open, DXFILE_OK);
            EXPECT_EQ(text.end, DXFILEERR_NOMOREOBJECTS);
            EXPECT_EQ(text.data, binary.data);
            EXPECT_EQ(text.mostPieces > 1, own <= (comments ? positions : faces));
        }
    }
}

TEST(XFileInParallel, ABrokenValueFailsAsItDoesOneByOne)
{
    const Grid g{190};
    for (const char* corrupt : {"7x", "7.5", "{", "\"7\""}) {
        SCOPED_TRACE(corrupt);
        const Flat parallel = Read(GridText(g, false, corrupt), false);
        const Flat oneByOne = Read(GridText(g, true, corrupt), false);
        EXPECT_TRUE(FAILED(parallel.end));
        EXPECT_EQ(parallel.end, oneByOne.end);
        EXPECT_EQ(parallel.data.size(), oneByOne.data.size());
    }
}

// Text arrays split among threads at every place a small file allows: the
// limits made so small that arrays of a hundred values are split, into
// stretches of a few bytes each, so that a stretch's boundary falls before
// every value, comment, string and template name in turn. Each reading must
// equal the reading of the same file one value at a time, errors and their
// lines included.
class XFileChunkBoundaries : public ::testing::Test {
protected:
    void TearDown() override { xfile::TextLimits() = xfile::ParallelTextLimits{}; }

    // The reading with its arrays split into stretches of at most that many
    // bytes, the threads copying the text out of the file in pieces of
    // pieceBytes; *splitReads receives the arrays that were.
    static Flat ReadInStretches(const std::string& bytes, std::size_t stretchBytes, std::size_t* splitReads = nullptr,
                                std::size_t pieceBytes = xfile::ParallelTextLimits{}.pieceBytes)
    {
        xfile::TextLimits() = {8, 32, 1, stretchBytes};
        xfile::TextLimits().pieceBytes = pieceBytes;
        const std::size_t before = xfile::SplitTextReads();
        Flat f = Read(bytes, true);
        if (splitReads)
            *splitReads = xfile::SplitTextReads() - before;
        xfile::TextLimits() = xfile::ParallelTextLimits{};
        return f;
    }

    // Returns the fewest arrays split at any of the stretch lengths.
    static std::size_t ExpectSameAtEveryBoundary(const std::string& bytes)
    {
        const std::size_t before = xfile::SplitTextReads();
        const Flat oneByOne = Read(bytes, true);
        EXPECT_EQ(xfile::SplitTextReads(), before) << "the file is large enough to be split with the usual limits";
        std::size_t fewest = SIZE_MAX;
        for (std::size_t stretch = 1; stretch <= 40; ++stretch) {
            // At odd lengths the text is copied out in pieces of 16 to 52
            // bytes, so that the ends of pieces fall everywhere too.
            const std::size_t piece = stretch % 2 ? 16 + stretch % 37 : xfile::ParallelTextLimits{}.pieceBytes;
            SCOPED_TRACE("stretches of " + std::to_string(stretch) + " bytes, pieces of " + std::to_string(piece));
            std::size_t split = 0;
            const Flat f = ReadInStretches(bytes, stretch, &split, piece);
            fewest = std::min(fewest, split);
            EXPECT_EQ(f.open, oneByOne.open);
            EXPECT_EQ(f.end, oneByOne.end);
            EXPECT_EQ(f.errorLine, oneByOne.errorLine);
            EXPECT_EQ(f.data, oneByOne.data);
        }
        return fewest;
    }
};

TEST_F(XFileChunkBoundaries, ArraysSplitAnywhereReadAsOneByOne)
{
    const Grid g{6};  // 49 vertices, 72 faces
    const std::string text = GridText(g, false);
    EXPECT_EQ(ReadInStretches(text, 5).data, Read(GridBinary(g), false).data);
    // Arrays of a plain file that are large enough to split: positions,
    // faces, normals, their faces, texture coordinates, face materials.
    constexpr std::size_t kArrays = 6;
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t split;  // the least arrays that must be split at every stretch length
    };
    const auto replaced = [&](const std::string& what, const std::string& with) {
        std::string s = text;
        for (std::size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += with.size())
            s.replace(at, what.size(), with);
        return s;
    };
    // The text with the nth face of the first list given a fourth corner.
    const auto quad = [&](int nth) {
        std::string s = text;
        std::size_t at = s.find("\n" + std::to_string(g.Faces()) + ";\n") + 1;
        for (int i = 0; i <= nth; ++i)
            at = s.find('\n', at) + 1;
        s.replace(at, 2, "4;0,");
        return s;
    };
    const Case cases[] = {
        {"plain", text, kArrays},
        {"a first face of four corners", quad(0), kArrays},
        {"a face of four corners among triangles", quad(40), kArrays},
        {"numbers with exponents and signs", replaced("0.5;", "+5e-1;"), kArrays},
        {"CR LF line ends", replaced("\n", "\r\n"), kArrays},
        {"a template name right after an array", replaced(";;\nMeshNormals", ";;MeshNormals"), kArrays},
        {"a string after the last array", replaced("0;0;0;; }\n}", "0;0;0;; TextureFilename { \"a.png\"; } }\n}"),
         kArrays},
        {"a comment after every array", replaced(";;\n", ";; // end of the array\n"), kArrays},
        // Values with comments among them are read one by one.
        {"a comment of the other kind inside the arrays", replaced(",\n", ", # a remark 1.5, 2;\n"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GE(ExpectSameAtEveryBoundary(c.bytes), c.split);
    }
}

TEST_F(XFileChunkBoundaries, AnErrorInALaterStretchNamesItsOwnLine)
{
    const Grid g{6};
    // A value of a face in the second half of the faces is broken; the
    // reading stops on its line.
    for (const char* corrupt : {"7x", "7.5", "{", "\"7\""}) {
        SCOPED_TRACE(corrupt);
        const std::string bytes = GridText(g, false, corrupt);
        const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(bytes.find("," + std::string(corrupt) + ";"));
        const auto line = static_cast<DWORD>(1 + std::count(bytes.begin(), at, '\n'));
        for (std::size_t stretch : {3u, 17u, 40u}) {
            const Flat split = ReadInStretches(bytes, stretch);
            EXPECT_TRUE(FAILED(split.end));
            EXPECT_EQ(split.errorLine, line) << "stretches of " << stretch << " bytes";
        }
        ExpectSameAtEveryBoundary(bytes);
    }
}

TEST_F(XFileChunkBoundaries, RandomRunsOfNumbersSeparatorsAndStopsReadAsOneByOne)
{
    // Arrays whose text mixes every kind of character the counting of values
    // tells apart: separators of each kind, number starts, names, comments
    // and strings, in runs longer and shorter than the sixteen characters
    // counted at once.
    std::uint32_t seed = 12345;
    const auto next = [&](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const char* const pieces[] = {"1", "-2.5", "+3", ".5", "6e1", "0x", "a", " ", "\t", "\n", "\r\n", ",", ";", "\v",
                                  "\f", "7", "12345678901234567", "# c\n", "// c\n", "\"s\"", ""};
    for (int file = 0; file < 40; ++file) {
        SCOPED_TRACE("file " + std::to_string(file));
        std::string values;
        const int count = 100 + static_cast<int>(next(200));
        for (int i = 0; i < count; ++i) {
            values += std::to_string(next(1000)) + (next(3) == 0 ? "." + std::to_string(next(100)) : "");
            // Mostly separators; now and then anything.
            const std::uint32_t k = next(40);
            values += k < 20 ? pieces[7 + next(9)] : pieces[k % (sizeof pieces / sizeof *pieces)];
        }
        const std::string bytes = "xof 0303txt 0032\ntemplate T { <10000000-0000-0000-0000-000000000001> DWORD n; "
                                  "array FLOAT v[n]; }\nT { " + std::to_string(count) + "; " + values + "; }\n";
        ExpectSameAtEveryBoundary(bytes);
    }
}

TEST_F(XFileChunkBoundaries, RandomListsOfIntegersReadAsOneByOne)
{
    // Integers of every length up to past 32 bits, with every separator and
    // now and then a sign, in long runs of digits and separators alone: the
    // runs read sixteen characters at once must give what the reading value
    // by value gives, a value too large for 32 bits failing alike.
    std::uint32_t seed = 777;
    const auto next = [&](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const char* const separators[] = {",", ";", " ", "\n", "\r\n", "\t", ";\n", ",\n", "\v", "\f"};
    for (int file = 0; file < 30; ++file) {
        SCOPED_TRACE("file " + std::to_string(file));
        std::string values;
        const int count = 100 + static_cast<int>(next(300));
        for (int i = 0; i < count; ++i) {
            // Up to ten digits, within 32 bits; every fifth file has now
            // and then a value too large for them, and fails.
            const std::uint32_t kind = next(100);
            const int length = kind < 2 && file % 5 == 0 ? 11 : 1 + static_cast<int>(next(kind < 50 ? 10 : 7));
            std::string digits = std::to_string(1 + next(length == 10 ? 3 : 9));
            while (static_cast<int>(digits.size()) < length)
                digits += static_cast<char>('0' + next(10));
            values += (kind == 3 ? "-" : kind == 4 ? "+" : "") + digits;
            values += separators[next(sizeof separators / sizeof *separators)];
        }
        const std::string bytes = "xof 0303txt 0032\ntemplate T { <10000000-0000-0000-0000-000000000002> DWORD n; "
                                  "array DWORD v[n]; }\nT { " + std::to_string(count) + "; " + values + "; }\n";
        ExpectSameAtEveryBoundary(bytes);
    }
}

// The mesh of the grid (Frame F's child) and its children, from a file with
// an extra frame after it.
struct GridMesh {
    std::unique_ptr<TempFile> file;
    Ref<IDirectXFileEnumObject> e;
    Ref<IDirectXFileData> mesh;
    std::vector<Ref<IDirectXFileData>> children;  // normals, texture coordinates, material list
    Ref<IDirectXFileData> material;                // the material list's first material
};

GridMesh OpenGridMesh(const std::string& bytes)
{
    GridMesh g;
    g.file = std::make_unique<TempFile>(bytes);
    const auto file = xtest::StandardFile();
    EXPECT_EQ(file->CreateEnumObject(const_cast<char*>(g.file->path().c_str()), DXFILELOAD_FROMFILE, g.e.Out()),
              DXFILE_OK);
    Ref<IDirectXFileData> frame;
    EXPECT_EQ(g.e->GetNextDataObject(frame.Out()), DXFILE_OK);
    const auto next = [](IDirectXFileData* parent) {
        Ref<IDirectXFileObject> o;
        Ref<IDirectXFileData> d;
        if (parent->GetNextObject(o.Out()) == DXFILE_OK)
            o->QueryInterface(IID_IDirectXFileData, d.OutVoid());
        return d;
    };
    g.mesh = next(frame.get());
    for (Ref<IDirectXFileData> c; (c = next(g.mesh.get())).get();)
        g.children.push_back(std::move(c));
    if (g.children.size() == 3)
        g.material = next(g.children[2].get());
    return g;
}

HRESULT DataResult(IDirectXFileData* d)
{
    DWORD size = 0;
    void* p = nullptr;
    return d->GetData(nullptr, &size, &p);
}

TEST(XFileReleaseData, LargeDataGoesSmallAndReferencedDataStays)
{
    const Grid grid{120};
    const struct {
        const char* name;
        std::string bytes;
        bool meshReferenced;
    } cases[] = {
        {"text", GridText(grid, false), false},
        {"text, the mesh named by a reference", GridText(grid, false) + "Frame G {\n{ M }\n}\n", true},
        {"binary, arrays in place", GridBinary(grid), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GridMesh g = OpenGridMesh(c.bytes);
        ASSERT_TRUE(g.mesh.get());
        ASSERT_EQ(g.children.size(), 3u);
        ASSERT_TRUE(g.material.get());
        const std::vector<std::uint8_t> mesh = xtest::DataOf(g.mesh.get());
        const std::vector<std::uint8_t> material = xtest::DataOf(g.material.get());

        DirectXFileReleaseData(g.mesh.get());
        if (c.meshReferenced) {
            EXPECT_EQ(xtest::DataOf(g.mesh.get()), mesh) << "a referenced object lost its data";
        } else {
            EXPECT_EQ(DataResult(g.mesh.get()), DXFILEERR_NOTFOUND);
            // A mesh cannot be built from what is gone, and says so.
            Ref<ID3DXMesh> built;
            EXPECT_TRUE(FAILED(D3DXLoadMeshFromXof(g.mesh.get(), D3DXMESH_SYSTEMMEM, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, built.Out())));
        }
        for (const auto& child : g.children)
            EXPECT_EQ(DataResult(child.get()), DXFILEERR_NOTFOUND);
        EXPECT_EQ(xtest::DataOf(g.material.get()), material) << "a small object lost its data";
        EXPECT_EQ(xtest::NameOf(g.mesh.get()), "M");
        DirectXFileReleaseData(g.mesh.get());  // twice is harmless
    }
}

// A mesh's vertices, indices and attributes, as bytes.
std::vector<std::uint8_t> MeshBytes(ID3DXMesh* mesh)
{
    std::vector<std::uint8_t> out;
    const auto add = [&](const void* p, std::size_t n) {
        out.insert(out.end(), static_cast<const std::uint8_t*>(p), static_cast<const std::uint8_t*>(p) + n);
    };
    void* p = nullptr;
    EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    add(p, std::size_t{mesh->GetNumVertices()} * mesh->GetNumBytesPerVertex());
    mesh->UnlockVertexBuffer();
    EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
    add(p, std::size_t{mesh->GetNumFaces()} * 3 * (mesh->GetOptions() & D3DXMESH_32BIT ? 4 : 2));
    mesh->UnlockIndexBuffer();
    DWORD* a = nullptr;
    EXPECT_EQ(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &a), D3D_OK);
    add(a, std::size_t{mesh->GetNumFaces()} * 4);
    mesh->UnlockAttributeBuffer();
    return out;
}

// The mesh built from the grid's mesh object, then what GetData answers for
// that object, its children and the material, after the client gave the data up.
struct Built {
    std::vector<std::uint8_t> mesh;
    std::vector<HRESULT> data;
};

Built Build(GridMesh& g)
{
    Built b;
    Ref<ID3DXMesh> mesh;
    EXPECT_EQ(D3DXLoadMeshFromXof(g.mesh.get(), D3DXMESH_SYSTEMMEM, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  mesh.Out()),
              D3D_OK);
    if (mesh.get())
        b.mesh = MeshBytes(mesh.get());
    DirectXFileReleaseData(g.mesh.get());
    b.data.push_back(DataResult(g.mesh.get()));
    for (const auto& child : g.children)
        b.data.push_back(DataResult(child.get()));
    b.data.push_back(DataResult(g.material.get()));
    return b;
}

TEST(XFileReleaseData, DataGivenUpAsItIsReadBuildsTheSameMeshAndGoesAsAfterward)
{
    // The grid's arrays in blocks of their own, each freed as soon as the
    // mesh loader is done with it; the mesh built on several threads and on one.
    const Grid grid{80};
    const struct {
        const char* name;
        std::string bytes;
        bool meshReferenced;
        std::size_t leastFaces;
    } cases[] = {
        {"text", GridText(grid, false), false, 1024},
        {"text, one thread", GridText(grid, false), false, std::size_t{1} << 30},
        {"text, the mesh named by a reference", GridText(grid, false) + "Frame G {\n{ M }\n}\n", true, 1024},
        {"binary, arrays in place", GridBinary(grid), false, 1024},
    };
    xfile::TextLimits() = {8, 64, 1, 0, 4096};
    const d3dxmesh::ParallelBuildLimits build = d3dxmesh::BuildLimits();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d3dxmesh::BuildLimits() = {c.leastFaces, 500};
        GridMesh kept = OpenGridMesh(c.bytes), given = OpenGridMesh(c.bytes);
        ASSERT_EQ(given.children.size(), 3u);
        ASSERT_TRUE(given.material.get());
        const std::vector<std::uint8_t> meshData = xtest::DataOf(given.mesh.get());
        const Built expected = Build(kept);
        ASSERT_FALSE(expected.mesh.empty());
        DirectXFileReleaseDataWhenRead(given.mesh.get());
        EXPECT_EQ(xtest::DataOf(given.mesh.get()), meshData) << "given up before it was read";
        const Built built = Build(given);
        EXPECT_EQ(built.mesh, expected.mesh);
        EXPECT_EQ(built.data, expected.data);
        EXPECT_EQ(built.data.front(), c.meshReferenced ? DXFILE_OK : DXFILEERR_NOTFOUND);
        if (c.meshReferenced) {
            EXPECT_EQ(xtest::DataOf(given.mesh.get()), meshData) << "a referenced object lost its data";
        }
    }
    d3dxmesh::BuildLimits() = build;

    // An array goes when its reader is done with all of it, not before.
    GridMesh g = OpenGridMesh(GridText(grid, false));
    DirectXFileReleaseDataWhenRead(g.mesh.get());
    std::vector<std::span<const std::uint8_t>> pieces;
    ASSERT_TRUE(xfile::DataPieces(g.mesh.get(), pieces));
    const auto faces = std::max_element(pieces.begin(), pieces.end(),
                                        [](const auto& a, const auto& b) { return a.size() < b.size(); });
    xfile::DoneReading(g.mesh.get(), faces->data() + 4, faces->size() - 4);
    xfile::DoneReading(g.mesh.get(), faces->data(), faces->size() - 4);
    EXPECT_EQ(DataResult(g.mesh.get()), DXFILE_OK);
    xfile::DoneReading(g.mesh.get(), faces->data(), faces->size());
    EXPECT_EQ(DataResult(g.mesh.get()), DXFILEERR_NOTFOUND);
    xfile::TextLimits() = xfile::ParallelTextLimits{};
}

TEST(LargeBlocks, ABlockFreedWhileALoadRunsServesTheNextRequest)
{
    std::size_t first = 0;
    {
        const xfile::ReuseScope scope;
        void* a = xfile::AllocateLarge(6 << 20, &first);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % (2 << 20), 0u);
        std::memset(a, 1, 6 << 20);
        xfile::ReleaseLarge(a, first);
        EXPECT_EQ(xfile::PooledBytes(), first);
        std::size_t second = 0;
        void* b = xfile::AllocateLarge(4 << 20, &second);
        EXPECT_EQ(b, a) << "the pooled block was not reused";
        EXPECT_EQ(second, std::size_t{4} << 20);
        // What the request left of the block serves the next one.
        EXPECT_EQ(xfile::PooledBytes(), std::size_t{2} << 20);
        std::size_t third = 0;
        void* rest = xfile::AllocateLarge(2 << 20, &third);
        EXPECT_EQ(rest, static_cast<char*>(a) + (4 << 20));
        EXPECT_EQ(xfile::PooledBytes(), 0u);
        xfile::ReleaseLarge(rest, third);
        xfile::ReleaseLarge(b, second);
    }
    EXPECT_EQ(xfile::PooledBytes(), 0u) << "the pool outlived the load";
    void* c = xfile::AllocateLarge(2 << 20, &first);
    xfile::ReleaseLarge(c, first);
    EXPECT_EQ(xfile::PooledBytes(), 0u) << "kept outside a load";
}

TEST(LargeBlocks, ARequestLargerThanAnyPooledBlockTakesThePagesOfSeveral)
{
    const xfile::ReuseScope scope;
    const std::size_t mib = std::size_t{1} << 20;
    // Blocks of 2, 6 and 4 MiB, each filled with its own byte, then pooled.
    std::vector<std::pair<void*, std::size_t>> blocks;
    for (const int size : {2, 6, 4}) {
        std::size_t capacity = 0;
        void* p = xfile::AllocateLarge(size * mib, &capacity);
        std::memset(p, size, capacity);
        blocks.emplace_back(p, capacity);
    }
    for (const auto& [p, capacity] : blocks)
        xfile::ReleaseLarge(p, capacity);
    ASSERT_EQ(xfile::PooledBytes(), 12 * mib);
    // Larger than any: the largest blocks' pages first, what is left of the
    // last one taken staying pooled.
    std::size_t capacity = 0;
    auto* joined = static_cast<std::uint8_t*>(xfile::AllocateLarge(9 * mib, &capacity));
    EXPECT_EQ(capacity, 10 * mib);
    EXPECT_EQ(xfile::PooledBytes(), 2 * mib);
    EXPECT_EQ(joined[0], 6);
    EXPECT_EQ(joined[6 * mib - 1], 6);
    EXPECT_EQ(joined[6 * mib], 4);
    EXPECT_EQ(joined[10 * mib - 1], 4);
    // More than the pool holds: its pages, and new ones past them.
    xfile::Bytes grown;
    grown.resize(3 * mib);
    std::memset(grown.data(), 9, 3 * mib);
    grown.resize(8 * mib);
    EXPECT_EQ(xfile::PooledBytes(), 0u) << "the growth did not take the pooled pages";
    EXPECT_EQ(grown.data()[3 * mib - 1], 9) << "the growth lost what the bytes held";
    std::memset(grown.data(), 1, 8 * mib);
    xfile::ReleaseLarge(joined, capacity);
}

TEST(LargeBlocks, BytesKeepTheirContentsAsTheyGrowIntoAndWithinLargeBlocks)
{
    xfile::Bytes bytes;
    std::size_t written = 0;
    for (const std::size_t size : {std::size_t{1000}, std::size_t{3} << 20, std::size_t{9} << 20, std::size_t{40} << 20}) {
        bytes.resize(size);
        for (std::size_t i = (written + 4092) / 4093 * 4093; i < size; i += 4093)
            bytes.data()[i] = static_cast<std::uint8_t>(i / 4093);
        written = size;
        for (std::size_t i = 0; i < size; i += 4093)
            ASSERT_EQ(bytes.data()[i], static_cast<std::uint8_t>(i / 4093)) << "at " << i << " of " << size;
    }
}

}  // namespace
