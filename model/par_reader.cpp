#include "par_reader.h"

#include "par_writer.h"
#include "readlib.h"

#include <cmath>
#include <string>
#include <string_view>

namespace {

// A unit vector written with 5 significant digits is off unit length by less
// than this.
constexpr double NearUnitTolerance = 2e-5;

// Entries the capacities made us drop, reported once after a good read.
struct Dropped {
    int motors = 0;
    int wings = 0;
    int fuselages = 0;
    int drags = 0;
    int polars = 0;
    int points = 0;
    int wheels = 0;
    int vmixers = 0;
    int wingsCut = 0;   // wings whose strip count was cut to the capacity
    int polarsCut = 0;  // polars whose row count was cut to the capacity

    bool any() const
    {
        return motors || wings || fuselages || drags || polars || points || wheels || vmixers || wingsCut ||
               polarsCut;
    }
};

Vector3d ReadVector()
{
    Vector3d v;
    v.x = ReadReal();
    v.y = ReadReal();
    v.z = ReadReal();
    return v;
}

bool SameFileText(const Vector3d& a, const Vector3d& b)
{
    return FloatText(a.x) == FloatText(b.x) && FloatText(a.y) == FloatText(b.y) && FloatText(a.z) == FloatText(b.z);
}

// Direction vectors are made unit length. The one exception keeps saving
// stable: a vector that already is unit length to the file's 5 digits, but
// whose normalised value would round to other digits, stays as read. Without
// it about one unit vector in sixty moves a digit on every open and save,
// and some never settle.
Vector3d ReadDirection()
{
    const Vector3d read = ReadVector();
    Vector3d unit = read;
    Normalize(unit);
    if (!(unit == read) && std::fabs(VectorLength(read) - 1.0) <= NearUnitTolerance && !SameFileText(unit, read))
        return read;
    return unit;
}

[[noreturn]] void SyntaxError(std::string_view expected)
{
    CloseParFile();
    throw EParFileError("Error in file " + CurrentFileName() + "\r\nSyntax error on line " +
                        std::to_string(CurrentLineNo()) + std::string(expected) +
                        "\r\nInitializing with default values.");
}

// Reads entries while a number follows. Entries beyond the capacity are read
// into a scratch record, so the rest of the file still lines up, and dropped.
template <class T, int Capacity, class ReadEntry>
void ReadList(T (&slots)[Capacity], std::int32_t& count, int& dropped, ReadEntry readEntry)
{
    do {
        if (count >= 0 && count < Capacity) {
            readEntry(slots[count], true);
            ++count;
        } else {
            static T scratch;
            readEntry(scratch, false);
            ++dropped;
        }
    } while (NumberFollows());
}

void ReadMain(TModelData& m)
{
    m.Mass = ReadReal();
    m.Ixx = ReadReal();
    m.Iyy = ReadReal();
    m.Izz = ReadReal();
    m.ProductOfInertia = ReadReal();
    m.CenterOfGravity = ReadVector();
    m.GroundHeight = ReadReal();
}

void ReadMotor(Motor& mo)
{
    mo.Position = ReadVector();
    mo.Direction = ReadDirection();
    mo.PropDiameter = ReadReal();
    mo.PropPitch = ReadReal();
    mo.BladeCount = ReadInt();
    mo.BladeChord = ReadReal();
    const std::string rotation = ReadWord();
    if (rotation == "LEFT")
        mo.RightHanded = false;
    else if (rotation == "RIGHT")
        mo.RightHanded = true;
    else
        SyntaxError(". LEFT or RIGHT expected.");
    mo.Inertia = ReadReal();
    mo.Channel = ReadInt();
    const std::string type = ReadWord();
    if (type == "COMBUSTION") {
        mo.MotorType = mtCombustion;
        mo.Displacement = ReadReal();
        mo.FuelConsumption = ReadReal();
        mo.FrictionConstant = ReadReal();
        mo.FrictionConstant2 = ReadReal();
        mo.TankSize = ReadReal();
        mo.NominalVoltage = 7.2;
        mo.IdleSpeed = 16000;
        mo.IdleCurrent = 1.7;
        mo.StallCurrent = 85;
        mo.GearRatio = 1;
        mo.GearEfficiency = 1;
        mo.CellCount = 7;
        mo.BatteryCapacity = 1800;
        mo.InternalResistance = 4;
    } else if (type == "ELECTRO") {
        mo.MotorType = mtElectro;
        mo.NominalVoltage = ReadReal();
        mo.IdleSpeed = ReadReal();
        mo.IdleCurrent = ReadReal();
        mo.StallCurrent = ReadReal();
        mo.GearRatio = ReadReal();
        mo.GearEfficiency = ReadReal();
        mo.CellCount = ReadReal();
        mo.BatteryCapacity = ReadReal();
        mo.InternalResistance = ReadReal();
        mo.Displacement = 10;
        mo.FuelConsumption = 0.4;
        mo.FrictionConstant = 150000;
        mo.FrictionConstant2 = 0.6;
        mo.TankSize = 400;
    } else {
        SyntaxError(". COMBUSTION or ELECTRO expected.");
    }
}

void ReadStrip(const Wing& w, WingElement& e, bool first)
{
    e.RelativeStart = first ? 0.0 : ReadReal();
    e.Chord = ReadReal();
    e.AngleOfAttack = ReadReal();
    e.ChordDirection = ChordDirectionFor(w.XDirection, w.YDirection, e.AngleOfAttack);
    e.FlapChord = ReadReal();
    e.MaxDeflection = ReadReal();
    e.Channel = static_cast<std::uint8_t>(ReadInt() & 0xFF);
}

void ReadWing(Wing& w, bool stored, Dropped& dropped)
{
    w.Position = ReadVector();
    w.XDirection = ReadDirection();
    w.YDirection = ReadDirection();
    w.PolarNumber = ReadInt();
    w.Span = ReadReal();
    w.ElementCount = ReadInt();
    const bool cut = w.ElementCount > MaxWingElements;
    const std::string variant = ReadWord();
    if (variant == "AUTOELEMENT") {
        w.AutoElements = true;
        w.AngleOfAttack = ReadReal();
        w.ChordDirection = ChordDirectionFor(w.XDirection, w.YDirection, w.AngleOfAttack);
        w.ChordStart = ReadReal();
        w.ChordEnd = ReadReal();
        w.FlapChord = ReadReal();
        w.FlapStart = ReadReal();
        w.FlapEnd = ReadReal();
        w.MaxDeflection = ReadReal();
        w.Channel = ReadInt();
    } else if (variant == "ELEMENTDATA") {
        w.AutoElements = false;
        // The first strip is in the file whatever the count says.
        ReadStrip(w, w.Elements[0], true);
        WingElement surplus;
        for (std::int32_t k = 1; k < w.ElementCount; ++k)
            ReadStrip(w, k < MaxWingElements ? w.Elements[k] : surplus, false);
        w.AngleOfAttack = 0;
        w.ChordStart = 0.2;
        w.ChordEnd = 0.2;
        w.FlapChord = 0;
        w.FlapStart = 0;
        w.FlapEnd = 0;
        w.MaxDeflection = 0;
        w.Channel = 0;
        w.ChordDirection = w.XDirection;
    } else {
        SyntaxError(". AUTOELEMENT or ELEMENTDATA expected.");
    }
    if (cut) {
        w.ElementCount = MaxWingElements;
        if (stored)
            ++dropped.wingsCut;
    }
}

void ReadFuselage(Fuselage& f)
{
    f.Position = ReadVector();
    f.YDirection = ReadVector();  // an orientation, kept as the file gives it
    f.PolarNumber = ReadInt();
    f.ReferenceArea = ReadReal();
    f.ReferenceLength = ReadReal();
    f.PropwashMotor = ReadInt();
}

void ReadDrag(DragElement& d)
{
    d.Position = ReadVector();
    d.ReferenceArea = ReadReal();
    d.DragCoefficient = ReadReal();
    d.Channel = ReadInt();
}

void ReadPolar(Polar& p, bool stored, Dropped& dropped)
{
    p.RowCount = ReadInt();
    for (std::int32_t i = 0; i < p.RowCount; ++i) {
        if (i < MaxPolarPoints) {
            p.Alpha[i] = ReadReal();
            p.Ca[i] = ReadReal();
            p.Cw[i] = ReadReal();
            p.Cm[i] = ReadReal();
        } else {
            for (int k = 0; k < 4; ++k)
                ReadReal();
        }
    }
    if (p.RowCount > MaxPolarPoints) {
        p.RowCount = MaxPolarPoints;
        if (stored)
            ++dropped.polarsCut;
    }
    p.LowerStall = ReadReal();
    p.UpperStall = ReadReal();
    p.Hysteresis = ReadReal();
}

void ReadPoint(CollisionPoint& c)
{
    c.Position = ReadVector();
    c.SpringConstant = ReadReal();
    c.Damping = ReadReal();
    c.BreakingForce = ReadReal();
    c.Friction = ReadReal();
}

void ReadWheel(Wheel& w)
{
    w.Position = ReadVector();
    w.SpringConstant = ReadReal();
    w.Damping = ReadReal();
    w.BreakingForce = ReadReal();
    w.Axis = ReadDirection();
    w.FrictionAlong = ReadReal();
    w.FrictionAcross = ReadReal();
    w.Channel = ReadInt();
    w.MaxDeflection = ReadReal();
}

void ReadVMixer(VMixer& v)
{
    v.In1 = ReadInt();
    v.In2 = ReadInt();
    v.Out1 = ReadInt();
    v.Out2 = ReadInt();
    v.C1 = ReadReal();
    v.C2 = ReadReal();
}

void AddDroppedLine(std::string& text, int n, const char* what, int capacity)
{
    if (n > 0)
        text += "\r\n" + std::to_string(n) + " " + what + " beyond the limit of " + std::to_string(capacity);
}

std::string DroppedMessage(const std::string& title, const Dropped& d)
{
    std::string text = title + " holds more than the editor can keep. Dropped:";
    AddDroppedLine(text, d.motors, "motor(s)", MaxMotors);
    AddDroppedLine(text, d.wings, "wing(s)", MaxWings);
    AddDroppedLine(text, d.fuselages, "fuselage element(s)", MaxFuselages);
    AddDroppedLine(text, d.drags, "drag element(s)", MaxDragElements);
    AddDroppedLine(text, d.polars, "polar(s)", MaxPolars);
    AddDroppedLine(text, d.points, "collision point(s)", MaxCollisionPoints);
    AddDroppedLine(text, d.wheels, "wheel(s)", MaxWheels);
    AddDroppedLine(text, d.vmixers, "V-mixer(s)", MaxVMixers);
    if (d.wingsCut > 0)
        text += "\r\nthe strips beyond " + std::to_string(MaxWingElements) + " of " + std::to_string(d.wingsCut) +
                " wing(s)";
    if (d.polarsCut > 0)
        text += "\r\nthe rows beyond " + std::to_string(MaxPolarPoints) + " of " + std::to_string(d.polarsCut) +
                " polar(s)";
    text += "\r\nSaving writes the file without them.";
    return text;
}

void ReadSections(std::string token, TModelData& m, Dropped& dropped)
{
    while (!token.empty()) {
        if (token == "INFO") {
            std::string text;
            while (ReadUntil(text, "ENDINFO"))
                m.Info.push_back(text);
        } else if (token == "MAIN") {
            ReadMain(m);
        } else if (token == "MOTOR") {
            ReadList(m.Motors, m.MotorCount, dropped.motors, [](Motor& mo, bool) { ReadMotor(mo); });
        } else if (token == "WING") {
            ReadList(m.Wings, m.WingCount, dropped.wings,
                     [&dropped](Wing& w, bool stored) { ReadWing(w, stored, dropped); });
        } else if (token == "FUSELAGE") {
            ReadList(m.Fuselages, m.FuselageCount, dropped.fuselages, [](Fuselage& f, bool) { ReadFuselage(f); });
        } else if (token == "DRAG") {
            ReadList(m.DragElements, m.DragCount, dropped.drags, [](DragElement& d, bool) { ReadDrag(d); });
        } else if (token == "POLAR") {
            ReadList(m.Polars, m.PolarCount, dropped.polars,
                     [&dropped](Polar& p, bool stored) { ReadPolar(p, stored, dropped); });
        } else if (token == "POINT") {
            ReadList(m.CollisionPoints, m.PointCount, dropped.points, [](CollisionPoint& c, bool) { ReadPoint(c); });
        } else if (token == "WHEEL") {
            ReadList(m.Wheels, m.WheelCount, dropped.wheels, [](Wheel& w, bool) { ReadWheel(w); });
        } else if (token == "HOOK") {
            m.Hook.Present = true;
            m.Hook.Position = ReadVector();
        } else if (token == "VMIX") {
            ReadList(m.VMixers, m.VMixerCount, dropped.vmixers, [](VMixer& v, bool) { ReadVMixer(v); });
        }
        // Anything else (the "AIRPLANE" line, a stray value) is passed over.
        token = ReadWord();
    }
}

}  // namespace

ParReadResult ReadParFile(const std::string& path, TModelData& m, const ParMessageSink& sink)
{
    Dropped dropped;
    try {
        OpenParFile(path);
        std::string token = ReadWord();
        if (token == "1" || token == "0") {
            // Not a file of this format: leave the parameter set alone.
            CloseParFile();
            return ParReadResult::Skipped;
        }
        SetFileReadStartDefaults(m);
        if (token == "VERSION") {
            const double version = ReadReal();
            if (version > 1.0)
                sink(CurrentFileName() + " has a version number higher than 1.0\r\nThere may be problems.",
                     ParMessageKind::Warning);
            token = ReadWord();
        } else {
            sink("Error in file " + CurrentFileName() + " on line " + std::to_string(CurrentLineNo()) +
                     " :\r\nBad version information.",
                 ParMessageKind::Warning);
        }
        ReadSections(std::move(token), m, dropped);
        CloseParFile();
    } catch (const EParFileError& e) {
        SetFailedReadDefaults(m);
        sink(e.what(), ParMessageKind::Error);
        return ParReadResult::Failed;
    } catch (const std::exception& e) {
        // Out of memory on an absurd file, say: still a message, never a crash.
        CloseParFile();
        SetFailedReadDefaults(m);
        sink("Error in file " + CurrentFileName() + "\r\n" + e.what() + "\r\nInitializing with default values.",
             ParMessageKind::Error);
        return ParReadResult::Failed;
    }
    if (dropped.any())
        sink(DroppedMessage(CurrentFileName(), dropped), ParMessageKind::Warning);
    return ParReadResult::Read;
}
