// The parameter set's records, capacities, the four defaults functions, the
// default polar and the chord direction.
#include "model_data.h"

#include "par_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

namespace {

using partest::NewModel;

// ---------------------------------------------------------------- constants

TEST(ModelData, Capacities)
{
    EXPECT_EQ(MaxWings, 50);
    EXPECT_EQ(MaxWingElements, 80);
    EXPECT_EQ(MaxFuselages, 30);
    EXPECT_EQ(MaxDragElements, 50);
    EXPECT_EQ(MaxPolars, 50);
    EXPECT_EQ(MaxPolarPoints, 50);
    EXPECT_EQ(MaxMotors, 6);
    EXPECT_EQ(MaxWheels, 100);
    EXPECT_EQ(MaxCollisionPoints, 100);
    EXPECT_EQ(MaxVMixers, 10);
}

TEST(ModelData, ArraysHaveTheCapacities)
{
    TModelData* m = nullptr;
    EXPECT_EQ(std::extent_v<decltype(m->Wings)>, 50u);
    EXPECT_EQ(std::extent_v<decltype(m->Wings[0].Elements)>, 80u);
    EXPECT_EQ(std::extent_v<decltype(m->Fuselages)>, 30u);
    EXPECT_EQ(std::extent_v<decltype(m->DragElements)>, 50u);
    EXPECT_EQ(std::extent_v<decltype(m->Polars)>, 50u);
    EXPECT_EQ(std::extent_v<decltype(m->Polars[0].Alpha)>, 50u);
    EXPECT_EQ(std::extent_v<decltype(m->Motors)>, 6u);
    EXPECT_EQ(std::extent_v<decltype(m->Wheels)>, 100u);
    EXPECT_EQ(std::extent_v<decltype(m->CollisionPoints)>, 100u);
    EXPECT_EQ(std::extent_v<decltype(m->VMixers)>, 10u);
}

TEST(ModelData, ElementKindNumbers)
{
    EXPECT_EQ(ekNothing, 0);
    EXPECT_EQ(ekMotor, 1);
    EXPECT_EQ(ekWing, 2);
    EXPECT_EQ(ekFuselage, 3);
    EXPECT_EQ(ekDragElement, 4);
    EXPECT_EQ(ekCollisionPoint, 5);
    EXPECT_EQ(ekWheel, 6);
    EXPECT_EQ(ekHook, 7);
    EXPECT_EQ(mtCombustion, 1);
    EXPECT_EQ(mtElectro, 2);
}

TEST(ModelData, RecordsArePlainValues)
{
    EXPECT_TRUE(std::is_trivially_copyable_v<Wing>);
    EXPECT_TRUE(std::is_trivially_copyable_v<Motor>);
    EXPECT_TRUE(std::is_trivially_copyable_v<Polar>);
    EXPECT_TRUE(std::is_trivially_copyable_v<Wheel>);
    EXPECT_TRUE(std::is_trivially_copyable_v<Fuselage>);
    EXPECT_TRUE(std::is_trivially_copyable_v<DragElement>);
    EXPECT_TRUE(std::is_trivially_copyable_v<CollisionPoint>);
    EXPECT_TRUE(std::is_trivially_copyable_v<VMixer>);
    EXPECT_TRUE(std::is_trivially_copyable_v<Hook>);
}

// ---------------------------------------------------------------- defaults

// A parameter set in which every field the defaults could touch holds a
// recognisable non-default value, and slots behind the counts hold stale data.
std::unique_ptr<TModelData> Scribbled()
{
    auto m = NewModel();
    m->Info = {"first", "second"};
    m->GroundHeight = 9.5;
    m->Mass = 7.5;
    m->Ixx = 1.5;
    m->Iyy = 2.5;
    m->Izz = 3.5;
    m->ProductOfInertia = 4.5;
    m->WingCount = 3;
    m->Wings[0].Span = 11;
    m->Wings[2].Span = 13;
    m->FuselageCount = 2;
    m->Fuselages[1].ReferenceArea = 21;
    m->DragCount = 4;
    m->DragElements[3].DragCoefficient = 31;
    m->PolarCount = 5;
    m->Polars[4].RowCount = 7;
    m->Polars[4].Alpha[6] = 41;
    m->MotorCount = 6;
    m->Motors[5].PropDiameter = 51;
    m->WheelCount = 7;
    m->Wheels[6].SpringConstant = 61;
    m->PointCount = 8;
    m->CollisionPoints[7].Friction = 71;
    m->VMixerCount = 9;
    m->VMixers[8].C1 = 81;
    m->Hook.Present = true;
    m->Hook.Position = {1, 2, 3};
    m->CenterOfGravity = {4, 5, 6};
    return m;
}

// Slots behind the counts are never cleared.
void ExpectStaleSlotsKept(const TModelData& m)
{
    EXPECT_EQ(m.Wings[0].Span, 11);
    EXPECT_EQ(m.Wings[2].Span, 13);
    EXPECT_EQ(m.Fuselages[1].ReferenceArea, 21);
    EXPECT_EQ(m.DragElements[3].DragCoefficient, 31);
    EXPECT_EQ(m.Polars[4].RowCount, 7);
    EXPECT_EQ(m.Polars[4].Alpha[6], 41);
    EXPECT_EQ(m.Motors[5].PropDiameter, 51);
    EXPECT_EQ(m.Wheels[6].SpringConstant, 61);
    EXPECT_EQ(m.CollisionPoints[7].Friction, 71);
    EXPECT_EQ(m.VMixers[8].C1, 81);
}

void ExpectElementCountsZero(const TModelData& m)
{
    EXPECT_EQ(m.MotorCount, 0);
    EXPECT_EQ(m.WingCount, 0);
    EXPECT_EQ(m.FuselageCount, 0);
    EXPECT_EQ(m.DragCount, 0);
    EXPECT_EQ(m.WheelCount, 0);
    EXPECT_EQ(m.PointCount, 0);
    EXPECT_EQ(m.PolarCount, 0);
}

void ExpectMainDataKept(const TModelData& m)
{
    EXPECT_EQ(m.Mass, 7.5);
    EXPECT_EQ(m.Ixx, 1.5);
    EXPECT_EQ(m.Iyy, 2.5);
    EXPECT_EQ(m.Izz, 3.5);
    EXPECT_EQ(m.ProductOfInertia, 4.5);
    EXPECT_EQ(m.CenterOfGravity, (Vector3d{4, 5, 6}));
    EXPECT_EQ(m.GroundHeight, 9.5);
}

TEST(ModelDataDefaults, ProgramStart)
{
    auto m = Scribbled();
    SetProgramStartDefaults(*m);
    EXPECT_TRUE(m->Info.empty());
    ExpectElementCountsZero(*m);
    EXPECT_EQ(m->VMixerCount, 0);
    EXPECT_FALSE(m->Hook.Present);
    EXPECT_EQ(m->Hook.Position, (Vector3d{0, 0, 0}));
    EXPECT_EQ(m->Mass, 1.0);
    EXPECT_EQ(m->Ixx, 0.001666666666666666);
    EXPECT_EQ(m->Iyy, 0.001666666666666666);
    EXPECT_EQ(m->Izz, 0.001666666666666666);
    EXPECT_EQ(m->ProductOfInertia, 0.0);
    EXPECT_EQ(m->CenterOfGravity, (Vector3d{0, 0, 0}));
    EXPECT_EQ(m->GroundHeight, 0.1);
    ExpectStaleSlotsKept(*m);
}

TEST(ModelDataDefaults, ProgramStartOnAZeroFilledSet)
{
    auto m = NewModel();
    SetProgramStartDefaults(*m);
    EXPECT_TRUE(m->Info.empty());
    ExpectElementCountsZero(*m);
    EXPECT_EQ(m->VMixerCount, 0);
    EXPECT_FALSE(m->Hook.Present);
    EXPECT_EQ(m->Mass, 1.0);
    EXPECT_EQ(m->Ixx, 0.001666666666666666);
    EXPECT_EQ(m->GroundHeight, 0.1);
}

TEST(ModelDataDefaults, NewAndOpen)
{
    auto m = Scribbled();
    SetNewOpenDefaults(*m);
    EXPECT_EQ(m->Info, (InfoLines{"first", "second"}));  // kept
    ExpectElementCountsZero(*m);
    EXPECT_EQ(m->VMixerCount, 9);  // kept
    EXPECT_FALSE(m->Hook.Present);
    EXPECT_EQ(m->Hook.Position, (Vector3d{1, 2, 3}));  // kept
    EXPECT_EQ(m->Mass, 1.0);
    EXPECT_EQ(m->Ixx, 0.2);
    EXPECT_EQ(m->Iyy, 0.2);
    EXPECT_EQ(m->Izz, 0.2);
    EXPECT_EQ(m->ProductOfInertia, 0.0);
    EXPECT_EQ(m->CenterOfGravity, (Vector3d{0, 0, 0}));
    EXPECT_EQ(m->GroundHeight, 0.2);
    ExpectStaleSlotsKept(*m);
}

TEST(ModelDataDefaults, FileReadStart)
{
    auto m = Scribbled();
    SetFileReadStartDefaults(*m);
    EXPECT_TRUE(m->Info.empty());
    ExpectElementCountsZero(*m);
    EXPECT_EQ(m->VMixerCount, 0);
    EXPECT_FALSE(m->Hook.Present);
    EXPECT_EQ(m->Hook.Position, (Vector3d{0, 0, 0}));
    ExpectMainDataKept(*m);
    ExpectStaleSlotsKept(*m);
}

TEST(ModelDataDefaults, FailedRead)
{
    auto m = Scribbled();
    SetFailedReadDefaults(*m);
    EXPECT_TRUE(m->Info.empty());
    ExpectElementCountsZero(*m);
    EXPECT_EQ(m->VMixerCount, 9);  // kept
    EXPECT_FALSE(m->Hook.Present);
    EXPECT_EQ(m->Hook.Position, (Vector3d{1, 2, 3}));  // kept
    ExpectMainDataKept(*m);
    ExpectStaleSlotsKept(*m);
}

// Opening a mesh whose parameter file is missing.
TEST(ModelDataDefaults, OpenWithoutParameterFileKeepsInfoAndVMixers)
{
    auto m = NewModel();
    SetProgramStartDefaults(*m);
    m->Info = {"", "Model by X"};
    m->VMixerCount = 2;
    m->WingCount = 1;
    m->Mass = 3;
    SetNewOpenDefaults(*m);
    EXPECT_EQ(m->Mass, 1.0);
    EXPECT_EQ(m->Ixx, 0.2);
    EXPECT_EQ(m->GroundHeight, 0.2);
    EXPECT_EQ(m->WingCount, 0);
    EXPECT_EQ(m->Info, (InfoLines{"", "Model by X"}));
    EXPECT_EQ(m->VMixerCount, 2);
}

// ---------------------------------------------------------------- default polar

struct Row {
    double alpha, ca, cw, cm;
};

constexpr Row kDefaultRows[20] = {
    {-180, 0, 0.03, 0},
    {-170, 0.7, 0.1, 0},
    {-135, 1.1, 1.4, 0.35},
    {-90, 0, 2.1, 0.525},
    {-50, -1.1, 1.5, 0.375},
    {-21, -0.82, 0.5, 0.14},
    {-15, -0.85, 0.22, 0.08},
    {-14, -1.05, 0.05, 0},
    {-11, -1.0, 0.035, 0},
    {-3.5, -0.4, 0.02, 0},
    {3.5, 0.4, 0.02, 0},
    {11, 1.0, 0.035, 0},
    {14, 1.05, 0.05, 0},
    {15, 0.85, 0.22, -0.08},
    {21, 0.82, 0.5, -0.14},
    {50, 1.1, 1.5, -0.375},
    {90, 0, 2.1, -0.525},
    {135, -1.1, 1.4, -0.35},
    {170, -0.7, 0.1, 0},
    {180, 0, 0.03, 0},
};

void ExpectDefaultPolarRows(const Polar& p)
{
    EXPECT_EQ(p.RowCount, 20);
    EXPECT_EQ(p.UpperStall, 14);
    EXPECT_EQ(p.LowerStall, -14);
    EXPECT_EQ(p.Hysteresis, 2);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(p.Alpha[i], kDefaultRows[i].alpha) << "row " << i;
        EXPECT_EQ(p.Ca[i], kDefaultRows[i].ca) << "row " << i;
        EXPECT_EQ(p.Cw[i], kDefaultRows[i].cw) << "row " << i;
        EXPECT_EQ(p.Cm[i], kDefaultRows[i].cm) << "row " << i;
    }
}

TEST(DefaultPolar, HasTheTwentyRowsOfTheTable)
{
    ExpectDefaultPolarRows(DefaultPolar());
}

TEST(InitNewProfil, FillsSlotPolarCountAndCountsIt)
{
    auto m = NewModel();
    m->PolarCount = 2;
    m->Polars[0].RowCount = 3;
    m->Polars[0].Alpha[0] = 123;
    m->Polars[2].RowCount = 33;
    for (int i = 0; i < MaxPolarPoints; ++i) {
        m->Polars[2].Alpha[i] = 1000 + i;
        m->Polars[2].Ca[i] = 2000 + i;
        m->Polars[2].Cw[i] = 3000 + i;
        m->Polars[2].Cm[i] = 4000 + i;
    }
    m->Polars[3].RowCount = 44;
    ASSERT_TRUE(InitNewProfil(*m));
    EXPECT_EQ(m->PolarCount, 3);
    ExpectDefaultPolarRows(m->Polars[2]);
    // Rows beyond the default's keep what they held.
    for (int i = 20; i < MaxPolarPoints; ++i) {
        EXPECT_EQ(m->Polars[2].Alpha[i], 1000 + i) << "row " << i;
        EXPECT_EQ(m->Polars[2].Ca[i], 2000 + i) << "row " << i;
        EXPECT_EQ(m->Polars[2].Cw[i], 3000 + i) << "row " << i;
        EXPECT_EQ(m->Polars[2].Cm[i], 4000 + i) << "row " << i;
    }
    // Other slots untouched.
    EXPECT_EQ(m->Polars[0].RowCount, 3);
    EXPECT_EQ(m->Polars[0].Alpha[0], 123);
    EXPECT_EQ(m->Polars[3].RowCount, 44);
}

TEST(InitNewProfil, OnAnEmptyList)
{
    auto m = NewModel();
    ASSERT_TRUE(InitNewProfil(*m));
    EXPECT_EQ(m->PolarCount, 1);
    ExpectDefaultPolarRows(m->Polars[0]);
    ASSERT_TRUE(InitNewProfil(*m));
    EXPECT_EQ(m->PolarCount, 2);
    ExpectDefaultPolarRows(m->Polars[1]);
}

TEST(InitNewProfil, RefusesAFullListAndChangesNothing)
{
    auto m = NewModel();
    m->PolarCount = MaxPolars;
    for (int p = 0; p < MaxPolars; ++p) {
        m->Polars[p].RowCount = 3;
        m->Polars[p].Alpha[0] = p;
    }
    auto before = std::make_unique<TModelData>(*m);
    EXPECT_FALSE(InitNewProfil(*m));
    EXPECT_EQ(m->PolarCount, MaxPolars);
    EXPECT_EQ(std::memcmp(m->Polars, before->Polars, sizeof m->Polars), 0);
}

TEST(InitNewProfil, FillsTheLastFreeSlot)
{
    auto m = NewModel();
    m->PolarCount = MaxPolars - 1;
    ASSERT_TRUE(InitNewProfil(*m));
    EXPECT_EQ(m->PolarCount, MaxPolars);
    ExpectDefaultPolarRows(m->Polars[MaxPolars - 1]);
    EXPECT_FALSE(InitNewProfil(*m));
    EXPECT_EQ(m->PolarCount, MaxPolars);
}

// ---------------------------------------------------------------- chord direction

TEST(ChordDirectionFor, IsXTurnedAboutYByTheAngleInDegrees)
{
    struct {
        Vector3d x, y;
        double deg;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, 0},
        {{1, 0, 0}, {0, 1, 0}, 90},
        {{1, 0, 0}, {0, 1, 0}, -90},
        {{1, 0, 0}, {0, 1, 0}, 3.5},
        {{0.6, 0, 0.8}, {0, 1, 0}, 12},
        {{1, 0, 0}, {0, 0.6, 0.8}, -7.25},
    };
    for (const auto& c : cases) {
        Vector3d expected;
        RotateAboutAxis(c.x, c.y, expected, DegreesToRadians(c.deg));
        const Vector3d got = ChordDirectionFor(c.x, c.y, c.deg);
        EXPECT_NEAR(got.x, expected.x, 1e-15) << c.deg;
        EXPECT_NEAR(got.y, expected.y, 1e-15) << c.deg;
        EXPECT_NEAR(got.z, expected.z, 1e-15) << c.deg;
    }
}

TEST(ChordDirectionFor, NinetyDegreesAboutYTurnsXIntoMinusZ)
{
    const Vector3d c = ChordDirectionFor({1, 0, 0}, {0, 1, 0}, 90);
    EXPECT_NEAR(c.x, 0, 1e-15);
    EXPECT_NEAR(c.y, 0, 1e-15);
    EXPECT_NEAR(c.z, -1, 1e-15);
}

TEST(ChordDirectionFor, ZeroAngleGivesX)
{
    EXPECT_EQ(ChordDirectionFor({0.6, 0, 0.8}, {0, 1, 0}, 0), (Vector3d{0.6, 0, 0.8}));
}

// ---------------------------------------------------------------- whole-record copies

TEST(ModelData, WholeRecordCopiesKeepEveryStrip)
{
    auto m = NewModel();
    m->Wings[0].ElementCount = 3;
    for (int i = 0; i < MaxWingElements; ++i)
        m->Wings[0].Elements[i].Chord = i + 0.5;
    Wing copy = m->Wings[0];
    m->Wings[1] = copy;
    for (int i = 0; i < MaxWingElements; ++i) {
        EXPECT_EQ(m->Wings[1].Elements[i].Chord, i + 0.5);
    }
}

}  // namespace
