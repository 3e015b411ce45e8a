#include "diff/model_diff.h"

#include <charconv>
#include <span>

namespace {

// The shortest text that reads back as v: two values differ exactly when
// their texts do, and 0.12 stays 0.12.
std::string Exact(double v)
{
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

std::string Exact(const Vector3d& v) { return "(" + Exact(v.x) + ", " + Exact(v.y) + ", " + Exact(v.z) + ")"; }

// One value a record holds in the file: its name in words, its unit, its text,
// and whether the file holds it for this record (nullptr: always).
template <class Rec>
struct TDiffField {
    const char* Name;
    const char* Unit;
    std::string (*Text)(const Rec&);
    bool (*InFile)(const Rec&) = nullptr;
};

#define KX_REAL(Rec, member) [](const Rec& r) { return Exact(static_cast<double>(r.member)); }
#define KX_INT(Rec, member) [](const Rec& r) { return std::to_string(r.member); }
#define KX_VEC(Rec, member) [](const Rec& r) { return Exact(r.member); }

bool IsCombustion(const Motor& m) { return m.MotorType == mtCombustion; }
bool IsElectro(const Motor& m) { return m.MotorType != mtCombustion; }

const TDiffField<Motor> MotorFields[] = {
    {"position", "m", KX_VEC(Motor, Position)},
    {"direction", "", KX_VEC(Motor, Direction)},
    {"propeller diameter", "m", KX_REAL(Motor, PropDiameter)},
    {"propeller pitch", "m", KX_REAL(Motor, PropPitch)},
    {"blade count", "", KX_INT(Motor, BladeCount)},
    {"blade chord", "m", KX_REAL(Motor, BladeChord)},
    {"propeller turns", "", [](const Motor& m) { return std::string(m.RightHanded ? "right" : "left"); }},
    {"inertia", "kg*m^2", KX_REAL(Motor, Inertia)},
    {"channel", "", KX_INT(Motor, Channel)},
    {"motor type", "", [](const Motor& m) { return std::string(IsCombustion(m) ? "combustion" : "electro"); }},
    {"displacement", "cm^3", KX_REAL(Motor, Displacement), IsCombustion},
    {"fuel consumption", "g/s", KX_REAL(Motor, FuelConsumption), IsCombustion},
    {"friction constant", "Pa", KX_REAL(Motor, FrictionConstant), IsCombustion},
    {"friction constant 2", "Pa*s^2", KX_REAL(Motor, FrictionConstant2), IsCombustion},
    {"tank size", "ml", KX_REAL(Motor, TankSize), IsCombustion},
    {"nominal voltage", "V", KX_REAL(Motor, NominalVoltage), IsElectro},
    {"idle speed", "rpm", KX_REAL(Motor, IdleSpeed), IsElectro},
    {"idle current", "A", KX_REAL(Motor, IdleCurrent), IsElectro},
    {"stall current", "A", KX_REAL(Motor, StallCurrent), IsElectro},
    {"gear ratio", "", KX_REAL(Motor, GearRatio), IsElectro},
    {"gear efficiency", "", KX_REAL(Motor, GearEfficiency), IsElectro},
    {"cell count", "", KX_REAL(Motor, CellCount), IsElectro},
    {"battery capacity", "mAh", KX_REAL(Motor, BatteryCapacity), IsElectro},
    {"internal resistance", "mOhm", KX_REAL(Motor, InternalResistance), IsElectro},
};

bool IsAuto(const Wing& w) { return w.AutoElements; }

const TDiffField<Wing> WingFields[] = {
    {"position", "m", KX_VEC(Wing, Position)},
    {"x direction", "", KX_VEC(Wing, XDirection)},
    {"y direction", "", KX_VEC(Wing, YDirection)},
    {"polar", "", KX_INT(Wing, PolarNumber)},
    {"span", "m", KX_REAL(Wing, Span)},
    {"strips", "", [](const Wing& w) {
         return std::to_string(w.AutoElements ? UsedSlots(w.ElementCount, MaxWingElements) : GivenStrips(w));
     }},
    {"strips made", "", [](const Wing& w) { return std::string(w.AutoElements ? "automatically" : "one by one"); }},
    {"angle of attack", "°", KX_REAL(Wing, AngleOfAttack), IsAuto},
    {"chord at the start", "m", KX_REAL(Wing, ChordStart), IsAuto},
    {"chord at the end", "m", KX_REAL(Wing, ChordEnd), IsAuto},
    {"flap chord", "m", KX_REAL(Wing, FlapChord), IsAuto},
    {"flap start", "m", KX_REAL(Wing, FlapStart), IsAuto},
    {"flap end", "m", KX_REAL(Wing, FlapEnd), IsAuto},
    {"maximum deflection", "°", KX_REAL(Wing, MaxDeflection), IsAuto},
    {"channel", "", KX_INT(Wing, Channel), IsAuto},
};

// A strip with its number, for the first strip's missing start.
struct TStrip {
    const WingElement& E;
    int Number;
};

const TDiffField<TStrip> StripFields[] = {
    {"relative start", "", [](const TStrip& s) { return Exact(s.E.RelativeStart); },
     [](const TStrip& s) { return s.Number > 1; }},
    {"chord", "m", [](const TStrip& s) { return Exact(s.E.Chord); }},
    {"angle of attack", "°", [](const TStrip& s) { return Exact(s.E.AngleOfAttack); }},
    {"flap chord", "m", [](const TStrip& s) { return Exact(s.E.FlapChord); }},
    {"maximum deflection", "°", [](const TStrip& s) { return Exact(s.E.MaxDeflection); }},
    {"channel", "", [](const TStrip& s) { return std::to_string(s.E.Channel); }},
};

const TDiffField<Fuselage> FuselageFields[] = {
    {"position", "m", KX_VEC(Fuselage, Position)},
    {"y direction", "", KX_VEC(Fuselage, YDirection)},
    {"polar", "", KX_INT(Fuselage, PolarNumber)},
    {"reference area", "m^2", KX_REAL(Fuselage, ReferenceArea)},
    {"reference length", "m", KX_REAL(Fuselage, ReferenceLength)},
    {"propwash of motor", "", KX_INT(Fuselage, PropwashMotor)},
};

const TDiffField<DragElement> DragFields[] = {
    {"position", "m", KX_VEC(DragElement, Position)},
    {"reference area", "m^2", KX_REAL(DragElement, ReferenceArea)},
    {"drag coefficient", "", KX_REAL(DragElement, DragCoefficient)},
    {"channel", "", KX_INT(DragElement, Channel)},
};

const TDiffField<Polar> PolarFields[] = {
    {"rows", "", [](const Polar& p) { return std::to_string(UsedSlots(p.RowCount, MaxPolarPoints)); }},
    {"upper stall", "°", KX_REAL(Polar, UpperStall)},
    {"lower stall", "°", KX_REAL(Polar, LowerStall)},
    {"hysteresis", "°", KX_REAL(Polar, Hysteresis)},
};

const TDiffField<PolarPoint> RowFields[] = {
    {"alpha", "°", KX_REAL(PolarPoint, Alpha)},
    {"ca", "", KX_REAL(PolarPoint, Ca)},
    {"cw", "", KX_REAL(PolarPoint, Cw)},
    {"cm", "", KX_REAL(PolarPoint, Cm)},
};

const TDiffField<CollisionPoint> PointFields[] = {
    {"position", "m", KX_VEC(CollisionPoint, Position)},
    {"spring constant", "N/m", KX_REAL(CollisionPoint, SpringConstant)},
    {"damping", "N*s/m", KX_REAL(CollisionPoint, Damping)},
    {"breaking force", "N", KX_REAL(CollisionPoint, BreakingForce)},
    {"friction", "", KX_REAL(CollisionPoint, Friction)},
};

const TDiffField<Wheel> WheelFields[] = {
    {"position", "m", KX_VEC(Wheel, Position)},
    {"spring constant", "N/m", KX_REAL(Wheel, SpringConstant)},
    {"damping", "N*s/m", KX_REAL(Wheel, Damping)},
    {"breaking force", "N", KX_REAL(Wheel, BreakingForce)},
    {"axis", "", KX_VEC(Wheel, Axis)},
    {"friction along", "", KX_REAL(Wheel, FrictionAlong)},
    {"friction across", "", KX_REAL(Wheel, FrictionAcross)},
    {"channel", "", KX_INT(Wheel, Channel)},
    {"maximum deflection", "°", KX_REAL(Wheel, MaxDeflection)},
};

const TDiffField<VMixer> MixerFields[] = {
    {"input 1", "", KX_INT(VMixer, In1)},   {"input 2", "", KX_INT(VMixer, In2)},
    {"output 1", "", KX_INT(VMixer, Out1)}, {"output 2", "", KX_INT(VMixer, Out2)},
    {"c1", "", KX_REAL(VMixer, C1)},        {"c2", "", KX_REAL(VMixer, C2)},
};

const TDiffField<TModelData> MainFields[] = {
    {"mass", "kg", KX_REAL(TModelData, Mass)},
    {"Ixx", "kg*m^2", KX_REAL(TModelData, Ixx)},
    {"Iyy", "kg*m^2", KX_REAL(TModelData, Iyy)},
    {"Izz", "kg*m^2", KX_REAL(TModelData, Izz)},
    {"product of inertia", "kg*m^2", KX_REAL(TModelData, ProductOfInertia)},
    {"centre of gravity", "m", KX_VEC(TModelData, CenterOfGravity)},
    {"ground height", "m", KX_REAL(TModelData, GroundHeight)},
};

const TDiffField<::Hook> HookFields[] = {
    {"position", "m", KX_VEC(::Hook, Position)},
};

#undef KX_REAL
#undef KX_INT
#undef KX_VEC

// A record or part that only one side has.
TDifference Presence(TDifference::TWhat what, TRecordKind kind, int number, std::string part = {})
{
    TDifference d;
    d.What = what;
    d.Kind = kind;
    d.Number = number;
    d.Part = std::move(part);
    return d;
}

class TDiffer {
public:
    std::vector<TDifference> Out;

    template <class Rec, std::size_t N>
    void Fields(const TDiffField<Rec> (&fields)[N], const Rec& a, const Rec& b, TRecordKind kind, int number,
                const std::string& part = {})
    {
        for (const TDiffField<Rec>& f : fields) {
            const bool inA = !f.InFile || f.InFile(a), inB = !f.InFile || f.InFile(b);
            if (!inA && !inB)
                continue;
            std::string before = inA ? f.Text(a) : "-", after = inB ? f.Text(b) : "-";
            if (before != after)
                Out.push_back({TDifference::TWhat::Changed, kind, number, part, f.Name, std::move(before),
                               std::move(after), f.Unit});
        }
    }

    // Records 1 .. max(countA, countB): those on both sides compared by
    // fields and parts, the others added or removed.
    template <class Rec, std::size_t N, class Parts>
    void List(const TDiffField<Rec> (&fields)[N], TRecordKind kind, std::span<const Rec> a, std::span<const Rec> b,
              Parts parts)
    {
        const std::size_t n = std::max(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const int number = static_cast<int>(i) + 1;
            if (i >= a.size()) {
                Out.push_back(Presence(TDifference::TWhat::Added, kind, number));
            } else if (i >= b.size()) {
                Out.push_back(Presence(TDifference::TWhat::Removed, kind, number));
            } else {
                Fields(fields, a[i], b[i], kind, number);
                parts(a[i], b[i], number);
            }
        }
    }

    template <class Rec, std::size_t N>
    void List(const TDiffField<Rec> (&fields)[N], TRecordKind kind, std::span<const Rec> a, std::span<const Rec> b)
    {
        List(fields, kind, a, b, [](const Rec&, const Rec&, int) {});
    }

    // Parts 1 .. max(countA, countB) of one record: strips or rows.
    template <class Part, std::size_t N, class Make>
    void Parts(const TDiffField<Part> (&fields)[N], TRecordKind kind, int number, const char* word, int countA,
               int countB, Make make)
    {
        for (int k = 1; k <= std::max(countA, countB); ++k) {
            const std::string part = std::string(word) + " " + std::to_string(k);
            if (k > countA)
                Out.push_back(Presence(TDifference::TWhat::Added, kind, number, part));
            else if (k > countB)
                Out.push_back(Presence(TDifference::TWhat::Removed, kind, number, part));
            else
                Fields(fields, make(true, k), make(false, k), kind, number, part);
        }
    }
};

template <class Rec, std::size_t N>
std::span<const Rec> Used(const Rec (&list)[N], std::int32_t count)
{
    return {list, static_cast<std::size_t>(UsedSlots(count, static_cast<int>(N)))};
}

PolarPoint RowOf(const Polar& p, int row)
{
    const int i = row - 1;
    return {p.Alpha[i], p.Ca[i], p.Cw[i], p.Cm[i]};
}

// The lines only one side has, by the longest common run of lines between
// what both sides share at their start and end.
std::vector<TInfoChange> DiffLines(const InfoLines& a, const InfoLines& b)
{
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    const std::size_t n = a.size() - head - tail, m = b.size() - head - tail;
    std::vector<TInfoChange> changes;
    // A table of common lengths costs n·m; past a few million cells the
    // middle is shown as removed and added whole.
    if (n * m > 4'000'000) {
        for (std::size_t i = 0; i < n; ++i)
            changes.push_back({false, a[head + i]});
        for (std::size_t j = 0; j < m; ++j)
            changes.push_back({true, b[head + j]});
        return changes;
    }
    std::vector<std::vector<std::uint32_t>> common(n + 1, std::vector<std::uint32_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            common[i][j] = a[head + i] == b[head + j] ? common[i + 1][j + 1] + 1
                                                      : std::max(common[i + 1][j], common[i][j + 1]);
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[head + i] == b[head + j]) {
            ++i;
            ++j;
        } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
            changes.push_back({false, a[head + i++]});  // removals first, as diff shows them
        } else {
            changes.push_back({true, b[head + j++]});
        }
    }
    return changes;
}

}  // namespace

TModelDiff DiffModels(const TModelData& a, const TModelData& b)
{
    TDiffer d;
    d.Fields(MainFields, a, b, TRecordKind::MainData, 0);
    d.List(MotorFields, TRecordKind::Motor, Used(a.Motors, a.MotorCount), Used(b.Motors, b.MotorCount));
    d.List(WingFields, TRecordKind::Wing, Used(a.Wings, a.WingCount), Used(b.Wings, b.WingCount),
           [&d](const Wing& wa, const Wing& wb, int number) {
               const int na = wa.AutoElements ? 0 : GivenStrips(wa), nb = wb.AutoElements ? 0 : GivenStrips(wb);
               d.Parts(StripFields, TRecordKind::Wing, number, "strip", na, nb, [&](bool first, int k) {
                   return TStrip{(first ? wa : wb).Elements[k - 1], k};
               });
           });
    d.List(FuselageFields, TRecordKind::Fuselage, Used(a.Fuselages, a.FuselageCount),
           Used(b.Fuselages, b.FuselageCount));
    d.List(DragFields, TRecordKind::DragElement, Used(a.DragElements, a.DragCount),
           Used(b.DragElements, b.DragCount));
    d.List(PolarFields, TRecordKind::Polar, Used(a.Polars, a.PolarCount), Used(b.Polars, b.PolarCount),
           [&d](const Polar& pa, const Polar& pb, int number) {
               d.Parts(RowFields, TRecordKind::Polar, number, "row", UsedSlots(pa.RowCount, MaxPolarPoints),
                       UsedSlots(pb.RowCount, MaxPolarPoints),
                       [&](bool first, int k) { return RowOf(first ? pa : pb, k); });
           });
    d.List(PointFields, TRecordKind::CollisionPoint, Used(a.CollisionPoints, a.PointCount),
           Used(b.CollisionPoints, b.PointCount));
    d.List(WheelFields, TRecordKind::Wheel, Used(a.Wheels, a.WheelCount), Used(b.Wheels, b.WheelCount));
    d.List(MixerFields, TRecordKind::VMixer, Used(a.VMixers, a.VMixerCount),
           Used(b.VMixers, b.VMixerCount));
    // The hook is a record of its own that a model has or has not.
    d.List(HookFields, TRecordKind::Hook, std::span<const ::Hook>(&a.Hook, a.Hook.Present ? 1 : 0),
           std::span<const ::Hook>(&b.Hook, b.Hook.Present ? 1 : 0));
    for (TDifference& hook : d.Out)
        if (hook.Kind == TRecordKind::Hook)
            hook.Number = 0;
    return {std::move(d.Out), DiffLines(a.Info, b.Info)};
}

std::string RecordText(TRecordKind kind, int number)
{
    std::string text = RecordKindName(kind);
    if (number > 0)
        text += " " + std::to_string(number);
    return text;
}

std::string DifferenceText(const TDifference& d)
{
    std::string text = RecordText(d.Kind, d.Number);
    if (!d.Part.empty())
        text += ", " + d.Part;
    switch (d.What) {
    case TDifference::TWhat::Added: return text + " added";
    case TDifference::TWhat::Removed: return text + " removed";
    case TDifference::TWhat::Changed: break;
    }
    text += ", " + d.Field + ": " + d.Before + " \u2192 " + d.After;
    if (!d.Unit.empty())
        text += (d.Unit == "\u00b0" ? "" : " ") + d.Unit;
    return text;
}
