#include "par_capacity.h"

#include "par_reader.h"
#include "par_writer.h"

#include <array>
#include <cstdio>
#include <exception>

namespace {

// Distinct values of five significant digits, like real models have.
double Value(int seed) { return static_cast<double>((seed * 7919 + 1234) % 99991) / 1000.0 - 40.0; }

Vector3d Position(int seed) { return {Value(seed), Value(seed + 1), Value(seed + 2)}; }

Vector3d Direction(int seed) {
    Vector3d v{1.0, Value(seed) / 100.0, Value(seed + 1) / 200.0};
    Normalize(v);
    return v;
}

}  // namespace

void FillToCapacity(TModelData& m) {
    SetProgramStartDefaults(m);
    int s = 1;
    for (int i = 0; i < 100; ++i)
        m.Info.push_back(i == 0 ? std::string() : "Line " + std::to_string(i) + " of the description: J\xE4ger, 25\xB0, \x80 12");
    m.Mass = 2.345;
    m.CenterOfGravity = Position(s += 3);

    m.MotorCount = MaxMotors;
    for (int i = 0; i < MaxMotors; ++i) {
        Motor& r = m.Motors[i];
        r.Position = Position(s += 3);
        r.Direction = Direction(s += 2);
        r.MotorType = i % 2 == 0 ? mtCombustion : mtElectro;
        r.PropDiameter = Value(++s);
        r.PropPitch = Value(++s);
        r.BladeCount = 2 + i % 3;
        r.BladeChord = Value(++s);
        r.RightHanded = i % 2 == 1;
        r.Inertia = Value(++s) / 1e5;
        r.Channel = i + 1;
        r.Displacement = Value(++s);
        r.FuelConsumption = Value(++s);
        r.FrictionConstant = Value(++s) * 1000;
        r.FrictionConstant2 = Value(++s);
        r.TankSize = Value(++s);
        r.NominalVoltage = Value(++s);
        r.IdleSpeed = Value(++s) * 100;
        r.IdleCurrent = Value(++s);
        r.StallCurrent = Value(++s);
        r.GearRatio = Value(++s);
        r.GearEfficiency = Value(++s);
        r.CellCount = 3 + i;
        r.BatteryCapacity = Value(++s) * 10;
        r.InternalResistance = Value(++s);
    }

    m.WingCount = MaxWings;
    for (int i = 0; i < MaxWings; ++i) {
        Wing& w = m.Wings[i];
        w.Position = Position(s += 3);
        w.XDirection = Direction(s += 2);
        w.YDirection = {0, 1, 0};
        w.PolarNumber = i + 1;
        w.Span = Value(++s);
        w.ElementCount = MaxWingElements;
        w.AutoElements = false;
        for (int k = 0; k < MaxWingElements; ++k) {
            WingElement& e = w.Elements[k];
            e.RelativeStart = k == 0 ? 0.0 : static_cast<double>(k) / MaxWingElements;
            e.Chord = Value(++s);
            e.AngleOfAttack = Value(++s) / 10;
            e.FlapChord = Value(++s);
            e.MaxDeflection = Value(++s);
            e.Channel = static_cast<std::uint8_t>(k % 8);
        }
    }

    m.FuselageCount = MaxFuselages;
    for (int i = 0; i < MaxFuselages; ++i) {
        Fuselage& r = m.Fuselages[i];
        r.Position = Position(s += 3);
        r.YDirection = Position(s += 3);
        r.PolarNumber = i + 1;
        r.ReferenceArea = Value(++s);
        r.ReferenceLength = Value(++s);
        r.PropwashMotor = i % (MaxMotors + 1);
    }

    m.DragCount = MaxDragElements;
    for (int i = 0; i < MaxDragElements; ++i) {
        DragElement& r = m.DragElements[i];
        r.Position = Position(s += 3);
        r.ReferenceArea = Value(++s);
        r.DragCoefficient = Value(++s);
        r.Channel = i % 9;
    }

    m.PolarCount = MaxPolars;
    for (int i = 0; i < MaxPolars; ++i) {
        Polar& p = m.Polars[i];
        p.RowCount = MaxPolarPoints;
        for (int k = 0; k < MaxPolarPoints; ++k) {
            p.Alpha[k] = -180.0 + 360.0 * k / (MaxPolarPoints - 1);
            p.Ca[k] = Value(++s) / 30;
            p.Cw[k] = Value(++s) / 50;
            p.Cm[k] = Value(++s) / 100;
        }
        p.LowerStall = -14;
        p.UpperStall = 14;
        p.Hysteresis = 2;
    }

    m.WheelCount = MaxWheels;
    for (int i = 0; i < MaxWheels; ++i) {
        Wheel& r = m.Wheels[i];
        r.Position = Position(s += 3);
        r.SpringConstant = Value(++s) * 100;
        r.Damping = Value(++s);
        r.BreakingForce = Value(++s) * 10;
        r.Axis = Direction(s += 2);
        r.FrictionAlong = Value(++s);
        r.FrictionAcross = Value(++s);
        r.Channel = i % 9;
        r.MaxDeflection = Value(++s);
    }

    m.PointCount = MaxCollisionPoints;
    for (int i = 0; i < MaxCollisionPoints; ++i) {
        CollisionPoint& r = m.CollisionPoints[i];
        r.Position = Position(s += 3);
        r.SpringConstant = Value(++s) * 100;
        r.Damping = Value(++s);
        r.BreakingForce = Value(++s) * 10;
        r.Friction = Value(++s);
    }

    m.VMixerCount = MaxVMixers;
    for (int i = 0; i < MaxVMixers; ++i) m.VMixers[i] = {i + 1, i + 2, i + 3, i + 4, Value(++s), Value(++s)};

    m.Hook.Present = true;
    m.Hook.Position = Position(s += 3);
}


namespace {

// Token ends of the file format; line ends end a token as well.
constexpr std::array<bool, 256> TokenEnds = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view(" ,;\t/\r\n")) t[c] = true;
    return t;
}();

// The buffer is kept between calls, as a reader that holds one file at a time
// would keep it, so the floor pays for the bytes and not for fresh pages.
const std::string& ReadWholeFile(const std::string& path) {
    static std::string bytes;
    bytes.clear();
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char chunk[1 << 16];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
        std::fclose(f);
    }
    return bytes;
}

// The least any reader of the format must do: fetch the bytes and find where
// each token starts and ends.
}  // namespace

std::size_t CountTokens(std::string_view s) {
    std::size_t count = 0;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!TokenEnds[c]) {
            while (i < n && !TokenEnds[static_cast<unsigned char>(s[i])]) ++i;
            ++count;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            const std::size_t eol = s.find('\n', i);
            i = eol == std::string_view::npos ? n : eol + 1;
        } else {
            ++i;  // separator, line end or a lone slash
        }
    }
    return count;
}

bool WriteFullCapacityPar(const std::string& path) {
    static TModelData model;
    FillToCapacity(model);
    try {
        WriteParFile(path, model);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ReadParOnce(const std::string& path) {
    static TModelData target;
    return ReadParFile(path, target, [](const std::string&, ParMessageKind) {}) == ParReadResult::Read;
}

std::size_t TokenizeParOnce(const std::string& path) { return CountTokens(ReadWholeFile(path)); }
