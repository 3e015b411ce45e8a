#include "par_reader.h"

#include "par_writer.h"
#include "readlib.h"
#include "value_lines.h"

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
    int infoLines = 0;  // INFO lines beyond what the editor keeps

    bool any() const
    {
        return motors || wings || fuselages || drags || polars || points || wheels || vmixers || wingsCut ||
               polarsCut || infoLines;
    }
};

// The element whose values are being read, when the caller asked where they
// stand in the file; inactive otherwise, and for entries beyond a capacity.
struct NoteTarget {
    TValueLines* lines = nullptr;
    TRecordKind kind = TRecordKind::MainData;
    int number = 0;
    bool active = false;
};
NoteTarget Noting;

// Records the line of the value just read.
void Note(std::string_view field)
{
    if (Noting.active)
        Noting.lines->Note(Noting.kind, Noting.number, field, CurrentLineNo());
}

void NoteStrip(int strip, std::string_view field)
{
    if (Noting.active)
        Noting.lines->NoteStrip(Noting.kind, Noting.number, strip, field, CurrentLineNo());
}

void NoteRow(int row)
{
    if (Noting.active)
        Noting.lines->NoteRow(Noting.kind, Noting.number, row, CurrentLineNo());
}

// Makes values read until the end of the scope count for one element.
class NotingElement {
public:
    NotingElement(TRecordKind kind, int number, bool stored) : saved_(Noting)
    {
        Noting.kind = kind;
        Noting.number = number;
        Noting.active = Noting.lines && stored;
    }
    ~NotingElement() { Noting = saved_; }
    NotingElement(const NotingElement&) = delete;
    NotingElement& operator=(const NotingElement&) = delete;

private:
    NoteTarget saved_;
};

double Real(std::string_view field)
{
    const double v = ReadReal();
    Note(field);
    return v;
}

std::int32_t Int(std::string_view field)
{
    const std::int32_t v = ReadInt();
    Note(field);
    return v;
}

// The free text is for a few paragraphs about the model. A file that holds
// more (say, an INFO block of millions of empty lines) has the rest dropped
// as it is read, so that its lines cannot take gigabytes.
constexpr std::size_t MaxInfoLines = 10000;
constexpr std::size_t MaxInfoBytes = 1u << 20;

Vector3d ReadVector(std::string_view field)
{
    Vector3d v;
    v.x = ReadReal();
    Note(field);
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
Vector3d ReadDirection(std::string_view field)
{
    const Vector3d read = ReadVector(field);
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
void ReadList(TRecordKind kind, T (&slots)[Capacity], std::int32_t& count, int& dropped, ReadEntry readEntry)
{
    do {
        if (count >= 0 && count < Capacity) {
            const NotingElement noting(kind, count + 1, true);
            readEntry(slots[count], true);
            ++count;
        } else {
            const NotingElement noting(kind, 0, false);
            static T scratch;
            readEntry(scratch, false);
            ++dropped;
        }
    } while (NumberFollows());
}

void ReadMain(TModelData& m)
{
    const NotingElement noting(TRecordKind::MainData, 0, true);
    m.Mass = Real("Mass");
    m.Ixx = Real("Ixx");
    m.Iyy = Real("Iyy");
    m.Izz = Real("Izz");
    m.ProductOfInertia = Real("ProductOfInertia");
    m.CenterOfGravity = ReadVector("CenterOfGravity");
    m.GroundHeight = Real("GroundHeight");
}

void ReadMotor(Motor& mo)
{
    mo.Position = ReadVector("Position");
    mo.Direction = ReadDirection("Direction");
    mo.PropDiameter = Real("PropDiameter");
    mo.PropPitch = Real("PropPitch");
    mo.BladeCount = Int("BladeCount");
    mo.BladeChord = Real("BladeChord");
    const std::string rotation = ReadWord();
    if (rotation == "LEFT")
        mo.RightHanded = false;
    else if (rotation == "RIGHT")
        mo.RightHanded = true;
    else
        SyntaxError(". LEFT or RIGHT expected.");
    mo.Inertia = Real("Inertia");
    mo.Channel = Int("Channel");
    const std::string type = ReadWord();
    if (type == "COMBUSTION") {
        mo.MotorType = mtCombustion;
        mo.Displacement = Real("Displacement");
        mo.FuelConsumption = Real("FuelConsumption");
        mo.FrictionConstant = Real("FrictionConstant");
        mo.FrictionConstant2 = Real("FrictionConstant2");
        mo.TankSize = Real("TankSize");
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
        mo.NominalVoltage = Real("NominalVoltage");
        mo.IdleSpeed = Real("IdleSpeed");
        mo.IdleCurrent = Real("IdleCurrent");
        mo.StallCurrent = Real("StallCurrent");
        mo.GearRatio = Real("GearRatio");
        mo.GearEfficiency = Real("GearEfficiency");
        mo.CellCount = Real("CellCount");
        mo.BatteryCapacity = Real("BatteryCapacity");
        mo.InternalResistance = Real("InternalResistance");
        mo.Displacement = 10;
        mo.FuelConsumption = 0.4;
        mo.FrictionConstant = 150000;
        mo.FrictionConstant2 = 0.6;
        mo.TankSize = 400;
    } else {
        SyntaxError(". COMBUSTION or ELECTRO expected.");
    }
}

// strip counts from 1; the first strip has no start in the file.
void ReadStrip(const Wing& w, WingElement& e, int strip)
{
    e.RelativeStart = 0.0;
    if (strip > 1) {
        e.RelativeStart = ReadReal();
        NoteStrip(strip, "RelativeStart");
    }
    e.Chord = ReadReal();
    NoteStrip(strip, "Chord");
    e.AngleOfAttack = ReadReal();
    NoteStrip(strip, "AngleOfAttack");
    e.ChordDirection = ChordDirectionFor(w.XDirection, w.YDirection, e.AngleOfAttack);
    e.FlapChord = ReadReal();
    NoteStrip(strip, "FlapChord");
    e.MaxDeflection = ReadReal();
    NoteStrip(strip, "MaxDeflection");
    e.Channel = static_cast<std::uint8_t>(ReadInt() & 0xFF);
    NoteStrip(strip, "Channel");
}

void ReadWing(Wing& w, bool stored, Dropped& dropped)
{
    w.Position = ReadVector("Position");
    w.XDirection = ReadDirection("XDirection");
    w.YDirection = ReadDirection("YDirection");
    w.PolarNumber = Int("PolarNumber");
    w.Span = Real("Span");
    w.ElementCount = Int("ElementCount");
    const bool cut = w.ElementCount > MaxWingElements;
    const std::string variant = ReadWord();
    if (variant == "AUTOELEMENT") {
        w.AutoElements = true;
        w.AngleOfAttack = Real("AngleOfAttack");
        w.ChordDirection = ChordDirectionFor(w.XDirection, w.YDirection, w.AngleOfAttack);
        w.ChordStart = Real("ChordStart");
        w.ChordEnd = Real("ChordEnd");
        w.FlapChord = Real("FlapChord");
        w.FlapStart = Real("FlapStart");
        w.FlapEnd = Real("FlapEnd");
        w.MaxDeflection = Real("MaxDeflection");
        w.Channel = Int("Channel");
    } else if (variant == "ELEMENTDATA") {
        w.AutoElements = false;
        // The first strip is in the file whatever the count says.
        ReadStrip(w, w.Elements[0], 1);
        WingElement surplus;
        for (std::int32_t k = 1; k < w.ElementCount; ++k)
            ReadStrip(w, k < MaxWingElements ? w.Elements[k] : surplus, k + 1);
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
    f.Position = ReadVector("Position");
    f.YDirection = ReadVector("YDirection");  // an orientation, kept as the file gives it
    f.PolarNumber = Int("PolarNumber");
    f.ReferenceArea = Real("ReferenceArea");
    f.ReferenceLength = Real("ReferenceLength");
    f.PropwashMotor = Int("PropwashMotor");
}

void ReadDrag(DragElement& d)
{
    d.Position = ReadVector("Position");
    d.ReferenceArea = Real("ReferenceArea");
    d.DragCoefficient = Real("DragCoefficient");
    d.Channel = Int("Channel");
}

void ReadPolar(Polar& p, bool stored, Dropped& dropped)
{
    p.RowCount = Int("RowCount");
    for (std::int32_t i = 0; i < p.RowCount; ++i) {
        if (i < MaxPolarPoints) {
            p.Alpha[i] = ReadReal();
            NoteRow(i + 1);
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
    p.LowerStall = Real("LowerStall");
    p.UpperStall = Real("UpperStall");
    p.Hysteresis = Real("Hysteresis");
}

void ReadPoint(CollisionPoint& c)
{
    c.Position = ReadVector("Position");
    c.SpringConstant = Real("SpringConstant");
    c.Damping = Real("Damping");
    c.BreakingForce = Real("BreakingForce");
    c.Friction = Real("Friction");
}

void ReadWheel(Wheel& w)
{
    w.Position = ReadVector("Position");
    w.SpringConstant = Real("SpringConstant");
    w.Damping = Real("Damping");
    w.BreakingForce = Real("BreakingForce");
    w.Axis = ReadDirection("Axis");
    w.FrictionAlong = Real("FrictionAlong");
    w.FrictionAcross = Real("FrictionAcross");
    w.Channel = Int("Channel");
    w.MaxDeflection = Real("MaxDeflection");
}

void ReadVMixer(VMixer& v)
{
    v.In1 = Int("In1");
    v.In2 = Int("In2");
    v.Out1 = Int("Out1");
    v.Out2 = Int("Out2");
    v.C1 = Real("C1");
    v.C2 = Real("C2");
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
    if (d.infoLines > 0)
        text += "\r\n" + std::to_string(d.infoLines) + " line(s) of the INFO text beyond " +
                std::to_string(MaxInfoLines) + " lines or " + std::to_string(MaxInfoBytes / 1024) + " KB";
    text += "\r\nSaving writes the file without them.";
    return text;
}

// keptBytes: the size of the INFO lines kept so far, which each block starts
// counting from; a block's dropped lines count only within that block.
void ReadInfo(TModelData& m, Dropped& dropped, std::size_t& keptBytes)
{
    std::size_t bytes = keptBytes;
    std::string text;
    while (ReadUntil(text, InfoBlockEnd)) {
        bytes += text.size();
        if (m.Info.size() < MaxInfoLines && bytes <= MaxInfoBytes) {
            m.Info.push_back(text);
            keptBytes += text.size();
        } else {
            ++dropped.infoLines;
        }
    }
}

// Reads the sections from token on; whether any section keyword was there.
bool ReadSections(std::string token, TModelData& m, Dropped& dropped)
{
    bool sawSection = false;
    std::size_t infoBytes = 0;
    for (const std::string& line : m.Info)
        infoBytes += line.size();
    while (!token.empty()) {
        if (token == "INFO") {
            ReadInfo(m, dropped, infoBytes);
        } else if (token == "MAIN") {
            ReadMain(m);
        } else if (token == "MOTOR") {
            ReadList(TRecordKind::Motor, m.Motors, m.MotorCount, dropped.motors, [](Motor& mo, bool) { ReadMotor(mo); });
        } else if (token == "WING") {
            ReadList(TRecordKind::Wing, m.Wings, m.WingCount, dropped.wings,
                     [&dropped](Wing& w, bool stored) { ReadWing(w, stored, dropped); });
        } else if (token == "FUSELAGE") {
            ReadList(TRecordKind::Fuselage, m.Fuselages, m.FuselageCount, dropped.fuselages, [](Fuselage& f, bool) { ReadFuselage(f); });
        } else if (token == "DRAG") {
            ReadList(TRecordKind::DragElement, m.DragElements, m.DragCount, dropped.drags, [](DragElement& d, bool) { ReadDrag(d); });
        } else if (token == "POLAR") {
            ReadList(TRecordKind::Polar, m.Polars, m.PolarCount, dropped.polars,
                     [&dropped](Polar& p, bool stored) { ReadPolar(p, stored, dropped); });
        } else if (token == "POINT") {
            ReadList(TRecordKind::CollisionPoint, m.CollisionPoints, m.PointCount, dropped.points, [](CollisionPoint& c, bool) { ReadPoint(c); });
        } else if (token == "WHEEL") {
            ReadList(TRecordKind::Wheel, m.Wheels, m.WheelCount, dropped.wheels, [](Wheel& w, bool) { ReadWheel(w); });
        } else if (token == "HOOK") {
            const NotingElement noting(TRecordKind::Hook, 0, true);
            m.Hook.Present = true;
            m.Hook.Position = ReadVector("Position");
        } else if (token == "VMIX") {
            ReadList(TRecordKind::VMixer, m.VMixers, m.VMixerCount, dropped.vmixers, [](VMixer& v, bool) { ReadVMixer(v); });
        } else {
            // Anything else (the "AIRPLANE" line, a stray value) is passed over.
            token = ReadWord();
            continue;
        }
        sawSection = true;
        token = ReadWord();
    }
    return sawSection;
}

}  // namespace

ParReadResult ReadParFile(const std::string& path, TModelData& m, const ParMessageSink& sink, TValueLines* lines)
{
    struct NotingFile {
        explicit NotingFile(TValueLines* lines) { Noting = NoteTarget{lines}; }
        ~NotingFile() { Noting = NoteTarget{}; }
    } notingFile(lines);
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
        const bool sawVersion = token == "VERSION";
        if (sawVersion) {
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
        const bool sawSection = ReadSections(std::move(token), m, dropped);
        CloseParFile();
        if (!sawVersion && !sawSection)
            return ParReadResult::Unrecognised;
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
