#include "cp1252.h"
#include "kestrix_cli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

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

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A commented line of the saved file: value padded to 30 columns, then the comment.
std::string Commented(const std::string& value, const std::string& comment) {
    return value + std::string(30 - value.size(), ' ') + "//" + comment + "\r\n";
}

class KestrixCli : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = fs::temp_directory_path() / ("kestrix_cli_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& bytes) const {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

const std::string SmallFile =
    "VERSION 1.0\r\n"
    "MAIN 2 0.2 0.2 0.2 0 0 0 0 0.1\r\n";

const std::string MotorWithBadRotation =
    "VERSION 1.0\r\n"
    "MOTOR\r\n"
    "0 0 0  1 0 0  0.2 0.1 2 0.02 CW 0.0001 1 ELECTRO 7 1 1 1 1 1 1 1 1\r\n";

// One of every element, each field with its own value, all chord angles 0 so
// the derived chord directions are exact.
const std::string EveryElementFile =
    "VERSION 1.0\r\n"
    "INFO\r\n"
    "J\xE4ger \x80 5\r\n"
    "ENDINFO\r\n"
    "MAIN 2.5 0.21 0.22 0.23 0.024 0.01 0.02 -0.03 0.15\r\n"
    "MOTOR\r\n"
    "0.1 0.2 0.3  0 0 2  0.25 0.12 2 0.02 RIGHT 0.0005 3 ELECTRO 7.4 12000 1.5 60 2.5 0.9 3 2200 12\r\n"
    "WING\r\n"
    "1 2 3  1 0 0  0 1 0  1 1.6 8 AUTOELEMENT 0 0.3 0.2 0.05 0.4 0.9 25 4\r\n"
    "4 5 6  1 0 0  0 0 1  2 0.8 2 ELEMENTDATA\r\n"
    "0.11 0 0.021 12 5\r\n"
    "0.5 0.09 0 0.018 15 300\r\n"
    "FUSELAGE\r\n"
    "-0.1 0 0.05  0 0 3  1 0.013 0.75 1\r\n"
    "DRAG\r\n"
    "0.3 -0.2 0.1 0.0042 1.2 7\r\n"
    "POLAR\r\n"
    "2\r\n"
    "-10 -0.8 0.05 0.01\r\n"
    "10 0.8 0.04 -0.01\r\n"
    "-12 13 2.5\r\n"
    "POINT\r\n"
    "0.6 0 -0.1 5000 30 400 0.35\r\n"
    "WHEEL\r\n"
    "0.2 0.1 -0.15 4500 25 350 0 2 0 0.45 0.55 6 30\r\n"
    "HOOK\r\n"
    "0.05 0 -0.02\r\n"
    "VMIX\r\n"
    "1 2 3 4 0.5 0.6\r\n";

// --- usage -----------------------------------------------------------------

TEST(KestrixUsage, BadCommandLinesExitTwoWithUsageOnStderr) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {"check"}, {"frobnicate", "a.par"}, {"format", "a.par"},
        {"format", "a.par", "b.par", "c.par"}, {"dump"}, {"dump", "a.par", "b.par"},
    };
    for (const auto& args : cases) {
        const RunResult r = Kestrix(args);
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: kestrix"), std::string::npos);
    }
}

TEST(KestrixUsage, HelpGoesToStdoutAndSucceeds) {
    for (const std::string flag : {"help", "--help"}) {
        const RunResult r = Kestrix({flag});
        EXPECT_EQ(r.code, 0) << flag;
        EXPECT_NE(r.out.find("usage: kestrix"), std::string::npos) << flag;
        EXPECT_EQ(r.err, "") << flag;
    }
}

// The one version of the build, as the About box and the package give it.
TEST(KestrixUsage, VersionIsTheBuildsAndSucceeds) {
    const RunResult r = Kestrix({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "kestrix " KESTRIX_PROJECT_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

// --- check -----------------------------------------------------------------

TEST_F(KestrixCli, CheckReportsEachMessageLineWithTheFileName) {
    struct Case {
        const char* name;
        std::string content;
        int code;
        std::vector<std::string> lines;  // after the "<path>: " prefix
    };
    const std::vector<Case> cases = {
        {"clean", SmallFile, 0, {}},
        {"higher version is a warning", "VERSION 2\r\nMAIN 1 1 1 1 0 0 0 0 0.1\r\n", 0,
         {"plane.par has a version number higher than 1.0", "There may be problems."}},
        {"missing version is a warning", "MAIN 1 1 1 1 0 0 0 0 0.1\r\n", 0,
         {"Error in file plane.par on line 1 :", "Bad version information."}},
        {"skipped file", "1\r\nanything\r\n", 0,
         {"first token is \"1\" or \"0\": the file was not read"}},
        {"syntax error", MotorWithBadRotation, 1,
         {"Error in file plane.par", "Syntax error on line 3. LEFT or RIGHT expected.",
          "Initializing with default values."}},
        {"entry cut short", "VERSION 1.0\nDRAG\n0 0 0 0.1\n", 1,
         {"Error in file plane.par", "Real value expected on line 3", "Initializing with default values"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("plane.par", c.content);
        std::string expected;
        for (const std::string& line : c.lines) expected += path + ": " + line + "\n";
        const RunResult r = Kestrix({"check", path});
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(KestrixCli, CheckOfSeveralFilesFailsWhenAnyFails) {
    const std::string good = Write("good.par", SmallFile);
    const std::string missing = PathOf("missing.par");
    const std::string warned = Write("warned.par", "VERSION 3\r\n");

    RunResult r = Kestrix({"check", good, warned});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, warned + ": warned.par has a version number higher than 1.0\n" + warned +
                         ": There may be problems.\n");

    r = Kestrix({"check", missing, good});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, missing + ": Error: Could not open file missing.par\n");
}

// --- format ----------------------------------------------------------------

TEST_F(KestrixCli, FormatWritesTheCanonicalLayout) {
    const std::string in = Write("in.par",
                                 "version 1\n"
                                 "info\n"
                                 "Model by J\xF6rg, 2024\n"
                                 "endinfo\n"
                                 "main 2.5;0.2, 0.3\t0.4 0 0.01 0 -0.02 0.15 // trailing comment\n");
    const RunResult r = Kestrix({"format", in, PathOf("out.par")});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const std::string expected =
        "VERSION 1.0\r\n"
        "\r\n"
        "INFO\r\n"
        "Model by J\xF6rg, 2024\r\n"
        "ENDINFO\r\n"
        "\r\n" +
        Commented("AIRPLANE", "Fl\xE4""chenmodell") + "\r\n" +
        Commented("MAIN", "allgemeine Daten") + "\r\n" +
        Commented("2.5", "Masse des Modells [kg]") +
        Commented("0.2", "Tr\xE4gheitsmoment um die Querachse (Ixx) [kg*m^2]") +
        Commented("0.3", "Tr\xE4gheitsmoment um die L\xE4ngsachse (Iyy) [kg*m^2]") +
        Commented("0.4", "Tr\xE4gheitsmoment um die Hochachse (Izz) [kg*m^2]") +
        Commented("0", "Deviationsmoment (Ixz) [kg*m^2]") +
        Commented("0.01 0 -0.02", "Position des Schwerpunktes [m]") +
        Commented("0.15", "Flugzeugh\xF6he (0-Punkt \xFC""ber Boden - f\xFCr Initialisieren) [m]");
    EXPECT_EQ(Slurp(PathOf("out.par")), expected);
}

TEST_F(KestrixCli, FormatOfItsOwnOutputIsByteIdentical) {
    const std::string in = Write("in.par", EveryElementFile);
    ASSERT_EQ(Kestrix({"format", in, PathOf("a.par")}).code, 0);
    ASSERT_EQ(Kestrix({"format", PathOf("a.par"), PathOf("b.par")}).code, 0);
    const std::string first = Slurp(PathOf("a.par"));
    EXPECT_NE(first.find("ELEMENTDATA"), std::string::npos);
    EXPECT_EQ(Slurp(PathOf("b.par")), first);
}

TEST_F(KestrixCli, FormatKeepsTheFirstBackupOnly) {
    const std::string in = Write("in.par", SmallFile);
    const std::string out = Write("out.par", "original\r\n");

    ASSERT_EQ(Kestrix({"format", in, out}).code, 0);
    EXPECT_EQ(Slurp(PathOf("out.bak")), "original\r\n");
    const std::string saved = Slurp(out);
    EXPECT_EQ(saved.rfind("VERSION 1.0\r\n", 0), 0u);

    Write("in.par", "VERSION 1.0\r\nMAIN 3 0.2 0.2 0.2 0 0 0 0 0.1\r\n");
    ASSERT_EQ(Kestrix({"format", in, out}).code, 0);
    EXPECT_EQ(Slurp(PathOf("out.bak")), "original\r\n");
    EXPECT_NE(Slurp(out), saved);
}

TEST_F(KestrixCli, FormatGivesTheOutputTheParExtension) {
    const std::string in = Write("in.par", SmallFile);
    const RunResult r = Kestrix({"format", in, PathOf("out.txt")});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(fs::exists(PathOf("out.par")));
    EXPECT_FALSE(fs::exists(PathOf("out.txt")));
    EXPECT_NE(r.out.find(PathOf("out.par")), std::string::npos) << r.out;
}

TEST_F(KestrixCli, FormatGoesOnAfterWarnings) {
    const std::string in = Write("in.par", "VERSION 2\r\nMAIN 3 0.2 0.2 0.2 0 0 0 0 0.1\r\n");
    const RunResult r = Kestrix({"format", in, PathOf("out.par")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind(in + ": in.par has a version number higher than 1.0\n", 0), 0u) << r.out;
    EXPECT_NE(Slurp(PathOf("out.par")).find("\r\n3                             //Masse"), std::string::npos);
}

TEST_F(KestrixCli, FormatLeavesTheOutputAloneWhenTheInputWasNotRead) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no input file at all
        const char* message;  // first reported line, after the prefix
    };
    const std::vector<Case> cases = {
        {"syntax error", MotorWithBadRotation.c_str(), "Error in file in.par"},
        {"skipped", "0\r\nMAIN 3 1 1 1 0 0 0 0 0.1\r\n", "first token is \"1\" or \"0\": the file was not read"},
        {"missing", nullptr, "Error: Could not open file in.par"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(PathOf("in.par"));
        const std::string in = c.content ? Write("in.par", c.content) : PathOf("in.par");
        const std::string out = Write("out.par", "precious\r\n");

        const RunResult r = Kestrix({"format", in, out});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out.rfind(in + ": " + c.message + "\n", 0), 0u) << r.out;
        EXPECT_NE(r.err.find("left unchanged"), std::string::npos) << r.err;
        EXPECT_EQ(Slurp(out), "precious\r\n");
        EXPECT_FALSE(fs::exists(PathOf("out.bak")));
    }
}

TEST_F(KestrixCli, FormatReportsAWriteErrorOnStderr) {
    const std::string in = Write("in.par", SmallFile);
    const RunResult r = Kestrix({"format", in, PathOf("no-such-dir/out.par")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("kestrix: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("out.par"), std::string::npos) << r.err;
}

// --- dump ------------------------------------------------------------------

TEST_F(KestrixCli, DumpShowsEveryFieldInDeclaredOrder) {
    const std::string path = Write("plane.par", EveryElementFile);
    const RunResult r = Kestrix({"dump", path});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // Doubles are written with a point so that they print as the tool's doubles do.
    const Json expected = Json::parse(R"json({
  "Info": ["", "Jäger € 5"],
  "GroundHeight": 0.15, "Mass": 2.5, "Ixx": 0.21, "Iyy": 0.22, "Izz": 0.23, "ProductOfInertia": 0.024,
  "Wings": [
    {"Position": [1.0, 2.0, 3.0], "XDirection": [1.0, 0.0, 0.0], "YDirection": [0.0, 1.0, 0.0],
     "ChordDirection": [1.0, 0.0, 0.0], "Span": 1.6, "ChordStart": 0.3, "ChordEnd": 0.2,
     "FlapStart": 0.4, "FlapEnd": 0.9, "MaxDeflection": 25.0, "FlapChord": 0.05, "AngleOfAttack": 0.0,
     "PolarNumber": 1, "Channel": 4, "ElementCount": 8, "AutoElements": true},
    {"Position": [4.0, 5.0, 6.0], "XDirection": [1.0, 0.0, 0.0], "YDirection": [0.0, 0.0, 1.0],
     "ChordDirection": [1.0, 0.0, 0.0], "Span": 0.8, "ChordStart": 0.2, "ChordEnd": 0.2,
     "FlapStart": 0.0, "FlapEnd": 0.0, "MaxDeflection": 0.0, "FlapChord": 0.0, "AngleOfAttack": 0.0,
     "PolarNumber": 2, "Channel": 0, "ElementCount": 2, "AutoElements": false,
     "Elements": [
       {"RelativeStart": 0.0, "Chord": 0.11, "AngleOfAttack": 0.0, "FlapChord": 0.021,
        "MaxDeflection": 12.0, "Channel": 5, "ChordDirection": [1.0, 0.0, 0.0]},
       {"RelativeStart": 0.5, "Chord": 0.09, "AngleOfAttack": 0.0, "FlapChord": 0.018,
        "MaxDeflection": 15.0, "Channel": 44, "ChordDirection": [1.0, 0.0, 0.0]}]}],
  "Fuselages": [
    {"Position": [-0.1, 0.0, 0.05], "YDirection": [0.0, 0.0, 3.0], "ReferenceArea": 0.013,
     "ReferenceLength": 0.75, "PolarNumber": 1, "PropwashMotor": 1}],
  "DragElements": [
    {"Position": [0.3, -0.2, 0.1], "ReferenceArea": 0.0042, "DragCoefficient": 1.2, "Channel": 7}],
  "Polars": [
    {"RowCount": 2, "Alpha": [-10.0, 10.0], "UpperStall": 13.0, "LowerStall": -12.0, "Hysteresis": 2.5,
     "Ca": [-0.8, 0.8], "Cw": [0.05, 0.04], "Cm": [0.01, -0.01]}],
  "Motors": [
    {"Position": [0.1, 0.2, 0.3], "Direction": [0.0, 0.0, 1.0], "MotorType": 2,
     "BatteryCapacity": 2200.0, "TankSize": 400.0, "CellCount": 3.0, "InternalResistance": 12.0,
     "Inertia": 0.0005, "Channel": 3, "BladeCount": 2, "PropDiameter": 0.25, "PropPitch": 0.12,
     "BladeChord": 0.02, "RightHanded": true, "FuelConsumption": 0.4, "Displacement": 10.0,
     "FrictionConstant": 150000.0, "FrictionConstant2": 0.6, "NominalVoltage": 7.4,
     "IdleSpeed": 12000.0, "IdleCurrent": 1.5, "StallCurrent": 60.0, "GearRatio": 2.5,
     "GearEfficiency": 0.9}],
  "Wheels": [
    {"Damping": 25.0, "FrictionAlong": 0.45, "FrictionAcross": 0.55, "SpringConstant": 4500.0,
     "Position": [0.2, 0.1, -0.15], "BreakingForce": 350.0, "Axis": [0.0, 1.0, 0.0], "Channel": 6,
     "MaxDeflection": 30.0}],
  "CollisionPoints": [
    {"Damping": 30.0, "Friction": 0.35, "SpringConstant": 5000.0, "Position": [0.6, 0.0, -0.1],
     "BreakingForce": 400.0}],
  "VMixers": [{"Out1": 3, "Out2": 4, "In1": 1, "In2": 2, "C1": 0.5, "C2": 0.6}],
  "Hook": {"Present": true, "Position": [0.05, 0.0, -0.02]},
  "CenterOfGravity": [0.01, 0.02, -0.03]
})json");
    EXPECT_EQ(r.out, expected.dump(2) + "\n");
}

TEST_F(KestrixCli, DumpPrintsNumbersInTheirShortestExactForm) {
    const std::string path = Write("plane.par", "VERSION 1.0\r\nMAIN 0.1 1e-3 1.1 0.3 -2 0 0 0 1e20\r\n");
    const RunResult r = Kestrix({"dump", path});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* text : {"\"Mass\": 0.1,", "\"Ixx\": 0.001,", "\"Iyy\": 1.1,", "\"Izz\": 0.3,",
                             "\"ProductOfInertia\": -2.0,", "\"GroundHeight\": 1e+20,"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    EXPECT_EQ(Json::parse(r.out)["Izz"].get<double>(), 0.3);
}

TEST_F(KestrixCli, DumpListsAtLeastOneStripOfAnElementDataWing) {
    const struct {
        int elementCount;
        const char* strips;
        size_t expected;
    } cases[] = {
        {0, "0.1 0 0 0 1", 1},
        {1, "0.1 0 0 0 1", 1},
        {3, "0.1 0 0 0 1  0.3 0.1 0 0 0 1  0.6 0.1 0 0 0 1", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elementCount);
        const std::string path = Write("plane.par", "VERSION 1.0\r\nWING 0 0 0 1 0 0 0 1 0 1 1 " +
                                                        std::to_string(c.elementCount) + " ELEMENTDATA " +
                                                        c.strips + "\r\n");
        const RunResult r = Kestrix({"dump", path});
        ASSERT_EQ(r.code, 0) << r.err;
        const Json wing = Json::parse(r.out)["Wings"].at(0);
        EXPECT_EQ(wing["ElementCount"], c.elementCount);
        ASSERT_TRUE(wing.contains("Elements"));
        EXPECT_EQ(wing["Elements"].size(), c.expected);
    }
}

TEST_F(KestrixCli, DumpOfAnEmptyPolarHasEmptyColumns) {
    const std::string path = Write("plane.par", "VERSION 1.0\r\nPOLAR 0 -12 13 2\r\n");
    const RunResult r = Kestrix({"dump", path});
    ASSERT_EQ(r.code, 0) << r.err;
    const Json polar = Json::parse(r.out)["Polars"].at(0);
    for (const char* column : {"Alpha", "Ca", "Cw", "Cm"}) EXPECT_EQ(polar[column], Json::array()) << column;
}

TEST_F(KestrixCli, DumpStartsFromTheStateOpenLeaves) {
    // Fields the file does not set keep the values the editor's Open gives them.
    const std::string path = Write("plane.par", "VERSION 1.0\r\nDRAG 0 0 0 0.1 1 0\r\n");
    const RunResult r = Kestrix({"dump", path});
    ASSERT_EQ(r.code, 0) << r.err;
    const Json dump = Json::parse(r.out);
    EXPECT_EQ(dump["Mass"], 1.0);
    EXPECT_EQ(dump["Ixx"], 0.2);
    EXPECT_EQ(dump["GroundHeight"], 0.2);
    EXPECT_EQ(dump["Info"], Json::array());
    EXPECT_EQ(dump["Hook"]["Present"], false);
}

TEST_F(KestrixCli, DumpPrintsNothingWhenTheReadFails) {
    const std::string path = Write("plane.par", MotorWithBadRotation);
    const RunResult r = Kestrix({"dump", path});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, path + ": Error in file plane.par\n" + path +
                         ": Syntax error on line 3. LEFT or RIGHT expected.\n" + path +
                         ": Initializing with default values.\n");
}

TEST_F(KestrixCli, DumpReportsWarningsOnStderrOnly) {
    const std::string path = Write("plane.par", "MAIN 3 1 1 1 0 0 0 0 0.1\r\n");
    const RunResult r = Kestrix({"dump", path});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(Json::parse(r.out)["Mass"], 3.0);
    EXPECT_EQ(r.err, path + ": Error in file plane.par on line 1 :\n" + path + ": Bad version information.\n");
}

// --- polar import -------------------------------------------------------------

TEST_F(KestrixCli, PolarImportPrintsThePolarWithItsRowsOnly) {
    const RunResult r = Kestrix({"polar", "import", KESTRIX_POLAR_DATA "/broken-row-line-16.txt", "--aspect-ratio", "6"});
    EXPECT_EQ(r.code, 0);
    // The broken row, then the two sides whose stall the data does not show.
    EXPECT_EQ(r.err.rfind(KESTRIX_POLAR_DATA "/broken-row-line-16.txt: Line 16 has '********' as its CD value, which is "
                          "no number; the row was left out.\n" KESTRIX_POLAR_DATA
                          "/broken-row-line-16.txt: The data shows no stall on the upper side",
                          0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find("The data shows no stall on the lower side"), std::string::npos) << r.err;
    const Json j = Json::parse(r.out);
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"RowCount", "Alpha", "UpperStall", "LowerStall", "Hysteresis", "Ca", "Cw",
                                              "Cm"}));
    const int rows = j["RowCount"];
    EXPECT_LE(rows, 50);
    for (const char* column : {"Alpha", "Ca", "Cw", "Cm"}) EXPECT_EQ(j[column].size(), static_cast<std::size_t>(rows));
    EXPECT_EQ(j["Alpha"].front(), -180.0);
    EXPECT_EQ(j["Alpha"].back(), 180.0);
    EXPECT_GT(j["UpperStall"], 12.0);  // beyond the measured -4 ... 12 degrees, where the data shows no stall
    EXPECT_LT(j["LowerStall"], -4.0);
    EXPECT_EQ(j["Hysteresis"], 2.0);
    // The aspect ratio reaches the extrapolation: a slenderer wing drags more broadside.
    const Json slender = Json::parse(Kestrix({"polar", "import", KESTRIX_POLAR_DATA "/broken-row-line-16.txt"}).out);
    EXPECT_GT(*std::max_element(slender["Cw"].begin(), slender["Cw"].end()),
              *std::max_element(j["Cw"].begin(), j["Cw"].end()));
}

TEST_F(KestrixCli, PolarImportOfAFileItCannotReadExitsOne) {
    const std::string path = Write("notes.txt", "alpha CL CD\n1 2 3\n");
    const RunResult r = Kestrix({"polar", "import", path});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kestrix: The polar file " + path +
                         " holds no polar table: no line of column titles (alpha, CL, CD, CM) stands above a dashed "
                         "line.\n");
    EXPECT_EQ(Kestrix({"polar", "import", PathOf("missing.txt")}).code, 1);
}

TEST(KestrixUsage, PolarImportNeedsOneFileAndAPositiveAspectRatio) {
    const std::vector<std::vector<std::string>> cases = {
        {"polar"}, {"polar", "export", "a.txt"}, {"polar", "import"}, {"polar", "import", "a.txt", "b.txt"},
        {"polar", "import", "a.txt", "--aspect-ratio"}, {"polar", "import", "a.txt", "--aspect-ratio", "0"},
        {"polar", "import", "a.txt", "--aspect-ratio", "wide"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const RunResult r = Kestrix(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("usage: kestrix"), std::string::npos);
    }
}

// --- Windows-1252 ------------------------------------------------------------

TEST(Cp1252, MapsEveryByteRangeToItsCodePoint) {
    const struct {
        const char* bytes;
        const char* utf8;
    } cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"\xE4\xF6\xFC\xDC\xB0", "äöüÜ°"},
        {"\x80\x8A\x99\x9F", "€Š™Ÿ"},
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
    };
    for (const auto& c : cases) EXPECT_EQ(Cp1252ToUtf8(c.bytes), c.utf8) << c.bytes;
}

}  // namespace
