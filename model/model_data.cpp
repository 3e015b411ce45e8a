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
