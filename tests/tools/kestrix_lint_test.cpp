// kestrix lint and analyse: the model check's findings with their lines, the balance, the
// JSON form, the mesh beside the file or named, and the exit codes.
#include "kestrix_cli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#ifndef KESTRIX_TEST_DATA
#error "KESTRIX_TEST_DATA must name tests/data"
#endif

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

struct RunResult {
    int code;
    std::string out;
    std::string err;
};

RunResult Kestrix(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = RunKestrix(args, out, err);
    return {code, out.str(), err.str()};
}

const fs::path Data = KESTRIX_TEST_DATA;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class KestrixLint : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("kestrix_lint_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The clean wing-and-tail file under name, with the value of the line
    // commented "//comment" replaced; answers its path. line gets the number
    // of the replaced line.
    std::string Plane(const std::string& name, const std::string& comment = {}, const std::string& value = {},
                      int* line = nullptr) const {
        std::istringstream in(Slurp(Data / "par" / "wing-and-tail.par"));
        std::string text, l;
        for (int n = 1; std::getline(in, l); ++n) {
            if (!comment.empty() && l.ends_with("//" + comment + "\r")) {
                l = value + " //" + comment + "\r";
                if (line) *line = n;
            }
            text += l + "\n";
        }
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    fs::path dir_;
};

TEST_F(KestrixLint, ACleanFilePrintsItsBalanceAndSucceeds) {
    const std::string file = Plane("plane.par");
    const RunResult r = Kestrix({"lint", file});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, file + ": mass 2 kg, centre of gravity at (0, 0, 0) m\n" + file +
                         ": wing area 40 dm^2, span 2 m, mean aerodynamic chord 0.2 m, wing loading 50.0 g/dm^2\n" +
                         file + ": neutral point at x = -0.039075 m, static margin 19.5 % of the mean aerodynamic chord (vortex lattice)\n" +
                         file + ": classical estimate: neutral point at x = -0.034042 m, static margin 17.0 %\n");
}

TEST_F(KestrixLint, FindingsNameTheLineOfTheValueAndAnErrorFails) {
    int line = 0;
    const std::string file = Plane("plane.par", "wing 2 polar", "9", &line);
    ASSERT_GT(line, 0);
    const RunResult r = Kestrix({"lint", file});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              file + ":" + std::to_string(line) + ": error: Wing 2 PolarNumber: Uses polar 9, but the model has 2 polars.\n");
    // The balance follows the findings; the wing's polar is gone, so no neutral point.
    EXPECT_NE(r.out.find(file + ": no neutral point: Wing 2 uses polar 9, which does not exist."), std::string::npos);
}

TEST_F(KestrixLint, WarningsAloneSucceed) {
    int line = 0;
    const std::string file = Plane("plane.par", "mixer 1 outputs", "1 7", &line);
    const RunResult r = Kestrix({"lint", file});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find(file + ":" + std::to_string(line) + ": warning: VMixer 1 Out2: Output channel 7 is used by no element.\n"),
              std::string::npos);
}

TEST_F(KestrixLint, EveryFileIsReportedAndAnyErrorFails) {
    const std::string bad = Plane("bad.par", "mass", "0");
    const std::string good = Plane("good.par");
    const std::string broken = Write("broken.par", "VERSION 1.0\r\nMOTOR\r\n0 0 0 1 0 0 0.2 0.1 2 0.02 CW\r\n");
    const std::string missing = (dir_ / "missing.par").string();
    const RunResult r = Kestrix({"lint", good, bad, broken, missing});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find(good + ": mass 2 kg"), std::string::npos);
    EXPECT_NE(r.out.find(bad + ":4: error: MainData Mass: The mass is 0 kg"), std::string::npos);
    // A file that cannot be read shows the reader's message and nothing else.
    EXPECT_NE(r.out.find(broken + ": Syntax error on line 3. LEFT or RIGHT expected."), std::string::npos);
    EXPECT_EQ(r.out.find(broken + ": mass"), std::string::npos);
    EXPECT_NE(r.out.find(missing + ": Error: Could not open file"), std::string::npos);
    EXPECT_EQ(Kestrix({"lint", good}).code, 0);
}

TEST_F(KestrixLint, JsonHasOneObjectPerFileWithFindingsAndSummary) {
    int line = 0;
    const std::string file = Plane("plane.par", "strip 2 chord", "-0.15", &line);
    const std::string broken = Write("broken.par", "VERSION 1.0\r\nMAIN 1 2\r\n");
    const RunResult r = Kestrix({"lint", "--json", file, broken});
    EXPECT_EQ(r.code, 1);
    const Json all = Json::parse(r.out);
    ASSERT_EQ(all.size(), 2u);
    // Written piece by piece as the findings come, it is laid out as one dump
    // of the whole document.
    EXPECT_EQ(r.out, all.dump(2) + "\n");

    const Json& j = all[0];
    EXPECT_EQ(j["File"], file);
    EXPECT_TRUE(j["Mesh"].is_null());
    EXPECT_EQ(j["Messages"], Json::array());
    ASSERT_EQ(j["Findings"].size(), 1u);
    const Json expected = {{"Kind", "Wing"},       {"Index", 2},  {"Field", "Elements[2].Chord"},
                           {"Severity", "error"}, {"Message", "Strip 2 has a chord of -0.15 m; it must be above 0."},
                           {"Line", line}};
    EXPECT_EQ(j["Findings"][0], expected);
    const Json& s = j["Summary"];
    EXPECT_EQ(s["Mass"], 2.0);
    EXPECT_EQ(s["CenterOfGravity"], Json::array({0.0, 0.0, 0.0}));
    EXPECT_NEAR(s["WingArea"].get<double>(), 0.4, 1e-12);  // the broken tail strip carries nothing
    EXPECT_NEAR(s["WingLoading"].get<double>(), 50, 1e-9);
    EXPECT_TRUE(s["NeutralPointX"].is_number());
    EXPECT_TRUE(s["StaticMargin"].is_number());

    const Json& b = all[1];
    EXPECT_EQ(b["Findings"], Json::array());
    EXPECT_TRUE(b["Summary"].is_null());
    ASSERT_EQ(b["Messages"].size(), 1u);
    EXPECT_EQ(b["Messages"][0]["Severity"], "error");
}

TEST_F(KestrixLint, TheMeshBesideTheFileBoundsTheElements) {
    int line = 0;
    const std::string file = Plane("plane.par", "motor 1 position", "3 0 0", &line);
    // Without a mesh nothing is out of place.
    EXPECT_EQ(Kestrix({"lint", file}).out.find("outside"), std::string::npos);

    // The cube spans -1 to 1 in every axis: 3 m forward is far outside.
    fs::copy_file(Data / "x" / "test_cube_text.x", dir_ / "plane.x");
    const RunResult r = Kestrix({"lint", file});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find(file + ":" + std::to_string(line) +
                         ": warning: Motor 1 Position: Lies 2 m outside the mesh's bounding box.\n"),
              std::string::npos);
    const std::string json = Kestrix({"lint", "--json", file}).out;
    const Json j = Json::parse(json);
    EXPECT_EQ(j[0]["Mesh"], (dir_ / "plane.x").string());
    EXPECT_EQ(json, j.dump(2) + "\n");
}

TEST_F(KestrixLint, MeshOptionNamesAnotherMeshAndMustBeReadable) {
    const std::string file = Plane("plane.par", "motor 1 position", "3 0 0");
    const std::string cube = (Data / "x" / "test_cube_binary.x").string();
    RunResult r = Kestrix({"lint", file, "--mesh", cube});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Motor 1 Position: Lies 2 m outside"), std::string::npos);

    const std::string missing = (dir_ / "missing.x").string();
    r = Kestrix({"lint", "--mesh", missing, file});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find(file + ": " + missing + ": the mesh could not be opened"), std::string::npos);
    EXPECT_EQ(r.out.find("outside"), std::string::npos);

    // A broken mesh that merely lies beside the file costs only the mesh check.
    Write("plane.x", "not a mesh");
    r = Kestrix({"lint", file});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("elements were not checked against it"), std::string::npos);
}

TEST(KestrixLintUsage, BadCommandLinesExitTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"lint"}, {"lint", "--json"}, {"lint", "a.par", "--mesh"}, {"lint", "--strict", "a.par"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const RunResult r = Kestrix(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: kestrix"), std::string::npos);
    }
}

}  // namespace

// ---------------------------------------------------------------- analyse

// kestrix analyse reads as lint does and prints the flight analysis: the
// figures themselves are checked against hand derivations in the model's
// tests; here the command's text, JSON, options and exit codes.
using KestrixAnalyse = KestrixLint;

TEST_F(KestrixAnalyse, PrintsTheNeutralPointAndATrimTable) {
    const std::string file = Plane("plane.par");
    const RunResult r = Kestrix({"analyse", file});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(file + ": neutral point at x = -0.039075 m, static margin 19.5 %"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(file + ": stall speed "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(file + ": best glide ratio "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  speed  alpha  control  deflection"), std::string::npos) << r.out;
}

TEST_F(KestrixAnalyse, OneSpeedAsJsonListsEveryStrip) {
    const std::string file = Plane("plane.par");
    const RunResult r = Kestrix({"analyse", "--json", "--speed", "12", file});
    ASSERT_EQ(r.code, 0) << r.err;
    const Json j = Json::parse(r.out);
    EXPECT_TRUE(j["Problem"].is_null());
    EXPECT_NEAR(j["NeutralPointX"].get<double>(), -0.039075, 1e-6);
    ASSERT_EQ(j["Table"].size(), 1u);
    const Json& row = j["Table"][0];
    EXPECT_DOUBLE_EQ(row["Speed"].get<double>(), 12);
    EXPECT_EQ(row["Strips"].size(), j["Strips"].get<std::size_t>());
    EXPECT_TRUE(row["Strips"][0].contains("ChordLift"));
    // One speed alone has no best glide to report.
    EXPECT_TRUE(j["BestGlideRatio"].is_null());
}

TEST_F(KestrixAnalyse, AModelThatCannotBeAnalysedFailsWithTheReason) {
    const std::string file = Plane("plane.par", "wing 2 polar", "9");
    const RunResult r = Kestrix({"analyse", file});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find(file + ": no flight analysis: Wing 2 uses polar 9, which does not exist."), std::string::npos)
        << r.out;
}

TEST_F(KestrixAnalyse, BadOptionsAreUsageErrors) {
    const std::string file = Plane("plane.par");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"analyse"}, {"analyse", "--speed", "fast", file}, {"analyse", "--speed", "-3", file},
          {"analyse", "--channel", "0", file}, {"analyse", file, file}, {"analyse", "--loud", file}}) {
        const RunResult r = Kestrix(args);
        EXPECT_EQ(r.code, 2) << args.back();
        EXPECT_NE(r.err.find("usage: kestrix"), std::string::npos);
    }
}
