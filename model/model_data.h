// The one parameter set the editor works on, and its element records.
//
// Lists are fixed-capacity arrays with a count; the used slots are the first
// count ones, in file order. Slots behind a count keep stale data on purpose:
// undo and insert rely on whole-record copies, never on cleared slots.
#pragma once

#include "math_u.h"

#include <cstdint>
#include <string>
#include <vector>

enum ElementKind : std::uint8_t {
    ekNothing = 0,
    ekMotor = 1,
    ekWing = 2,
    ekFuselage = 3,
    ekDragElement = 4,
    ekCollisionPoint = 5,
    ekWheel = 6,
    ekHook = 7,
};

constexpr int MaxWings = 50;
constexpr int MaxWingElements = 80;
constexpr int MaxFuselages = 30;
constexpr int MaxDragElements = 50;
constexpr int MaxPolars = 50;
constexpr int MaxPolarPoints = 50;
constexpr int MaxMotors = 6;
constexpr int MaxWheels = 100;
constexpr int MaxCollisionPoints = 100;
constexpr int MaxVMixers = 10;

// MotorType values.
constexpr std::uint8_t mtCombustion = 1;
constexpr std::uint8_t mtElectro = 2;

struct Motor {
    Vector3d Position;
    Vector3d Direction;
    std::uint8_t MotorType = 0;
    double BatteryCapacity = 0;
    double TankSize = 0;
    double CellCount = 0;
    double InternalResistance = 0;
    double Inertia = 0;
    std::int32_t Channel = 0;
    std::int32_t BladeCount = 0;
    double PropDiameter = 0;
    double PropPitch = 0;
    double BladeChord = 0;
    bool RightHanded = false;
    double FuelConsumption = 0;
    double Displacement = 0;
    double FrictionConstant = 0;
    double FrictionConstant2 = 0;
    double NominalVoltage = 0;
    double IdleSpeed = 0;
    double IdleCurrent = 0;
    double StallCurrent = 0;
    double GearRatio = 0;
    double GearEfficiency = 0;
    friend bool operator==(const Motor&, const Motor&) = default;
};

struct WingElement {
    double RelativeStart = 0;
    double Chord = 0;
    double AngleOfAttack = 0;
    double FlapChord = 0;
    double MaxDeflection = 0;
    std::uint8_t Channel = 0;
    Vector3d ChordDirection;  // derived, not in the file
    friend bool operator==(const WingElement&, const WingElement&) = default;
};

struct Wing {
    Vector3d Position;
    Vector3d XDirection;
    Vector3d YDirection;
    Vector3d ChordDirection;  // derived, not in the file
    double Span = 0;
    double ChordStart = 0;
    double ChordEnd = 0;
    double FlapStart = 0;
    double FlapEnd = 0;
    double MaxDeflection = 0;
    double FlapChord = 0;
    double AngleOfAttack = 0;
    std::int32_t PolarNumber = 0;
    std::int32_t Channel = 0;
    std::int32_t ElementCount = 0;
    bool AutoElements = false;
    WingElement Elements[MaxWingElements];
    friend bool operator==(const Wing&, const Wing&) = default;
};

struct Fuselage {
    Vector3d Position;
    Vector3d YDirection;
    double ReferenceArea = 0;
    double ReferenceLength = 0;
    std::int32_t PolarNumber = 0;
    std::int32_t PropwashMotor = 0;
    friend bool operator==(const Fuselage&, const Fuselage&) = default;
};

struct DragElement {
    Vector3d Position;
    double ReferenceArea = 0;
    double DragCoefficient = 0;
    std::int32_t Channel = 0;
    friend bool operator==(const DragElement&, const DragElement&) = default;
};

struct Polar {
    std::int32_t RowCount = 0;
    double Alpha[MaxPolarPoints] = {};
    double UpperStall = 0;
    double LowerStall = 0;
    double Hysteresis = 0;
    double Ca[MaxPolarPoints] = {};
    double Cw[MaxPolarPoints] = {};
    double Cm[MaxPolarPoints] = {};
    friend bool operator==(const Polar&, const Polar&) = default;
};

// Row i of a polar, for code that handles rows as a unit.
struct PolarPoint {
    double Alpha = 0;
    double Ca = 0;
    double Cw = 0;
    double Cm = 0;
    friend bool operator==(const PolarPoint&, const PolarPoint&) = default;
};

struct CollisionPoint {
    double Damping = 0;
    double Friction = 0;
    double SpringConstant = 0;
    Vector3d Position;
    double BreakingForce = 0;
    friend bool operator==(const CollisionPoint&, const CollisionPoint&) = default;
};

struct Wheel {
    double Damping = 0;
    double FrictionAlong = 0;
    double FrictionAcross = 0;
    double SpringConstant = 0;
    Vector3d Position;
    double BreakingForce = 0;
    Vector3d Axis;
    std::int32_t Channel = 0;
    double MaxDeflection = 0;
    friend bool operator==(const Wheel&, const Wheel&) = default;
};

struct VMixer {
    std::int32_t Out1 = 0;
    std::int32_t Out2 = 0;
    std::int32_t In1 = 0;
    std::int32_t In2 = 0;
    double C1 = 0;
    double C2 = 0;
    friend bool operator==(const VMixer&, const VMixer&) = default;
};

struct Hook {
    bool Present = false;
    Vector3d Position;
    friend bool operator==(const Hook&, const Hook&) = default;
};

// Info lines are the file's own bytes (Windows-1252), never re-encoded here.
using InfoLines = std::vector<std::string>;

struct TModelData {
    InfoLines Info;
    double GroundHeight = 0;
    double Mass = 0;
    double Ixx = 0;
    double Iyy = 0;
    double Izz = 0;
    double ProductOfInertia = 0;
    std::int32_t WingCount = 0;
    Wing Wings[MaxWings];
    std::int32_t FuselageCount = 0;
    Fuselage Fuselages[MaxFuselages];
    std::int32_t DragCount = 0;
    DragElement DragElements[MaxDragElements];
    std::int32_t PolarCount = 0;
    Polar Polars[MaxPolars];
    std::int32_t MotorCount = 0;
    Motor Motors[MaxMotors];
    std::int32_t WheelCount = 0;
    Wheel Wheels[MaxWheels];
    std::int32_t PointCount = 0;
    CollisionPoint CollisionPoints[MaxCollisionPoints];
    std::int32_t VMixerCount = 0;
    VMixer VMixers[MaxVMixers];
    ::Hook Hook;
    Vector3d CenterOfGravity;
    friend bool operator==(const TModelData&, const TModelData&) = default;
};

// The slots of a list that hold elements: its count, kept within 0 and the
// capacity so that a damaged count can never reach past the array.
inline int UsedSlots(std::int32_t count, int capacity)
{
    return count < 0 ? 0 : (count > capacity ? capacity : count);
}

// The strips of a wing with element data: its first always, even when the
// count says none, and no more than there are slots for.
inline int GivenStrips(const Wing& w)
{
    return w.ElementCount < 1 ? 1 : UsedSlots(w.ElementCount, MaxWingElements);
}

// The program's one parameter set. Zero-filled until SetProgramStartDefaults.
extern TModelData ModelData;

// The four resets of the parameter set; each touches only the fields it owns.
void SetProgramStartDefaults(TModelData& m);
void SetNewOpenDefaults(TModelData& m);
void SetFileReadStartDefaults(TModelData& m);
void SetFailedReadDefaults(TModelData& m);

// The polar a new wing starts with.
Polar DefaultPolar();

// Fills slot PolarCount with the default polar and counts it; false, and
// nothing changed, when the list is full. Rows beyond the default's keep
// what they held.
bool InitNewProfil(TModelData& m);

// Chord direction of a wing or strip: x turned about y by the angle in degrees.
Vector3d ChordDirectionFor(const Vector3d& xDirection, const Vector3d& yDirection, double angleOfAttackDegrees);

// The values a new element gets from the Insert commands. Fields they do not
// name keep what the slot held (a new wing's strips, for one).
void SetInsertDefaults(Wing& w);
void SetInsertDefaults(DragElement& d);
void SetInsertDefaults(CollisionPoint& c);
void SetInsertDefaults(Wheel& w);
void SetInsertDefaults(Motor& m);
