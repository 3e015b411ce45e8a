// The model check: seeded mistakes in a clean wing-and-tail file, each found
// with its kind, number, field, severity and line; the clean file and the
// sample aircraft without errors; the balance worked out by hand; the
// neutral-point equation against a textbook exercise.
#include "model_check.h"
#include "par_fixture.h"
#include "value_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#ifndef KESTRIX_TEST_PAR_DIR
#error "KESTRIX_TEST_PAR_DIR must name tests/data/par"
#endif
#ifndef KESTRIX_SAMPLE_PAR
#error "KESTRIX_SAMPLE_PAR must name the sample aircraft's parameter file"
#endif

// Findings in failure output, found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const TFinding& f)
{
    return os << FindingElementText(f) << ' ' << f.Field << ' '
              << (f.Severity == TSeverity::Error ? "error" : "warning") << ": " << f.Message;
}

namespace {

using partest::ReadBytes;
using partest::SplitCrLf;
using partest::TempDir;
using partest::WriteBytes;

const std::string CleanFile = KESTRIX_TEST_PAR_DIR "/wing-and-tail.par";

// A box around the clean file's elements, as a mesh of that model would give.
const TModelBox CleanMesh{{-1.0, -1.1, -0.3}, {0.5, 1.1, 0.3}};

std::string Describe(const std::vector<TFinding>& findings)
{
    std::ostringstream s;
    for (const TFinding& f : findings)
        s << "\n  " << f;
    return s.str();
}

// The clean file with the value of the line commented "//comment" replaced.
struct Mutated {
    std::string text;
    int line = 0;  // the replaced line, counted from 1
};

Mutated Replace(const std::string& comment, const std::string& value)
{
    std::vector<std::string> lines = SplitCrLf(ReadBytes(CleanFile));
    Mutated m;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t at = lines[i].find("//");
        if (at != std::string::npos && lines[i].substr(at + 2) == comment) {
            lines[i] = value + " //" + comment;
            m.line = static_cast<int>(i) + 1;
        }
    }
    m.text = partest::CrLf(lines);
    return m;
}

struct Checked {
    std::unique_ptr<TModelData> model = partest::NewModel();
    TValueLines lines;
    std::vector<TFinding> findings;
    std::vector<std::string> messages;
};

std::unique_ptr<Checked> CheckFile(const std::string& path, const std::optional<TModelBox>& mesh)
{
    auto c = std::make_unique<Checked>();
    SetProgramStartDefaults(*c->model);
    ReadParFile(path, *c->model, [&](const std::string& text, ParMessageKind) { c->messages.push_back(text); },
                &c->lines);
    c->findings = CheckModel(*c->model, mesh);
    return c;
}

TEST(ModelCheck, CleanWingAndTailHasNoFindings)
{
    const auto c = CheckFile(CleanFile, CleanMesh);
    EXPECT_TRUE(c->messages.empty());
    EXPECT_TRUE(c->findings.empty()) << Describe(c->findings);
}

struct Seeded {
    const char* name;
    const char* comment;  // the line to change, by its comment
    const char* value;    // its new value text
    TRecordKind kind;
    int number;
    const char* field;
    TSeverity severity;
};

const Seeded SeededMistakes[] = {
    {"WingPolarBeyondTheList", "wing 2 polar", "9", TRecordKind::Wing, 2, "PolarNumber", TSeverity::Error},
    {"WingPolarZero", "wing 1 polar", "0", TRecordKind::Wing, 1, "PolarNumber", TSeverity::Error},
    {"FuselagePolarBeyondTheList", "fuselage 1 polar", "3", TRecordKind::Fuselage, 1, "PolarNumber",
     TSeverity::Error},
    {"PropwashFromAMissingMotor", "fuselage 1 propwash motor", "2", TRecordKind::Fuselage, 1, "PropwashMotor",
     TSeverity::Error},
    {"PolarAnglesOutOfOrder", "polar 1 row 3", "-20 1 0.03 0", TRecordKind::Polar, 1, "Alpha[3]", TSeverity::Error},
    {"PolarStopsShortOf180", "polar 2 row 4", "90 0 0.02 0", TRecordKind::Polar, 2, "Alpha[4]", TSeverity::Warning},
    {"PolarStartsAboveMinus180", "polar 2 row 1", "-90 0 0.02 0", TRecordKind::Polar, 2, "Alpha[1]",
     TSeverity::Warning},
    {"StallOutsideTheTable", "polar 1 upper stall", "200", TRecordKind::Polar, 1, "UpperStall", TSeverity::Warning},
    {"MassZero", "mass", "0", TRecordKind::MainData, 0, "Mass", TSeverity::Error},
    {"InertiaNegative", "iyy", "-0.1", TRecordKind::MainData, 0, "Iyy", TSeverity::Error},
    {"FuselageAreaZero", "fuselage 1 area", "0", TRecordKind::Fuselage, 1, "ReferenceArea", TSeverity::Error},
    {"DragCoefficientNegative", "drag 1 cw", "-1", TRecordKind::DragElement, 1, "DragCoefficient",
     TSeverity::Error},
    {"StripChordNegative", "strip 2 chord", "-0.15", TRecordKind::Wing, 2, "Elements[2].Chord", TSeverity::Error},
    {"StripStartsDoNotRise", "strip 2 start", "0", TRecordKind::Wing, 2, "Elements[2].RelativeStart",
     TSeverity::Error},
    {"SpanZero", "wing 1 span", "0", TRecordKind::Wing, 1, "Span", TSeverity::Error},
    {"NoStrips", "wing 1 strips", "0", TRecordKind::Wing, 1, "ElementCount", TSeverity::Error},
    {"SpanAlongTheChord", "wing 2 ey", "1 0 0", TRecordKind::Wing, 2, "YDirection", TSeverity::Error},
    {"ThrustDirectionZero", "motor 1 direction", "0 0 0", TRecordKind::Motor, 1, "Direction", TSeverity::Error},
    {"PropellerInertiaZero", "motor 1 inertia", "0", TRecordKind::Motor, 1, "Inertia", TSeverity::Error},
    {"PointSpringZero", "point 1 spring", "0", TRecordKind::CollisionPoint, 1, "SpringConstant", TSeverity::Error},
    {"WheelSpringNegative", "wheel 1 spring", "-1500", TRecordKind::Wheel, 1, "SpringConstant", TSeverity::Error},
    {"WheelAxleZero", "wheel 1 axle", "0 0 0", TRecordKind::Wheel, 1, "Axis", TSeverity::Error},
    {"DragElementsStacked", "drag 2 position", "0.1 0 0.05", TRecordKind::DragElement, 2, "Position",
     TSeverity::Warning},
    {"MotorFarOutsideTheMesh", "motor 1 position", "3 0 0", TRecordKind::Motor, 1, "Position", TSeverity::Warning},
    {"MixerOutputUnused", "mixer 1 outputs", "1 7", TRecordKind::VMixer, 1, "Out2", TSeverity::Warning},
    // Every count and physical value that has a sign or a range, once.
    {"GroundHeightNegative", "ground height", "-0.1", TRecordKind::MainData, 0, "GroundHeight", TSeverity::Error},
    {"PropellerPitchNegative", "motor 1 pitch", "-0.15", TRecordKind::Motor, 1, "PropPitch", TSeverity::Error},
    {"BladeChordZero", "motor 1 blade chord", "0", TRecordKind::Motor, 1, "BladeChord", TSeverity::Error},
    {"MotorChannelNegative", "motor 1 channel", "-3", TRecordKind::Motor, 1, "Channel", TSeverity::Error},
    {"NominalVoltageZero", "motor 1 electric data", "0 11000 1.2 60 1 1 3 2200 8", TRecordKind::Motor, 1,
     "NominalVoltage", TSeverity::Error},
    {"IdleSpeedNegative", "motor 1 electric data", "11.1 -11000 1.2 60 1 1 3 2200 8", TRecordKind::Motor, 1,
     "IdleSpeed", TSeverity::Error},
    {"IdleCurrentNegative", "motor 1 electric data", "11.1 11000 -1.2 60 1 1 3 2200 8", TRecordKind::Motor, 1,
     "IdleCurrent", TSeverity::Error},
    {"StallCurrentZero", "motor 1 electric data", "11.1 11000 1.2 0 1 1 3 2200 8", TRecordKind::Motor, 1,
     "StallCurrent", TSeverity::Error},
    {"GearRatioNegative", "motor 1 electric data", "11.1 11000 1.2 60 -1 1 3 2200 8", TRecordKind::Motor, 1,
     "GearRatio", TSeverity::Error},
    {"GearEfficiencyAboveOne", "motor 1 electric data", "11.1 11000 1.2 60 1 1.5 3 2200 8", TRecordKind::Motor, 1,
     "GearEfficiency", TSeverity::Error},
    {"CellCountNegative", "motor 1 electric data", "11.1 11000 1.2 60 1 1 -3 2200 8", TRecordKind::Motor, 1,
     "CellCount", TSeverity::Error},
    {"BatteryCapacityZero", "motor 1 electric data", "11.1 11000 1.2 60 1 1 3 0 8", TRecordKind::Motor, 1,
     "BatteryCapacity", TSeverity::Error},
    {"InternalResistanceNegative", "motor 1 electric data", "11.1 11000 1.2 60 1 1 3 2200 -8", TRecordKind::Motor,
     1, "InternalResistance", TSeverity::Error},
    {"WingFlapChordNegative", "wing 1 flap chord", "-0.05", TRecordKind::Wing, 1, "FlapChord", TSeverity::Error},
    {"StripFlapChordNegative", "strip 1 flap chord", "-0.05", TRecordKind::Wing, 2, "Elements[1].FlapChord",
     TSeverity::Error},
    {"DragChannelNegative", "drag 1 channel", "-1", TRecordKind::DragElement, 1, "Channel", TSeverity::Error},
    {"PolarDragNegative", "polar 1 row 2", "-10 -1 -0.03 0", TRecordKind::Polar, 1, "Cw[2]", TSeverity::Error},
    {"HysteresisNegative", "polar 1 hysteresis", "-2", TRecordKind::Polar, 1, "Hysteresis", TSeverity::Error},
    {"PointFrictionNegative", "point 1 friction", "-0.4", TRecordKind::CollisionPoint, 1, "Friction",
     TSeverity::Error},
    {"PointBreakingForceNegative", "point 1 breaking force", "-200", TRecordKind::CollisionPoint, 1,
     "BreakingForce", TSeverity::Error},
    {"WheelFrictionAcrossNegative", "wheel 1 friction", "0.05 -0.8", TRecordKind::Wheel, 1, "FrictionAcross",
     TSeverity::Error},
    {"WheelChannelNegative", "wheel 1 channel", "-4", TRecordKind::Wheel, 1, "Channel", TSeverity::Error},
    {"MixerInputNegative", "mixer 1 inputs", "-1 2", TRecordKind::VMixer, 1, "In1", TSeverity::Error},
};

void PrintTo(const Seeded& s, std::ostream* os) { *os << s.name; }

class SeededMistake : public ::testing::TestWithParam<Seeded> {};

TEST_P(SeededMistake, IsTheOneFindingWithItsLine)
{
    const Seeded& s = GetParam();
    const Mutated mutated = Replace(s.comment, s.value);
    ASSERT_GT(mutated.line, 0) << "no line commented " << s.comment;
    TempDir dir;
    const std::string path = dir.file("seeded.par");
    WriteBytes(path, mutated.text);

    const auto c = CheckFile(path, CleanMesh);
    ASSERT_TRUE(c->messages.empty()) << c->messages.front();
    ASSERT_EQ(c->findings.size(), 1u) << Describe(c->findings);
    const TFinding& f = c->findings[0];
    EXPECT_EQ(f.Kind, s.kind) << f;
    EXPECT_EQ(f.Number, s.number) << f;
    EXPECT_EQ(f.Field, s.field) << f;
    EXPECT_EQ(f.Severity, s.severity) << f;
    EXPECT_EQ(c->lines.LineOf(f.Kind, f.Number, f.Field), mutated.line) << f;
    EXPECT_FALSE(f.Message.empty());
}

INSTANTIATE_TEST_SUITE_P(ModelCheck, SeededMistake, ::testing::ValuesIn(SeededMistakes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModelCheck, MessagesSayWhatIsWrongInWords)
{
    TempDir dir;
    const std::string path = dir.file("words.par");
    WriteBytes(path, Replace("wing 2 polar", "9").text);
    const auto c = CheckFile(path, std::nullopt);
    ASSERT_EQ(c->findings.size(), 1u);
    EXPECT_EQ(c->findings[0].Message, "Uses polar 9, but the model has 2 polars.");
    EXPECT_EQ(FindingElementText(c->findings[0]), "Wing 2");
}

TEST(ModelCheck, ElementsAreCheckedAgainstTheMeshOnlyWhenOneIsGiven)
{
    TempDir dir;
    const std::string path = dir.file("far.par");
    WriteBytes(path, Replace("motor 1 position", "3 0 0").text);
    EXPECT_TRUE(CheckFile(path, std::nullopt)->findings.empty());
    // Within the margin (a tenth of the box's largest extent, 0.22 m here) is inside.
    WriteBytes(path, Replace("motor 1 position", "0.7 0 0").text);
    EXPECT_TRUE(CheckFile(path, CleanMesh)->findings.empty());
}

TEST(ModelCheck, TheSampleAircraftHasNoErrors)
{
    const auto c = CheckFile(KESTRIX_SAMPLE_PAR, std::nullopt);
    ASSERT_TRUE(c->messages.empty());
    EXPECT_FALSE(HasErrors(c->findings)) << Describe(c->findings);
}

TEST(ModelCheck, AnEmptyParameterSetIsCheckedWithoutFault)
{
    auto m = partest::NewModel();
    SetProgramStartDefaults(*m);
    EXPECT_TRUE(CheckModel(*m).empty());
    const TBalance b = ComputeBalance(*m);
    EXPECT_EQ(b.WingArea, 0);
    EXPECT_FALSE(b.NeutralPointX);
    EXPECT_EQ(b.NoNeutralPoint, "The model has no wing.");
}

// Same positions and positions outside the mesh are found across elements,
// after every element's own values; each must still stand with its element,
// after that element's own findings, and the list stay in record order.
TEST(ModelCheck, FindingsAcrossElementsStandWithTheirElement)
{
    auto m = partest::NewModel();
    SetProgramStartDefaults(*m);
    m->Mass = 0;
    m->CenterOfGravity = {5, 0, 0};
    m->WheelCount = 3;
    for (Wheel& w : m->Wheels) {
        w.SpringConstant = 1000;
        w.Axis = {0, 1, 0};
    }
    m->Wheels[0].Position = {0.1, 0, 0};
    m->Wheels[1].Position = {0.1, 0, 0};
    m->Wheels[1].SpringConstant = -1;
    m->Wheels[2].Position = {0, 0, 9};
    m->Wheels[2].Damping = -2;
    m->PointCount = 1;
    m->CollisionPoints[0].SpringConstant = 1000;
    m->CollisionPoints[0].Position = {0, 0, 9};
    const TModelBox box{{-1, -1, -1}, {1, 1, 1}};

    const std::vector<TFinding> findings = CheckModel(*m, box);
    struct Expected {
        TRecordKind kind;
        int number;
        std::string_view field;
    };
    const Expected expected[] = {
        {TRecordKind::MainData, 0, "Mass"},
        {TRecordKind::MainData, 0, "CenterOfGravity"},
        {TRecordKind::CollisionPoint, 1, "Position"},
        {TRecordKind::Wheel, 2, "SpringConstant"},
        {TRecordKind::Wheel, 2, "Position"},  // the same as wheel 1's
        {TRecordKind::Wheel, 3, "Damping"},
        {TRecordKind::Wheel, 3, "Position"},  // outside the box
    };
    ASSERT_EQ(findings.size(), std::size(expected)) << Describe(findings);
    for (std::size_t i = 0; i < findings.size(); ++i) {
        EXPECT_EQ(findings[i].Kind, expected[i].kind) << i << ": " << findings[i];
        EXPECT_EQ(findings[i].Number, expected[i].number) << i << ": " << findings[i];
        EXPECT_EQ(findings[i].Field, expected[i].field) << i << ": " << findings[i];
    }
    EXPECT_NE(findings[4].Message.find("same position as Wheel 1"), std::string::npos) << findings[4];
}

// ---------------------------------------------------------------- balance

// The clean file by hand. Main wing: 2 m x 0.2 m, S = 0.4 m², A = 10, its
// quarter-chord line at x = 0.05; polar 1 rises 0.1 per degree, so
// a0 = 0.1 * 180/π = 5.729578 /rad. Helmbold: k = a0/(πA) = 0.1823781,
// a_w = a0 / (sqrt(1 + k²) + k) = 5.729578 / (1.0164949 + 0.1823781) = 4.779137.
// Downwash: dε/dα = 2 a_w / (πA) = 0.3042493.
// Tail: 0.6 m x 0.15 m, S_t = 0.09 m², A = 4, at x = -0.75; polar 2 rises
// 0.08 per degree: a0 = 4.583662, k = 0.3647563,
// a_t = 4.583662 / (1.0644469 + 0.3647563) = 3.207146.
// x_n = 0.05 - (0.09/0.4)(3.207146/4.779137)(1 - 0.3042493)(0.05 + 0.75)
//     = 0.05 - 0.225 * 0.6710641 * 0.6957507 * 0.8 = 0.05 - 0.0840418 = -0.0340418.
// Static margin with the centre of gravity at x = 0: 0.0340418 / 0.2 = 17.02 %.
// Wing loading: 2000 g / 40 dm² = 50 g/dm².
TEST(Balance, WingAndTailByHand)
{
    const auto c = CheckFile(CleanFile, std::nullopt);
    const TBalance b = ComputeClassicalBalance(*c->model);
    EXPECT_DOUBLE_EQ(b.Mass, 2);
    EXPECT_NEAR(b.WingArea, 0.4, 1e-12);
    EXPECT_NEAR(b.Span, 2, 1e-12);
    EXPECT_NEAR(b.MeanAerodynamicChord, 0.2, 1e-12);
    EXPECT_NEAR(b.WingLoading, 50, 1e-9);
    ASSERT_TRUE(b.NeutralPointX) << b.NoNeutralPoint;
    EXPECT_NEAR(*b.NeutralPointX, -0.0340418, 5e-7);
    EXPECT_NEAR(*b.StaticMargin, 17.02, 0.005);
}

// The same aircraft described differently balances the same: the wing as two
// halves, and with a fin, which does nothing in pitch.
TEST(Balance, HalvesAndFinsDoNotMoveTheNeutralPoint)
{
    const auto c = CheckFile(CleanFile, std::nullopt);
    TModelData& m = *c->model;
    const TBalance whole = ComputeClassicalBalance(m);

    Wing fin = m.Wings[1];
    fin.YDirection = {0, 0, -1};
    fin.Position = {-0.75, 0, -0.1};
    m.Wings[m.WingCount++] = fin;
    const TBalance withFin = ComputeClassicalBalance(m);
    ASSERT_TRUE(withFin.NeutralPointX);
    EXPECT_NEAR(*withFin.NeutralPointX, *whole.NeutralPointX, 1e-12);

    Wing& left = m.Wings[0];
    Wing right = left;
    left.Span = right.Span = 1;
    left.ElementCount = right.ElementCount = 2;
    left.FlapStart = right.FlapStart = 0;
    left.FlapEnd = right.FlapEnd = 1;
    left.Position.y = -0.5;
    right.Position.y = 0.5;
    m.Wings[m.WingCount++] = right;
    const TBalance halves = ComputeClassicalBalance(m);
    ASSERT_TRUE(halves.NeutralPointX);
    EXPECT_NEAR(halves.WingArea, 0.4, 1e-12);
    EXPECT_NEAR(halves.Span, 2, 1e-12);
    EXPECT_NEAR(*halves.NeutralPointX, *whole.NeutralPointX, 1e-12);
    EXPECT_TRUE(CheckModel(m).empty()) << Describe(CheckModel(m));
}

TEST(Balance, APolarWithoutLiftSlopeGivesNoNeutralPoint)
{
    TempDir dir;
    const std::string path = dir.file("flat.par");
    WriteBytes(path, Replace("polar 2 row 3", "10 -0.8 0.03 0").text);  // lift falls with the angle
    const auto c = CheckFile(path, std::nullopt);
    const TBalance b = ComputeBalance(*c->model);
    EXPECT_NEAR(b.WingArea, 0.4, 1e-12);
    EXPECT_FALSE(b.NeutralPointX);
    EXPECT_FALSE(b.StaticMargin);
    EXPECT_EQ(b.NoNeutralPoint, "Polar 2 of wing 2 gives no lift slope around 0\u00B0.");
}

// After its polar was deleted a wing keeps the number: the balance says the
// polar is gone, not that it gives no lift slope.
TEST(Balance, AWingWhosePolarDoesNotExistIsNamedSo)
{
    TempDir dir;
    const std::string path = dir.file("gone.par");
    WriteBytes(path, Replace("wing 2 polar", "5").text);
    const auto c = CheckFile(path, std::nullopt);
    EXPECT_EQ(ComputeBalance(*c->model).NoNeutralPoint, "Wing 2 uses polar 5, which does not exist.");
}

// The clean file's motor is electric; a combustion engine's values are
// checked instead of the electric ones, each once.
TEST(ModelCheck, ACombustionEngineIsCheckedForItsOwnValues)
{
    const struct {
        double Motor::* member;
        double value;
        const char* field;
    } cases[] = {
        {&Motor::Displacement, 0, "Displacement"},
        {&Motor::FuelConsumption, -0.4, "FuelConsumption"},
        {&Motor::FrictionConstant, -1, "FrictionConstant"},
        {&Motor::FrictionConstant2, -0.6, "FrictionConstant2"},
        {&Motor::TankSize, -400, "TankSize"},
    };
    const auto c = CheckFile(CleanFile, CleanMesh);
    Motor& motor = c->model->Motors[0];
    motor.MotorType = mtCombustion;
    motor.Displacement = 10;
    motor.FuelConsumption = 0.4;
    motor.FrictionConstant = 150000;
    motor.FrictionConstant2 = 0.6;
    motor.TankSize = 0;  // never empty
    motor.CellCount = -3;  // an electric value: not used, not checked
    EXPECT_TRUE(CheckModel(*c->model, CleanMesh).empty()) << Describe(CheckModel(*c->model, CleanMesh));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.field);
        const double kept = motor.*k.member;
        motor.*k.member = k.value;
        const std::vector<TFinding> findings = CheckModel(*c->model, CleanMesh);
        ASSERT_EQ(findings.size(), 1u) << Describe(findings);
        EXPECT_EQ(findings[0].Field, k.field);
        EXPECT_EQ(findings[0].Severity, TSeverity::Error);
        motor.*k.member = kept;
    }
}

TEST(ModelCheck, PolarUsersAreNamedInASentence)
{
    auto m = partest::NewModel();
    m->WingCount = 4;
    m->FuselageCount = 3;
    const std::int32_t wingPolars[] = {1, 2, 1, 1};
    const std::int32_t fuselagePolars[] = {2, 3, 3};
    for (int i = 0; i < 4; ++i)
        m->Wings[i].PolarNumber = wingPolars[i];
    for (int i = 0; i < 3; ++i)
        m->Fuselages[i].PolarNumber = fuselagePolars[i];
    EXPECT_EQ(PolarUsersText(*m, 1), "Wings 1, 3 and 4 use it.");
    EXPECT_EQ(PolarUsersText(*m, 2), "Wing 2 and fuselage element 1 use it.");
    EXPECT_EQ(PolarUsersText(*m, 3), "Fuselage elements 2 and 3 use it.");
    EXPECT_EQ(PolarUsersText(*m, 4), "");
}

// A textbook exercise on the neutral-point equation: the wing-body's
// aerodynamic centre at 0.30 of the chord, tail volume ratio V_H = 0.352, tail
// lift slope 0.12 per degree, wing-body lift slope 0.085 per degree, downwash
// gradient 0.36 from wind-tunnel data. By hand:
// h_n = 0.30 + 0.352 * (0.12 / 0.085) * (1 - 0.36) = 0.30 + 0.352 * 1.41176 * 0.64
//     = 0.30 + 0.31804 = 0.618 (the exercise's answer, to three places).
// In model x with a unit chord whose leading edge is at x = 0, a wing of unit
// area and a tail of area 0.2 whose arm gives V_H = 0.2 * l_t = 0.352.
TEST(Balance, NeutralPointEquationMatchesTheTextbookExercise)
{
    const TLiftingSurface wing{1.0, -0.30, 0.085, 0};
    const TLiftingSurface tail{0.2, -0.30 - 0.352 / 0.2, 0.12, 0.36};
    EXPECT_NEAR(NeutralPointX(wing, {tail}), -0.618, 0.0005);
}

// Helmbold's equation lies between its two limits: lifting-line theory for
// slender wings (a -> a0) and slender-body theory for stubby ones (a -> πA/2).
TEST(Balance, FiniteWingLiftSlopeKeepsItsLimits)
{
    const double a0 = 2 * std::numbers::pi;
    EXPECT_NEAR(FiniteWingLiftSlope(a0, 1e6), a0, 1e-4);
    EXPECT_NEAR(FiniteWingLiftSlope(a0, 0.01), std::numbers::pi * 0.01 / 2, 1e-6);
    // A = 6 with a0 = 2π: 2πA / (2 + sqrt(A² + 4)) = 37.699112 / 8.3245553 = 4.5286637.
    EXPECT_NEAR(FiniteWingLiftSlope(a0, 6), 4.5286637, 1e-7);
    EXPECT_EQ(FiniteWingLiftSlope(a0, 0), 0);
}

TEST(Balance, SectionLiftSlopeNeedsARisingTableAroundZero)
{
    const Polar def = DefaultPolar();
    ASSERT_TRUE(SectionLiftSlope(def));
    EXPECT_NEAR(*SectionLiftSlope(def), 0.8 / 7 * 180 / std::numbers::pi, 1e-12);  // ±0.4 at ±3.5°

    Polar unsorted = def;
    std::swap(unsorted.Alpha[9], unsorted.Alpha[10]);
    EXPECT_FALSE(SectionLiftSlope(unsorted));

    Polar positiveOnly = def;
    positiveOnly.RowCount = 3;
    positiveOnly.Alpha[0] = 0;
    positiveOnly.Alpha[1] = 5;
    positiveOnly.Alpha[2] = 10;
    EXPECT_FALSE(SectionLiftSlope(positiveOnly));

    Polar oneRow = def;
    oneRow.RowCount = 1;
    EXPECT_FALSE(SectionLiftSlope(oneRow));
}

// The sample trainer by hand: two wing halves of 0.8 m with dihedral, each
// tapering from 0.27 m at the root to 0.18 m at the tip: 2 * 0.8 * 0.225 =
// 0.36 m², so 1.8 kg give 50 g/dm²; mean aerodynamic chord of the trapezoid
// (2/3)(0.27² + 0.27 * 0.18 + 0.18²) / (0.27 + 0.18) = 0.228 m. Its centre of
// gravity lies ahead of the neutral point by a trainer's comfortable margin.
// Span from tip to tip across the flight direction: each half sits at
// y = ±0.39945 with ey = (0, 0.99863, ±0.052336), so its tip lies
// 0.4 * 0.99863 = 0.399452 m further out: 2 * (0.39945 + 0.399452) = 1.597804 m
// (the 1.5978 m the sample's INFO text gives). ey is unit length to five
// digits only, so the figure holds to 1e-6.
constexpr double SampleSpan = 2 * (0.39945 + 0.4 * 0.99863);

TEST(Balance, TheSampleIsPlausibleForItsSize)
{
    const auto c = CheckFile(KESTRIX_SAMPLE_PAR, std::nullopt);
    const TBalance b = ComputeBalance(*c->model);
    EXPECT_NEAR(b.WingArea, 0.36, 1e-9);
    EXPECT_NEAR(b.Span, SampleSpan, 1e-6);
    EXPECT_NEAR(b.MeanAerodynamicChord, 0.228, 1e-9);
    EXPECT_NEAR(b.WingLoading, 50, 1e-6);
    ASSERT_TRUE(b.StaticMargin) << b.NoNeutralPoint;
    EXPECT_GT(*b.StaticMargin, 5);
    EXPECT_LT(*b.StaticMargin, 25);
}

// A wing inserted with its defaults lies at the origin, 0.5 m wide, inside
// the sample's wing from y = -0.25 to 0.25: it overlaps the halves and adds
// no span (adding the spans up gave 1.6 + 0.5 = 2.1 m).
TEST(Balance, AWingOverlappingTheMainWingAddsNoSpan)
{
    const auto c = CheckFile(KESTRIX_SAMPLE_PAR, std::nullopt);
    TModelData& m = *c->model;
    Wing& inserted = m.Wings[m.WingCount++];
    SetInsertDefaults(inserted);
    const TBalance b = ComputeBalance(m);
    EXPECT_NEAR(b.Span, SampleSpan, 1e-6);
}

}  // namespace
