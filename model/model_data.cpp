#include "model_data.h"

#include <iterator>

TModelData ModelData;

void SetProgramStartDefaults(TModelData& m)
{
    m.Info.clear();
    m.MotorCount = 0;
    m.WingCount = 0;
    m.FuselageCount = 0;
    m.DragCount = 0;
    m.WheelCount = 0;
    m.PointCount = 0;
    m.PolarCount = 0;
    m.VMixerCount = 0;
    m.Hook.Present = false;
    m.Hook.Position = {};
    m.Mass = 1.0;
    m.Ixx = 0.001666666666666666;
    m.Iyy = 0.001666666666666666;
    m.Izz = 0.001666666666666666;
    m.ProductOfInertia = 0;
    m.CenterOfGravity = {};
    m.GroundHeight = 0.1;
}

void SetNewOpenDefaults(TModelData& m)
{
    // Info, the V-mixers and the hook position survive New and Open.
    m.MotorCount = 0;
    m.WingCount = 0;
    m.FuselageCount = 0;
    m.DragCount = 0;
    m.WheelCount = 0;
    m.PointCount = 0;
    m.PolarCount = 0;
    m.Hook.Present = false;
    m.Mass = 1.0;
    m.Ixx = 0.2;
    m.Iyy = 0.2;
    m.Izz = 0.2;
    m.ProductOfInertia = 0;
    m.CenterOfGravity = {};
    m.GroundHeight = 0.2;
}

void SetFileReadStartDefaults(TModelData& m)
{
    // The main data is not reset here: a file without MAIN keeps what was there.
    m.Info.clear();
    m.MotorCount = 0;
    m.WingCount = 0;
    m.FuselageCount = 0;
    m.DragCount = 0;
    m.WheelCount = 0;
    m.PointCount = 0;
    m.PolarCount = 0;
    m.VMixerCount = 0;
    m.Hook.Present = false;
    m.Hook.Position = {};
}

void SetFailedReadDefaults(TModelData& m)
{
    // V-mixers, hook position and main data keep what the failed read stored.
    m.Info.clear();
    m.MotorCount = 0;
    m.WingCount = 0;
    m.FuselageCount = 0;
    m.DragCount = 0;
    m.WheelCount = 0;
    m.PointCount = 0;
    m.PolarCount = 0;
    m.Hook.Present = false;
}

Polar DefaultPolar()
{
    static constexpr PolarPoint rows[] = {
        {-180, 0, 0.03, 0},      {-170, 0.7, 0.1, 0},      {-135, 1.1, 1.4, 0.35},  {-90, 0, 2.1, 0.525},
        {-50, -1.1, 1.5, 0.375}, {-21, -0.82, 0.5, 0.14},  {-15, -0.85, 0.22, 0.08}, {-14, -1.05, 0.05, 0},
        {-11, -1.0, 0.035, 0},   {-3.5, -0.4, 0.02, 0},    {3.5, 0.4, 0.02, 0},     {11, 1.0, 0.035, 0},
        {14, 1.05, 0.05, 0},     {15, 0.85, 0.22, -0.08},  {21, 0.82, 0.5, -0.14},  {50, 1.1, 1.5, -0.375},
        {90, 0, 2.1, -0.525},    {135, -1.1, 1.4, -0.35},  {170, -0.7, 0.1, 0},     {180, 0, 0.03, 0},
    };
    Polar p;
    p.RowCount = static_cast<std::int32_t>(std::size(rows));
    p.UpperStall = 14;
    p.LowerStall = -14;
    p.Hysteresis = 2;
    for (int i = 0; i < p.RowCount; ++i) {
        p.Alpha[i] = rows[i].Alpha;
        p.Ca[i] = rows[i].Ca;
        p.Cw[i] = rows[i].Cw;
        p.Cm[i] = rows[i].Cm;
    }
    return p;
}

bool InitNewProfil(TModelData& m)
{
    if (m.PolarCount < 0 || m.PolarCount >= MaxPolars)
        return false;
    static const Polar def = DefaultPolar();
    Polar& slot = m.Polars[m.PolarCount];
    slot.RowCount = def.RowCount;
    slot.UpperStall = def.UpperStall;
    slot.LowerStall = def.LowerStall;
    slot.Hysteresis = def.Hysteresis;
    for (int i = 0; i < def.RowCount; ++i) {
        slot.Alpha[i] = def.Alpha[i];
        slot.Ca[i] = def.Ca[i];
        slot.Cw[i] = def.Cw[i];
        slot.Cm[i] = def.Cm[i];
    }
    ++m.PolarCount;
    return true;
}

Vector3d ChordDirectionFor(const Vector3d& xDirection, const Vector3d& yDirection, double angleOfAttackDegrees)
{
    Vector3d r;
    RotateAboutAxis(xDirection, yDirection, r, DegreesToRadians(angleOfAttackDegrees));
    return r;
}

void SetInsertDefaults(Wing& w)
{
    w.Position = {0, 0, 0};
    w.XDirection = {1, 0, 0};
    w.ChordDirection = w.XDirection;
    w.YDirection = {0, 1, 0};
    w.AngleOfAttack = 0;
    w.PolarNumber = 1;
    w.Span = 0.5;
    w.ChordStart = 0.2;
    w.ChordEnd = 0.2;
    w.FlapChord = 0;
    w.FlapStart = 0;
    w.FlapEnd = 0;
    w.MaxDeflection = 0;
    w.Channel = 0;
    w.ElementCount = 3;
    w.AutoElements = true;
}

void SetInsertDefaults(DragElement& d)
{
    d.Position = {0, 0, 0};
    d.ReferenceArea = 0.01;
    d.DragCoefficient = 1.2;
    d.Channel = 0;
}

void SetInsertDefaults(CollisionPoint& c)
{
    c.Position = {0, 0, 0};
    c.Damping = 30.0;
    c.Friction = 1.2;
    c.SpringConstant = 1000.0;
    c.BreakingForce = 100.0;
}

void SetInsertDefaults(Wheel& w)
{
    w.Position = {0, 0, 0};
    w.Axis = {0, 1, 0};
    w.Damping = 30.0;
    w.FrictionAlong = 0.2;
    w.FrictionAcross = 1.2;
    w.SpringConstant = 1000.0;
    w.BreakingForce = 100.0;
    w.Channel = 0;
    w.MaxDeflection = 0;
}

void SetInsertDefaults(Motor& m)
{
    m.Position = {0, 0, 0};
    m.Direction = {1, 0, 0};
    m.PropDiameter = 0.2;
    m.PropPitch = 0.1;
    m.BladeCount = 2;
    m.BladeChord = 0.015;
    m.RightHanded = true;
    m.Inertia = 0.0002;
    m.Channel = 4;
    m.MotorType = mtElectro;
    m.NominalVoltage = 7.2;
    m.IdleSpeed = 16000;
    m.IdleCurrent = 1.7;
    m.StallCurrent = 85.0;
    m.GearRatio = 1.0;
    m.GearEfficiency = 1.0;
    m.CellCount = 7.0;
    m.BatteryCapacity = 1800.0;
    m.InternalResistance = 4.0;
    m.Displacement = 10.0;
    m.FuelConsumption = 0.4;
    m.TankSize = 400.0;
    m.FrictionConstant = 150000.0;
    m.FrictionConstant2 = 0.6;
}
