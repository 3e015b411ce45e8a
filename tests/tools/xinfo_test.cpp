#include "file_cutter.h"
#include "xinfo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

std::string Sample(const char* name) { return (fs::path(KESTRIX_X_SAMPLES_DIR) / name).string(); }

struct Outcome {
    int code;
    Json json;
    std::string err;
};

Outcome XInfo(const std::vector<std::string>& files)
{
    std::ostringstream out, err;
    Outcome r;
    r.code = RunXInfo(files, out, err);
    r.err = err.str();
    if (r.code != 2)
        r.json = Json::parse(out.str());
    return r;
}

class XInfoFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("kestrix_xinfo_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& text)
    {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << "xof 0303txt 0032\n" << text;
        return p.string();
    }
    fs::path dir_;
};

const std::string kTriangle = "{ 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";

}  // namespace

TEST(XInfo, SamplesReportTheirMeshesAndTextures)
{
    const Outcome r = XInfo({Sample("test.x"), Sample("test_cube_binary.x"), Sample("kwxport_test_cubewithvcolors.x")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.json.size(), 3u);

    const Json& textured = r.json[0];
    EXPECT_EQ(textured["File"], Sample("test.x"));
    ASSERT_EQ(textured["Meshes"].size(), 1u);
    const Json& m = textured["Meshes"][0];
    EXPECT_EQ(m["Frame"], "pCube1");
    EXPECT_EQ(m["Name"], "pCubeShape1");
    EXPECT_EQ(m["Vertices"], 24);
    EXPECT_EQ(m["Triangles"], 12);
    EXPECT_EQ(m["Subsets"], 1);
    ASSERT_EQ(m["Materials"].size(), 1u);
    EXPECT_EQ(m["Materials"][0]["Diffuse"], Json::parse("[0.8, 0.8, 0.8, 1.0]"));
    EXPECT_EQ(m["Materials"][0]["Power"], 0.0);
    EXPECT_EQ(m["Materials"][0]["Texture"], ".\\\\test.png");
    EXPECT_EQ(m["Materials"][0]["TextureFound"], true);

    const Json& cube = r.json[1]["Meshes"][0];
    EXPECT_EQ(cube["Frame"], "Root/Cube");
    EXPECT_EQ(cube["Name"], "Cube");
    EXPECT_EQ(cube["Materials"][0]["Diffuse"][0], 0.6392157);  // the binary file's single
    EXPECT_EQ(cube["Materials"][0]["Texture"], "");
    EXPECT_EQ(cube["Materials"][0]["TextureFound"], false);

    const Json& coloured = r.json[2]["Meshes"][0];
    EXPECT_EQ(coloured["Frame"], "Box01");
    EXPECT_EQ(coloured["Subsets"], 3);
    ASSERT_EQ(coloured["Materials"].size(), 3u);
    EXPECT_EQ(coloured["Materials"][2]["TextureFound"], false);
}

TEST_F(XInfoFiles, FramePathsAndFileOrder)
{
    const std::string file = Write("frames.x", "Mesh top " + kTriangle + "\nFrame A { Mesh a " + kTriangle +
                                                   " Frame B { FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } "
                                                   "Mesh b " + kTriangle + " } }\nFrame { Frame C { Mesh " +
                                                   kTriangle + " } }");
    const Outcome r = XInfo({file});
    EXPECT_EQ(r.code, 0) << r.err;
    const Json& meshes = r.json[0]["Meshes"];
    ASSERT_EQ(meshes.size(), 4u);
    const std::pair<const char*, const char*> expected[] = {{"", "top"}, {"A", "a"}, {"A/B", "b"}, {"/C", ""}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(meshes[i]["Frame"], expected[i].first);
        EXPECT_EQ(meshes[i]["Name"], expected[i].second);
        EXPECT_EQ(meshes[i]["Materials"][0]["Diffuse"], Json::parse("[1.0, 1.0, 1.0, 1.0]"));
    }
}

TEST_F(XInfoFiles, WalksStopWhereTheEditorStopsAndSaySo)
{
    struct Case {
        const char* what;
        std::string body;
        std::size_t meshesBefore;
        const char* error;
    };
    const Case cases[] = {
        {"second mesh in a frame", "Frame F { Mesh one " + kTriangle + " Mesh two " + kTriangle + " }", 1, "E_FAIL"},
        {"second mesh at top level", "Mesh one " + kTriangle + " Mesh two " + kTriangle, 1, "E_FAIL"},
        {"reference in a frame", "Mesh one " + kTriangle + " Frame F { { one } }", 1, "E_NOINTERFACE"},
        {"broken object", "Mesh one " + kTriangle + " Frame F { Mesh two { 3; 0;0;0;; } }", 1,
         "DXFILEERR_PARSEERROR"},
        {"mesh index out of range", "Frame F { Mesh bad { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,3;; } }", 0,
         "D3DXERR_INVALIDDATA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = XInfo({Write("bad.x", c.body), Sample("test.x")});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        ASSERT_EQ(r.json.size(), 2u);
        EXPECT_EQ(r.json[0]["Meshes"].size(), c.meshesBefore);
        EXPECT_EQ(r.json[1]["Meshes"].size(), 1u);  // later files are still read
    }
}

TEST_F(XInfoFiles, NamesInWindows1252BecomeUtf8)
{
    // "Flügel" and "Hülle.png" as an exporter on Windows writes them.
    const std::string file = Write("names.x", "Frame Fl\xFCgel { Mesh H\xFClle { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; "
                                              "3;0,1,2;; MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; "
                                              "0;0;0;; 0;0;0;; TextureFilename { \"H\xFClle.png\"; } } } } }");
    const Outcome r = XInfo({file, Sample("test.x")});
    EXPECT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.json.size(), 2u);
    const Json& mesh = r.json[0]["Meshes"][0];
    EXPECT_EQ(mesh["Frame"], "Fl\u00FCgel");
    EXPECT_EQ(mesh["Name"], "H\u00FClle");
    EXPECT_EQ(mesh["Materials"][0]["Texture"], "H\u00FClle.png");
    EXPECT_EQ(r.json[1]["Meshes"].size(), 1u);
}

TEST_F(XInfoFiles, OnlyRegularFilesAreRead)
{
    // A FIFO without a writer once blocked the read for ever.
    const std::string fifo = (dir_ / "pipe.x").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Outcome r = XInfo({fifo, dir_.string(), Sample("test.x")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(fifo + ": DXFILEERR_BADFILETYPE"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(dir_.string() + ": DXFILEERR_BADFILETYPE"), std::string::npos) << r.err;
    EXPECT_EQ(r.json[2]["Meshes"].size(), 1u);
}

TEST(XInfo, MissingFilesAndUsage)
{
    const Outcome missing = XInfo({"/no/such/file.x"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("DXFILEERR_FILENOTFOUND"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.json[0]["Meshes"], Json::array());

    std::ostringstream out, err;
    EXPECT_EQ(RunXInfo({}, out, err), 2);
    EXPECT_NE(err.str().find("usage"), std::string::npos);
}

// A mesh exported again while xinfo reads it: the file is cut short under the
// mapping, by a second thread, at a point each case chooses. The process goes
// on, nothing of the half-read mesh is reported, and the message says why.
TEST_F(XInfoFiles, AFileCutShortWhileItIsReadIsReportedAsChanged)
{
    for (const xtest::TCutCase& c : xtest::CutCases) {
        const std::string bytes = c.Bytes();
        const fs::path path = dir_ / "glider.x";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        Outcome r;
        {
            const xtest::TFileCutter cutter(path.string(), c, bytes.size());
            r = XInfo({path.string()});
            ASSERT_TRUE(cutter.Made()) << c.name;
        }
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_NE(r.err.find("glider.x changed while it was being read"), std::string::npos) << c.name << ": " << r.err;
        EXPECT_TRUE(r.json[0]["Meshes"].empty()) << c.name << ": " << r.json.dump();
    }
}
