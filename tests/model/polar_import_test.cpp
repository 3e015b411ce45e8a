// Importing a computed airfoil polar: reading the table of the common text
// layouts, extending it to the full circle, thinning it to 50 rows.
#include "par_writer.h"
#include "polar_import.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef KESTRIX_POLAR_DATA
#error "KESTRIX_POLAR_DATA must name the folder of the polar fixtures"
#endif

namespace {

std::string Fixture(const char* name) { return std::string(KESTRIX_POLAR_DATA) + "/" + name; }

// The coefficients of a table (angles rising) at angle a, linearly
// interpolated, constant beyond its ends.
PolarPoint At(const std::vector<PolarPoint>& rows, double a)
{
    if (a <= rows.front().Alpha)
        return rows.front();
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (a <= rows[i].Alpha) {
            const PolarPoint& l = rows[i - 1];
            const PolarPoint& r = rows[i];
            const double t = (a - l.Alpha) / (r.Alpha - l.Alpha);
            return {a, l.Ca + t * (r.Ca - l.Ca), l.Cw + t * (r.Cw - l.Cw), l.Cm + t * (r.Cm - l.Cm)};
        }
    return rows.back();
}

std::vector<PolarPoint> Rows(const Polar& p)
{
    std::vector<PolarPoint> rows;
    for (int i = 0; i < p.RowCount; ++i)
        rows.push_back({p.Alpha[i], p.Ca[i], p.Cw[i], p.Cm[i]});
    return rows;
}

// ---------------------------------------------------------------- the fixtures

struct FixtureCase {
    const char* file;
    std::size_t measuredRows;  // rows of the file that read
    double measuredMin, measuredMax;
    double upperStall, lowerStall;
    std::size_t notes;
};

// The stalls the data shows are its peaks of ca; the others (the lower side of
// three files, the upper side of one) are estimated, each with a remark, and
// checked on their own below.
const FixtureCase Fixtures[] = {
    {"naca2412-panel-layout.txt", 47, -5, 18, 12.5, -8.6, 1},
    {"naca0012-titles-with-blanks.txt", 33, -16, 16, 11, -11, 0},
    {"naca4412-113-rows.txt", 113, -8, 20, 12.75, -10.6, 1},
    {"broken-row-line-16.txt", 16, -4, 12, 13, -8.4, 3},
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }

class ImportedFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(ImportedFixture, FitsFiftyRowsOverTheFullCircle)
{
    const FixtureCase& c = GetParam();
    const TPolarImport imported = ImportAirfoilPolar(Fixture(c.file));
    const Polar& p = imported.Result;
    EXPECT_EQ(imported.Notes.size(), c.notes);
    EXPECT_EQ(imported.MeasuredMin, c.measuredMin);
    EXPECT_EQ(imported.MeasuredMax, c.measuredMax);
    EXPECT_EQ(p.UpperStall, c.upperStall);
    EXPECT_EQ(p.LowerStall, c.lowerStall);
    EXPECT_EQ(p.Hysteresis, 2);

    ASSERT_GE(p.RowCount, 2);
    ASSERT_LE(p.RowCount, MaxPolarPoints);
    EXPECT_EQ(p.Alpha[0], -180);
    EXPECT_EQ(p.Alpha[p.RowCount - 1], 180);
    for (int i = 1; i < p.RowCount; ++i)
        EXPECT_LT(p.Alpha[i - 1], p.Alpha[i]) << "row " << i;
    for (int i = 0; i < p.RowCount; ++i)
        EXPECT_GT(p.Cw[i], 0) << "row " << i;
    for (const PolarPoint& q : imported.Full)
        EXPECT_GT(q.Cw, 0) << q.Alpha;
    EXPECT_NEAR(p.Ca[0], 0, 1e-9);
    EXPECT_NEAR(p.Ca[p.RowCount - 1], 0, 1e-9);
}

TEST_P(ImportedFixture, ThinnedTableFollowsTheFullOneInsideTheMeasuredRange)
{
    const FixtureCase& c = GetParam();
    const TPolarImport imported = ImportAirfoilPolar(Fixture(c.file));
    const std::vector<PolarPoint> thinned = Rows(imported.Result);
    std::size_t inside = 0;
    // Both tables are straight between the full table's angles; halfway
    // points are checked too, for a table that would not interpolate the same.
    for (std::size_t i = 0; i + 1 < imported.Full.size(); ++i)
        for (double a : {imported.Full[i].Alpha, (imported.Full[i].Alpha + imported.Full[i + 1].Alpha) / 2}) {
            if (a < c.measuredMin || a > c.measuredMax)
                continue;
            ++inside;
            const PolarPoint full = At(imported.Full, a);
            const PolarPoint thin = At(thinned, a);
            EXPECT_NEAR(thin.Ca, full.Ca, 0.02) << a;
            EXPECT_NEAR(thin.Cw, full.Cw, 0.002) << a;
        }
    EXPECT_GE(inside, c.measuredRows);
}

TEST_P(ImportedFixture, JoinsTheMeasuredRangeContinuously)
{
    const FixtureCase& c = GetParam();
    const TPolarImport imported = ImportAirfoilPolar(Fixture(c.file));
    const std::vector<PolarPoint>& full = imported.Full;
    for (std::size_t i = 1; i < full.size(); ++i) {
        const bool join = full[i - 1].Alpha == c.measuredMax || full[i].Alpha == c.measuredMin;
        if (!join)
            continue;
        const double step = full[i].Alpha - full[i - 1].Alpha;
        ASSERT_LE(step, 1.0);
        EXPECT_NEAR(full[i].Ca, full[i - 1].Ca, 0.05) << full[i].Alpha;
        EXPECT_NEAR(full[i].Cw, full[i - 1].Cw, 0.05) << full[i].Alpha;
        EXPECT_NEAR(full[i].Cm, full[i - 1].Cm, 0.02) << full[i].Alpha;
    }
    // Both ends of the circle meet.
    EXPECT_EQ(full.front().Cw, full.back().Cw);
    EXPECT_NEAR(full.front().Cm, full.back().Cm, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ImportedFixture, ::testing::ValuesIn(Fixtures),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

TEST(PolarImport, SymmetricProfileGivesOddLiftAndMomentAndEvenDrag)
{
    const TPolarImport imported = ImportAirfoilPolar(Fixture("naca0012-titles-with-blanks.txt"));
    const std::vector<PolarPoint>& full = imported.Full;
    for (std::size_t i = 0; i < full.size(); ++i) {
        const PolarPoint& p = full[i];
        const PolarPoint& mirror = full[full.size() - 1 - i];
        ASSERT_EQ(mirror.Alpha, -p.Alpha);
        EXPECT_NEAR(mirror.Ca, -p.Ca, 1e-12) << p.Alpha;
        EXPECT_NEAR(mirror.Cw, p.Cw, 1e-12) << p.Alpha;
        EXPECT_NEAR(mirror.Cm, -p.Cm, 1e-12) << p.Alpha;
    }
    const std::vector<PolarPoint> thinned = Rows(imported.Result);
    for (double a = 0; a <= 180; a += 0.5)
        EXPECT_NEAR(At(thinned, -a).Ca, -At(thinned, a).Ca, 1e-9) << a;
}

TEST(PolarImport, PlateDragBroadsideFollowsTheAspectRatio)
{
    for (const auto& [aspectRatio, drag] : {std::pair{10.0, 1.29}, {5.0, 1.2}, {100.0, 2.01}}) {
        const TPolarImport imported = ImportAirfoilPolar(Fixture("naca2412-panel-layout.txt"), aspectRatio);
        EXPECT_NEAR(At(imported.Full, 90).Cw, drag, 1e-9) << aspectRatio;
        EXPECT_NEAR(At(imported.Full, -90).Cw, drag, 1e-9) << aspectRatio;
        EXPECT_NEAR(At(imported.Full, 90).Ca, 0, 1e-9) << aspectRatio;
    }
}

TEST(PolarImport, BrokenRowIsReportedWithItsLineAndLeftOut)
{
    const TPolarImport imported = ImportAirfoilPolar(Fixture("broken-row-line-16.txt"), 10, 3.5);
    ASSERT_FALSE(imported.Notes.empty());
    EXPECT_EQ(imported.Notes[0], "Line 16 has '********' as its CD value, which is no number; the row was left out.");
    EXPECT_EQ(imported.Result.Hysteresis, 3.5);
    for (const PolarPoint& p : imported.Full)
        EXPECT_NE(p.Alpha, -1.0);
}

TEST(PolarImport, TooWigglyForFiftyRowsStillFitsThemAndSaysHowClose)
{
    // Noise of 0.1 on every second row cannot be followed in 50 rows.
    std::string text = "alpha CL CD CM\n----- -- -- --\n";
    for (int i = -100; i <= 100; ++i)
        text += std::to_string(i / 10.0) + " " + std::to_string(0.1 * i / 10.0 + (i % 2 ? 0.1 : 0)) + " 0.01 0\n";
    const std::string path = (std::filesystem::temp_directory_path() / "kestrix_polar_wiggly.txt").string();
    std::ofstream(path, std::ios::binary) << text;
    const TPolarImport imported = ImportAirfoilPolar(path);
    std::remove(path.c_str());
    EXPECT_EQ(imported.Result.RowCount, MaxPolarPoints);
    ASSERT_FALSE(imported.Notes.empty());
    // Every second row 0.1 off its neighbours: a straight line through the
    // kept rows misses the others by about half that at least.
    const std::string said = "In 50 rows the polar follows the computed one only to within ";
    ASSERT_EQ(imported.Notes.back().rfind(said, 0), 0u) << imported.Notes.back();
    EXPECT_GE(std::stod(imported.Notes.back().substr(said.size())), 0.05) << imported.Notes.back();
}

// ---------------------------------------------------------------- hostile measured ranges

// A table of rows with the given angles, ca rising 0.1 per degree, as a
// polar file would hold it with every digit.
std::string LinearTable(const std::vector<double>& angles)
{
    std::string text = "alpha CL CD CM\n----- -- -- --\n";
    char line[128];
    for (double a : angles) {
        std::snprintf(line, sizeof line, "%.17g %.17g 0.01 -0.05\n", a, 0.1 * a);
        text += line;
    }
    return text;
}

// What the parameter file and the editor need of any import: finite values,
// angles rising and distinct once written with five digits, -180 ... 180.
void ExpectSaveable(const TPolarImport& imported, const std::string& name)
{
    const Polar& p = imported.Result;
    ASSERT_GE(p.RowCount, 2) << name;
    ASSERT_LE(p.RowCount, MaxPolarPoints) << name;
    EXPECT_EQ(p.Alpha[0], -180) << name;
    EXPECT_EQ(p.Alpha[p.RowCount - 1], 180) << name;
    for (int i = 0; i < p.RowCount; ++i) {
        EXPECT_TRUE(std::isfinite(p.Ca[i]) && std::isfinite(p.Cw[i]) && std::isfinite(p.Cm[i]))
            << name << ", row " << i << " at " << p.Alpha[i];
        if (i > 0) {
            EXPECT_NE(FloatText(p.Alpha[i - 1]), FloatText(p.Alpha[i])) << name << ", row " << i;
            EXPECT_LT(p.Alpha[i - 1], p.Alpha[i]) << name << ", row " << i;
        }
    }
    EXPECT_TRUE(std::isfinite(p.UpperStall) && std::isfinite(p.LowerStall)) << name;
}

TEST(PolarImport, MeasuredEndsAtTheEdgesGiveAPolarThatCanBeSaved)
{
    struct Case {
        const char* name;
        std::vector<double> angles;
    };
    const Case cases[] = {
        // The kink of the lift's fall to 180 degrees lies at 180 - end,
        // which rounds to 180: the plate's lift divided by sin 0.
        {"largest angle 1e-14", {-5, -2, 1e-14}},
        {"smallest angle -1e-14", {-1e-14, 3, 6}},
        {"largest angle a subnormal", {-5, 2.1244822771173601e-322}},
        // Rows at -90.0000001, -90 and -89.9999999 that write alike.
        {"ends 1e-7 inside 90", {-89.9999999, -3, 0, 3, 89.9999999}},
        {"measured rows that write alike", {-5, -1, 1.000001, 1.000002, 5}},
    };
    for (const Case& c : cases)
        ExpectSaveable(ImportAirfoilPolarText(LinearTable(c.angles), "p.txt"), c.name);
}

TEST(PolarImport, FoundByFuzzingReplayAsSaveablePolars)
{
    const std::filesystem::path folder = std::filesystem::path(KESTRIX_POLAR_DATA) / "regressions";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        try {
            ExpectSaveable(ImportAirfoilPolarText(text, entry.path().string()), entry.path().filename().string());
        } catch (const EPolarImportError&) {
            // Refused in words: as good as a polar that can be saved.
        }
    }
}

TEST(PolarImport, ExtrapolatedZerosAreZeroNotRoundingNoise)
{
    // sin 180 degrees in doubles is 1.2E-16: the moment of a plate meeting
    // the flow edge-on, and the lift of the flat plate broadside, came out as
    // 2.8E-19 and -7.9E-17 in place of 0.
    for (const FixtureCase& c : Fixtures) {
        const TPolarImport imported = ImportAirfoilPolar(Fixture(c.file));
        for (const PolarPoint& q : imported.Full) {
            if (std::fabs(q.Alpha) == 180) {
                EXPECT_EQ(q.Ca, 0) << c.file << " at " << q.Alpha;
                EXPECT_EQ(q.Cm, 0) << c.file << " at " << q.Alpha;
            }
            if (std::fabs(q.Alpha) == 90) {
                EXPECT_EQ(q.Ca, 0) << c.file << " at " << q.Alpha;
            }
        }
    }
}

TEST(PolarImport, ASideWithoutStallInTheDataGetsAnEstimateAndARemark)
{
    // The lift slope of the last two rows taken on until the extrapolation's
    // largest lift on that side: a table of slope 0.1 per degree from -5 to 5
    // reaches the lift L at 5 + (L - 0.5) / 0.1 degrees. A table whose ca
    // never peaks has no slope: its stall lies where that largest lift does.
    struct Case {
        const char* name;
        std::string text;
        bool flat;
    };
    const Case cases[] = {
        {"rising to the last row", LinearTable({-5, -2.5, 0, 2.5, 5}), false},
        {"ca the same everywhere", "alpha CL CD CM\n----- -- -- --\n-5 0.3 0.01 0\n0 0.3 0.01 0\n5 0.3 0.01 0\n", true},
    };
    for (const Case& c : cases) {
        const TPolarImport imported = ImportAirfoilPolarText(c.text, "p.txt");
        for (const int sign : {+1, -1}) {
            const double end = sign > 0 ? imported.MeasuredMax : imported.MeasuredMin;
            const double endLift = sign * At(imported.Full, end).Ca;
            const PolarPoint* largest = nullptr;
            for (const PolarPoint& q : imported.Full)
                if (sign * q.Alpha > sign * end && std::fabs(q.Alpha) <= 90 && (!largest || sign * q.Ca > sign * largest->Ca))
                    largest = &q;
            ASSERT_NE(largest, nullptr);
            const double expected =
                c.flat ? largest->Alpha : sign * (5 + (sign * largest->Ca - endLift) / 0.1);
            const double stall = sign > 0 ? imported.Result.UpperStall : imported.Result.LowerStall;
            EXPECT_NEAR(stall, expected, 0.05) << c.name << ", side " << sign;
            EXPECT_GT(sign * stall, sign * end) << c.name << ": never the last data point";
        }
        const std::string same = c.flat ? "ca is the same at every angle measured" : "ca does not";
        int remarks = 0;
        for (const std::string& note : imported.Notes)
            remarks += note.rfind("The data shows no stall on the ", 0) == 0 && note.find(same) != std::string::npos;
        EXPECT_EQ(remarks, 2) << c.name;
    }
}

TEST(PolarImport, ManyUnreadableRowsGiveAFewNotesAndACount)
{
    std::string text = LinearTable({-2, 0, 2});
    for (int i = 0; i < 5000; ++i)
        text += "junk\n";
    const TMeasuredPolar read = ParseAirfoilPolar(text, "p.txt");
    ASSERT_EQ(read.Notes.size(), 11u);
    EXPECT_EQ(read.Notes[0], "Line 6 has 'junk' as its alpha value, which is no number; the row was left out.");
    EXPECT_EQ(read.Notes[10], "4990 further rows were left out for the same kinds of reasons.");
}

TEST(PolarImport, TitleWorkGrowsWithTheLengthOfTheLinesNotTheirProduct)
{
    // A title line and a dashed line of different word counts: every word
    // was compared with every run of dashes, for 160 KB lines 1.7 s.
    const auto comparisons = [](int n) {
        std::string titles, dashes;
        for (int i = 0; i < n; ++i) {
            titles += "ab c ";  // two words over each run of dashes
            dashes += "---- ";
        }
        std::size_t count = 0;
        const std::vector<std::string> t = ColumnTitles(titles, dashes, &count);
        EXPECT_EQ(t.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(t.back(), "ab c");
        return count;
    };
    const std::size_t small = comparisons(1000);
    const std::size_t large = comparisons(4000);
    EXPECT_LE(large, 4 * small + 16) << small << " comparisons for 1000 runs";
}

// ---------------------------------------------------------------- the table's layout

struct LayoutCase {
    const char* name;
    std::string text;
    std::vector<PolarPoint> rows;
    std::vector<std::string> notes;
};

const std::vector<PolarPoint> ThreeRows = {{-2, -0.1, 0.01, -0.05}, {0, 0.1, 0.008, -0.04}, {4, 0.5, 0.012, -0.03}};

const LayoutCase Layouts[] = {
    {"ColumnsFoundByTitleInAnyOrderAndCase",
     " CM       cd      Alpha    cl\n"
     " ------ ------- ------- ------\n"
     " -0.05   0.01    -2      -0.1\n"
     " -0.04   0.008    0       0.1\n"
     " -0.03   0.012    4       0.5\n",
     ThreeRows, {}},
    {"TitlesWithBlanksBeforeTheNeededColumns",
     "Header text\n\n"
     " Top Xtr  alpha   Bot Xtr   CL      CD      CM\n"
     " -------  -----   -------  -----  ------  ------\n"
     "  0.9     -2      0.1     -0.1    0.01   -0.05\n"
     "  0.8      0      0.2      0.1    0.008  -0.04\n"
     "  0.7      4      0.3      0.5    0.012  -0.03\n",
     ThreeRows, {}},
    {"TabsAndCrLfAndABlankLineUnderTheTitles",
     "alpha\tCL\tCD\tCDp\tCM\r\n\r\n"
     "-----\t--\t--\t---\t--\r\n"
     "-2\t-0.1\t0.01\t0.005\t-0.05\r\n"
     "0\t0.1\t0.008\t0.004\t-0.04\r\n\r\n"
     "4\t0.5\t0.012\t0.006\t-0.03\r\n",
     ThreeRows, {}},
    {"RowsSortedAndRepeatedAnglesDropped",
     "  alpha    CL        CD       CDp       CM\n"
     " ------ -------- --------- --------- --------\n"
     "   4.000   0.5000   0.01200   0.00600  -0.0300\n"
     "  -2.000  -0.1000   0.01000   0.00500  -0.0500\n"
     "   0.000   0.1000   0.00800   0.00400  -0.0400\n"
     "   4.000   0.9000   0.09000   0.00600  -0.0300\n",
     ThreeRows, {"Line 6 repeats the angle 4 of an earlier row; the row was left out."}},
    {"UnreadableRowsNamedByLine",
     "  alpha    CL        CD       CDp       CM\n"
     " ------ -------- --------- --------- --------\n"
     "  -2.000  -0.1000   0.01000   0.00500  -0.0500\n"
     "   1.000   0.2000\n"
     "   0.000   0.1000   0.00800   0.00400  -0.0400\n"
     "   2.000   0.3000   0.00000   0.00400  -0.0400\n"
     "   4.000   0.5000   0.01200   0.00600  -0.0300\n"
     "  95.000   0.5000   1.01200   0.00600  -0.0300\n",
     ThreeRows,
     {"Line 4 has no CD value; the row was left out.",
      "Line 6 has a CD value that is not above 0; the row was left out.",
      "Line 8 has an angle outside -90 to 90 degrees; the row was left out."}},
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class PolarLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PolarLayout, ReadsTheRows)
{
    const LayoutCase& c = GetParam();
    const TMeasuredPolar read = ParseAirfoilPolar(c.text, "p.txt");
    EXPECT_EQ(read.Notes, c.notes);
    ASSERT_EQ(read.Rows.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        EXPECT_EQ(read.Rows[i].Alpha, c.rows[i].Alpha) << i;
        EXPECT_EQ(read.Rows[i].Ca, c.rows[i].Ca) << i;
        EXPECT_EQ(read.Rows[i].Cw, c.rows[i].Cw) << i;
        EXPECT_EQ(read.Rows[i].Cm, c.rows[i].Cm) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PolarLayout, ::testing::ValuesIn(Layouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- files it refuses

struct RefusedCase {
    const char* name;
    std::string text;
    std::string message;  // after "The polar file <path> "
};

const RefusedCase Refused[] = {
    {"NoDashedLine", "alpha CL CD CM\n-2 -0.1 0.01 -0.05\n4 0.5 0.012 -0.03\n",
     "holds no polar table: no line of column titles (alpha, CL, CD, CM) stands above a dashed line."},
    {"NoMomentColumn", "alpha CL CD CDp\n----- -- -- ---\n-2 -0.1 0.01 0.005\n4 0.5 0.012 0.006\n",
     "holds no polar table: line 1 names no CM column."},
    {"OneRow", "alpha CL CD CM\n----- -- -- --\n-2 -0.1 0.01 -0.05\n", "holds fewer than two readable rows."},
    {"OnlyPositiveAngles", "alpha CL CD CM\n----- -- -- --\n0 0.1 0.01 -0.05\n4 0.5 0.012 -0.03\n",
     "cannot be used: its angles run from 0 to 4 degrees; the extrapolation needs rows below and above 0 degrees."},
    {"Empty", "", "holds no polar table: no line of column titles (alpha, CL, CD, CM) stands above a dashed line."},
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedPolar : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedPolar, SaysWhyNamingTheFile)
{
    const RefusedCase& c = GetParam();
    const std::string path = (std::filesystem::temp_directory_path() / ("kestrix_polar_" + std::string(c.name))).string();
    std::ofstream(path, std::ios::binary) << c.text;
    try {
        ImportAirfoilPolar(path);
        ADD_FAILURE() << "imported";
    } catch (const EPolarImportError& e) {
        EXPECT_EQ(std::string(e.what()), "The polar file " + path + " " + c.message);
    }
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedPolar, ::testing::ValuesIn(Refused),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(PolarImport, MissingFileIsRefusedWithTheReason)
{
    try {
        ImportAirfoilPolar("/nonexistent/polar.txt");
        ADD_FAILURE() << "imported";
    } catch (const EPolarImportError& e) {
        EXPECT_EQ(std::string(e.what()), "The polar file /nonexistent/polar.txt cannot be opened: No such file or directory.");
    }
}

}  // namespace
