#include "model_check.h"

#include "flight/flight_analysis.h"
#include "par_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <string_view>

namespace {

// ---------------------------------------------------------------- findings

// Values are written with 5 significant digits: positions closer than this
// are the same position as far as the file can tell.
constexpr double SamePositionTolerance = 1e-4;

// How far outside the mesh's box an element may lie, as a share of the box's
// largest extent: wheels, skids and propellers stand off the hull a little.
constexpr double MeshMarginShare = 0.1;

std::string Num(double v) { return FloatText(v); }

// Joins the pieces of a message with one allocation: a full parameter set
// gives thousands of findings.
template <class... Parts>
std::string Cat(const Parts&... parts)
{
    const std::string_view views[] = {std::string_view(parts)...};
    std::size_t size = 0;
    for (const std::string_view v : views)
        size += v.size();
    std::string text;
    text.reserve(size);
    for (const std::string_view v : views)
        text += v;
    return text;
}

bool ByRecord(const TFinding& a, const TFinding& b)
{
    return a.Kind != b.Kind ? a.Kind < b.Kind : a.Number < b.Number;
}

// Hands each finding on as it is made. The checks run record kind by record
// kind and element by element, so their findings come in the list's order;
// only the checks across elements (positions) find out of that order, and
// theirs are held and handed on in their place, after the element's own.
class TFindings {
public:
    explicit TFindings(const TFindingSink& sink) : FSink(sink) {}

    void Add(TRecordKind kind, int number, std::string_view field, TSeverity severity, std::string message)
    {
        TFinding finding{kind, number, std::string(field), severity, std::move(message)};
        if (FHolding)
            FHeld.push_back(std::move(finding));
        else
            Emit(std::move(finding));
    }
    void Error(TRecordKind kind, int number, std::string_view field, std::string message)
    {
        Add(kind, number, field, TSeverity::Error, std::move(message));
    }
    void Warning(TRecordKind kind, int number, std::string_view field, std::string message)
    {
        Add(kind, number, field, TSeverity::Warning, std::move(message));
    }
    // An error unless value is above 0; what names the value with its unit.
    void Positive(TRecordKind kind, int number, std::string_view field, double value, std::string_view what,
                  std::string_view unit, std::string_view because)
    {
        if (!(value > 0))
            Error(kind, number, field,
                  Cat("The ", what, " is ", Num(value), unit.empty() ? "" : " ", unit,
                      "; it must be above 0, because ", because, "."));
    }
    // An error when value is below 0 (or no number at all).
    void NotNegative(TRecordKind kind, int number, std::string_view field, double value, std::string_view what,
                     std::string_view unit, std::string_view because)
    {
        if (!(value >= 0))
            Error(kind, number, field,
                  Cat("The ", what, " is ", Num(value), unit.empty() ? "" : " ", unit,
                      "; it cannot be negative, because ", because, "."));
    }
    // Channels count from 1 and 0 is none: a negative one is no channel at all.
    void Channel(TRecordKind kind, int number, std::string_view field, std::int32_t channel)
    {
        if (channel < 0)
            Error(kind, number, field,
                  Cat("Channel ", std::to_string(channel),
                      " does not exist; channels count from 1, and 0 means none."));
    }
    // Runs checks that find out of the list's order; their findings wait
    // until the findings of the elements before them are handed on.
    template <class Checks>
    void HoldFindingsOf(Checks&& checks)
    {
        FHolding = true;
        checks();
        FHolding = false;
        std::stable_sort(FHeld.begin(), FHeld.end(), ByRecord);
    }
    // Hands on what is still held: the checks are done.
    void Finish()
    {
        for (; FNext < FHeld.size(); ++FNext)
            FSink(std::move(FHeld[FNext]));
    }

private:
    void Emit(TFinding&& finding)
    {
        for (; FNext < FHeld.size() && ByRecord(FHeld[FNext], finding); ++FNext)
            FSink(std::move(FHeld[FNext]));
        FSink(std::move(finding));
    }

    const TFindingSink& FSink;
    bool FHolding = false;
    std::vector<TFinding> FHeld;
    std::size_t FNext = 0;  // the first held finding not yet handed on
};

bool IsZero(const Vector3d& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

double Distance(const Vector3d& a, const Vector3d& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

std::string PolarCountText(int n) { return n == 1 ? "1 polar" : std::to_string(n) + " polars"; }

// A polar number that names no polar leaves the simulator without the
// element's coefficients: the element cannot fly as it is meant.
void CheckPolarNumber(TFindings& f, TRecordKind kind, int number, std::int32_t polar, int polarCount)
{
    if (polar >= 1 && polar <= polarCount)
        return;
    f.Error(kind, number, "PolarNumber",
            "Uses polar " + std::to_string(polar) + ", but the model has " +
                (polarCount == 0 ? std::string("no polars") : PolarCountText(polarCount)) + ".");
}

// A zero direction gives thrust, lift or a wheel's rolling no direction at all;
// the simulator would divide by its length.
void CheckDirection(TFindings& f, TRecordKind kind, int number, const char* field, const Vector3d& v,
                    const char* what)
{
    if (IsZero(v))
        f.Error(kind, number, field, std::string("The ") + what + " is the zero vector (0, 0, 0); it points nowhere.");
}

void CheckMainData(TFindings& f, const TModelData& m)
{
    const TRecordKind k = TRecordKind::MainData;
    // Accelerations are forces divided by the mass.
    f.Positive(k, 0, "Mass", m.Mass, "mass", "kg", "every force is divided by it");
    // Turning accelerations are moments divided by the moments of inertia.
    f.Positive(k, 0, "Ixx", m.Ixx, "moment of inertia Ixx", "kg*m^2", "every rolling moment is divided by it");
    f.Positive(k, 0, "Iyy", m.Iyy, "moment of inertia Iyy", "kg*m^2", "every pitching moment is divided by it");
    f.Positive(k, 0, "Izz", m.Izz, "moment of inertia Izz", "kg*m^2", "every yawing moment is divided by it");
    f.NotNegative(k, 0, "GroundHeight", m.GroundHeight, "height over ground", "m",
                  "the model would start below the ground");
}

// Only the values of the motor's own type drive it; the other type's are
// kept in the file but never used.
void CheckElectricMotor(TFindings& f, int n, const Motor& mo)
{
    const TRecordKind k = TRecordKind::Motor;
    f.Positive(k, n, "NominalVoltage", mo.NominalVoltage, "nominal voltage", "V", "the motor's speed follows it");
    f.Positive(k, n, "IdleSpeed", mo.IdleSpeed, "idling speed", "rpm", "the motor's speed constant comes from it");
    f.NotNegative(k, n, "IdleCurrent", mo.IdleCurrent, "no-load current", "A", "a motor takes current, never gives it");
    f.Positive(k, n, "StallCurrent", mo.StallCurrent, "blocking current", "A",
               "the motor's torque comes from it");
    f.Positive(k, n, "GearRatio", mo.GearRatio, "gear ratio", "", "the propeller's speed is the motor's divided by it");
    f.Positive(k, n, "GearEfficiency", mo.GearEfficiency, "gear efficiency", "",
               "the gear passes on this share of the power");
    if (mo.GearEfficiency > 1)
        f.Error(k, n, "GearEfficiency",
                "The gear efficiency is " + Num(mo.GearEfficiency) + "; above 1 the gear would give more power than it takes.");
    f.Positive(k, n, "CellCount", mo.CellCount, "number of cells", "", "the battery's voltage is the cells' sum");
    f.Positive(k, n, "BatteryCapacity", mo.BatteryCapacity, "battery capacity", "mAh",
               "a battery without capacity is empty at once");
    f.NotNegative(k, n, "InternalResistance", mo.InternalResistance, "internal resistance", "mOhm",
                  "the battery would gain voltage under load");
}

void CheckCombustionEngine(TFindings& f, int n, const Motor& mo)
{
    const TRecordKind k = TRecordKind::Motor;
    f.Positive(k, n, "Displacement", mo.Displacement, "cylinder capacity", "cm^3", "the engine's power comes from it");
    f.NotNegative(k, n, "FuelConsumption", mo.FuelConsumption, "fuel consumption", "g/s",
                  "an engine cannot make fuel");
    f.NotNegative(k, n, "FrictionConstant", mo.FrictionConstant, "friction constant", "Pa",
                  "friction brakes the engine, never drives it");
    f.NotNegative(k, n, "FrictionConstant2", mo.FrictionConstant2, "second friction constant", "Pa s^2",
                  "friction brakes the engine, never drives it");
    f.NotNegative(k, n, "TankSize", mo.TankSize, "tank size", "ml", "0 means a tank that never runs empty");
}

void CheckMotors(TFindings& f, const TModelData& m)
{
    const TRecordKind k = TRecordKind::Motor;
    for (int i = 0; i < UsedSlots(m.MotorCount, MaxMotors); ++i) {
        const Motor& mo = m.Motors[i];
        const int n = i + 1;
        CheckDirection(f, k, n, "Direction", mo.Direction, "thrust direction");
        // Thrust and torque grow with the propeller's diameter; none gives no thrust.
        f.Positive(k, n, "PropDiameter", mo.PropDiameter, "propeller diameter", "m",
                   "the propeller's thrust comes from its disc");
        f.Positive(k, n, "BladeCount", mo.BladeCount, "number of propeller blades", "",
                   "a propeller without blades gives no thrust");
        // The speed of the propeller changes by the torque divided by this inertia.
        f.Positive(k, n, "Inertia", mo.Inertia, "moment of inertia of propeller and motor", "kg*m^2",
                   "the propeller's speed changes by the torque divided by it");
        f.NotNegative(k, n, "PropPitch", mo.PropPitch, "propeller pitch", "m",
                      "a propeller turned the other way is given by its turning sense");
        f.Positive(k, n, "BladeChord", mo.BladeChord, "mean blade chord", "m", "the blades' drag scales with it");
        f.Channel(k, n, "Channel", mo.Channel);
        if (mo.MotorType == mtElectro)
            CheckElectricMotor(f, n, mo);
        else if (mo.MotorType == mtCombustion)
            CheckCombustionEngine(f, n, mo);
    }
}

void CheckAutomaticStrips(TFindings& f, int n, const Wing& w)
{
    const TRecordKind k = TRecordKind::Wing;
    // The strips take their chords from the two ends; a negative chord turns
    // lift into its opposite, and two zero ends leave a wing without area.
    if (w.ChordStart < 0)
        f.Error(k, n, "ChordStart", "The chord at the start is " + Num(w.ChordStart) + " m; a chord cannot be negative.");
    if (w.ChordEnd < 0)
        f.Error(k, n, "ChordEnd", "The chord at the end is " + Num(w.ChordEnd) + " m; a chord cannot be negative.");
    if (w.ChordStart == 0 && w.ChordEnd == 0)
        f.Error(k, n, "ChordStart", "Both chords are 0 m; the wing has no area and gives no lift.");
    // A flap deeper than the wing or reaching past its ends is a typing slip.
    f.NotNegative(k, n, "FlapChord", w.FlapChord, "flap chord", "m", "a flap's depth is measured from the trailing edge");
    f.Channel(k, n, "Channel", w.Channel);
    const double deepest = std::max(w.ChordStart, w.ChordEnd);
    if (w.FlapChord > deepest && deepest > 0)
        f.Warning(k, n, "FlapChord", "The flap chord of " + Num(w.FlapChord) + " m is deeper than the wing (" +
                                        Num(deepest) + " m).");
    if (w.Span > 0 && (w.FlapStart < 0 || w.FlapStart > w.Span || w.FlapEnd < w.FlapStart || w.FlapEnd > w.Span))
        f.Warning(k, n, "FlapEnd", "The flap from " + Num(w.FlapStart) + " m to " + Num(w.FlapEnd) +
                                      " m does not lie within the span of " + Num(w.Span) + " m.");
}

void CheckGivenStrips(TFindings& f, int n, const Wing& w)
{
    const TRecordKind k = TRecordKind::Wing;
    const int strips = GivenStrips(w);
    for (int j = 0; j < strips; ++j) {
        const WingElement& e = w.Elements[j];
        const int s = j + 1;
        // A strip's lift is proportional to its chord.
        if (!(e.Chord > 0))
            f.Error(k, n, StripField(s, "Chord"),
                    Cat("Strip ", std::to_string(s), " has a chord of ", Num(e.Chord), " m; it must be above 0."));
        if (!(e.FlapChord >= 0))
            f.Error(k, n, StripField(s, "FlapChord"),
                    Cat("Strip ", std::to_string(s), " has a flap chord of ", Num(e.FlapChord),
                        " m; a flap's depth cannot be negative."));
        if (e.FlapChord > e.Chord && e.Chord > 0)
            f.Warning(k, n, StripField(s, "FlapChord"),
                      Cat("Strip ", std::to_string(s), " has a flap chord of ", Num(e.FlapChord),
                          " m, deeper than the strip (", Num(e.Chord), " m)."));
        // Each strip reaches to the start of the next: starts that do not rise
        // give strips of no or negative width, which lift the wrong way.
        if (j > 0) {
            const double before = w.Elements[j - 1].RelativeStart;
            if (!(e.RelativeStart > before) || !(e.RelativeStart < 1))
                f.Error(k, n, StripField(s, "RelativeStart"),
                        Cat("Strip ", std::to_string(s), " starts at ", Num(e.RelativeStart),
                            " of the span; starts must rise from strip to strip and stay below 1 (strip ",
                            std::to_string(j), " starts at ", Num(before), ")."));
        }
    }
}

void CheckWings(TFindings& f, const TModelData& m)
{
    const TRecordKind k = TRecordKind::Wing;
    for (int i = 0; i < UsedSlots(m.WingCount, MaxWings); ++i) {
        const Wing& w = m.Wings[i];
        const int n = i + 1;
        CheckPolarNumber(f, k, n, w.PolarNumber, m.PolarCount);
        CheckDirection(f, k, n, "XDirection", w.XDirection, "chord direction ex");
        CheckDirection(f, k, n, "YDirection", w.YDirection, "span direction ey");
        // Lift stands on the plane of ex and ey; when they lie along each
        // other the wing has no plane and no lift direction.
        if (!IsZero(w.XDirection) && !IsZero(w.YDirection)) {
            Vector3d normal;
            CrossProduct(w.XDirection, w.YDirection, normal);
            if (VectorLength(normal) < 1e-6)
                f.Error(k, n, "YDirection", "The span direction ey lies along the chord direction ex; the wing has no plane to lift from.");
        }
        // The strips divide the span; without span there is no wing.
        f.Positive(k, n, "Span", w.Span, "span", "m", "the strips divide it");
        if (w.ElementCount < 1)
            f.Error(k, n, "ElementCount",
                    "The wing has " + std::to_string(w.ElementCount) + " strips; it needs at least 1 to give lift.");
        if (w.AutoElements)
            CheckAutomaticStrips(f, n, w);
        else
            CheckGivenStrips(f, n, w);
    }
}

void CheckFuselages(TFindings& f, const TModelData& m)
{
    const TRecordKind k = TRecordKind::Fuselage;
    for (int i = 0; i < UsedSlots(m.FuselageCount, MaxFuselages); ++i) {
        const Fuselage& fu = m.Fuselages[i];
        const int n = i + 1;
        CheckPolarNumber(f, k, n, fu.PolarNumber, m.PolarCount);
        // A slipstream from a motor that does not exist cannot be blown over the element.
        if (fu.PropwashMotor < 0 || fu.PropwashMotor > UsedSlots(m.MotorCount, MaxMotors))
            f.Error(k, n, "PropwashMotor",
                    "Takes the slipstream of motor " + std::to_string(fu.PropwashMotor) + ", but the model has " +
                        (m.MotorCount <= 0 ? std::string("no motors") : m.MotorCount == 1 ? std::string("1 motor")
                                                              : std::to_string(m.MotorCount) + " motors") +
                        " (0 means none).");
        CheckDirection(f, k, n, "YDirection", fu.YDirection, "orientation ey");
        // Forces scale with the reference area and moments with the length.
        f.Positive(k, n, "ReferenceArea", fu.ReferenceArea, "reference area", "m^2",
                   "the element's forces scale with it");
        f.Positive(k, n, "ReferenceLength", fu.ReferenceLength, "reference length", "m",
                   "the element's moments scale with it");
    }
}

void CheckDragElements(TFindings& f, const TModelData& m)
{
    const TRecordKind k = TRecordKind::DragElement;
    for (int i = 0; i < UsedSlots(m.DragCount, MaxDragElements); ++i) {
        const DragElement& d = m.DragElements[i];
        const int n = i + 1;
        f.Positive(k, n, "ReferenceArea", d.ReferenceArea, "reference area", "m^2",
                   "the drag scales with it (a negative area pushes the model forward)");
        // A negative drag coefficient turns drag into thrust.
        if (d.DragCoefficient < 0)
            f.Error(k, n, "DragCoefficient",
                    "The drag coefficient is " + Num(d.DragCoefficient) + "; a negative one pushes the model forward.");
        f.Channel(k, n, "Channel", d.Channel);
    }
}

void CheckPolars(TFindings& f, const TModelData& m)
{
    const TRecordKind k = TRecordKind::Polar;
    for (int i = 0; i < UsedSlots(m.PolarCount, MaxPolars); ++i) {
        const Polar& p = m.Polars[i];
        const int n = i + 1;
        const int rows = UsedSlots(p.RowCount, MaxPolarPoints);
        // Coefficients between rows are interpolated: that needs two rows.
        if (rows < 2) {
            f.Error(k, n, "RowCount",
                    "The polar has " + std::to_string(p.RowCount) + " rows; looking values up needs at least 2.");
            continue;
        }
        // The table is looked up as if sorted: a row out of order gives the
        // wrong coefficients for every angle between its neighbours.
        bool rising = true;
        for (int r = 1; r < rows && rising; ++r) {
            if (!(p.Alpha[r] > p.Alpha[r - 1])) {
                f.Error(k, n, RowField("Alpha", r + 1),
                        "Row " + std::to_string(r + 1) + " has the angle " + Num(p.Alpha[r]) + "°, not above row " +
                            std::to_string(r) + "'s " + Num(p.Alpha[r - 1]) + "°; angles must rise strictly.");
                rising = false;
            }
        }
        // Drag always acts against the motion.
        for (int r = 0; r < rows; ++r)
            if (!(p.Cw[r] >= 0))
                f.Error(k, n, RowField("Cw", r + 1),
                        Cat("Row ", std::to_string(r + 1), " has the drag coefficient ", Num(p.Cw[r]),
                            "; a negative one pushes the model forward."));
        f.NotNegative(k, n, "Hysteresis", p.Hysteresis, "stall hysteresis", "°",
                      "the flow reattaches at the stall angle less the hysteresis");
        const double low = *std::min_element(p.Alpha, p.Alpha + rows);
        const double high = *std::max_element(p.Alpha, p.Alpha + rows);
        // In a spin, a tail slide or on the ground every angle of attack
        // occurs; a table that stops short leaves those angles unknown.
        if (low > -180)
            f.Warning(k, n, RowField("Alpha", 1),
                      "The table starts at " + Num(low) + "°; it should reach down to -180°.");
        if (high < 180)
            f.Warning(k, n, RowField("Alpha", rows),
                      "The table ends at " + Num(high) + "°; it should reach up to 180°.");
        // A stall angle outside the table is never met: the polar never stalls there.
        const std::string range = " outside the table's angles (" + Num(low) + "° to " + Num(high) + "°).";
        if (p.LowerStall < low || p.LowerStall > high)
            f.Warning(k, n, "LowerStall", "The lower stall angle " + Num(p.LowerStall) + "° lies" + range);
        if (p.UpperStall < low || p.UpperStall > high)
            f.Warning(k, n, "UpperStall", "The upper stall angle " + Num(p.UpperStall) + "° lies" + range);
    }
}

// A point or wheel holds the model up by its spring; without one it sinks
// through the ground. Negative damping feeds energy into every bounce.
template <class T>
void CheckGroundContact(TFindings& f, TRecordKind k, int n, const T& c)
{
    f.Positive(k, n, "SpringConstant", c.SpringConstant, "spring constant", "N/m",
               "the spring holds the model up on the ground");
    if (c.Damping < 0)
        f.Error(k, n, "Damping", "The damping is " + Num(c.Damping) + " N*s/m; negative damping makes every bounce higher.");
    f.NotNegative(k, n, "BreakingForce", c.BreakingForce, "breaking force", "N", "it is the load the part takes");
}

void CheckGround(TFindings& f, const TModelData& m)
{
    // Friction always brakes the sliding it comes from.
    const std::string brakes = "friction brakes the sliding, never drives it";
    for (int i = 0; i < UsedSlots(m.PointCount, MaxCollisionPoints); ++i) {
        const CollisionPoint& c = m.CollisionPoints[i];
        CheckGroundContact(f, TRecordKind::CollisionPoint, i + 1, c);
        f.NotNegative(TRecordKind::CollisionPoint, i + 1, "Friction", c.Friction, "friction coefficient", "", brakes);
    }
    for (int i = 0; i < UsedSlots(m.WheelCount, MaxWheels); ++i) {
        const Wheel& w = m.Wheels[i];
        const TRecordKind k = TRecordKind::Wheel;
        CheckGroundContact(f, k, i + 1, w);
        CheckDirection(f, k, i + 1, "Axis", w.Axis, "axle");
        f.NotNegative(k, i + 1, "FrictionAlong", w.FrictionAlong, "rolling friction coefficient", "", brakes);
        f.NotNegative(k, i + 1, "FrictionAcross", w.FrictionAcross, "side friction coefficient", "", brakes);
        f.Channel(k, i + 1, "Channel", w.Channel);
    }
}

// The channels that move something: motors, flaps, drag elements, steering.
std::set<int> UsedChannels(const TModelData& m)
{
    std::set<int> used;
    for (int i = 0; i < UsedSlots(m.MotorCount, MaxMotors); ++i)
        used.insert(m.Motors[i].Channel);
    for (int i = 0; i < UsedSlots(m.WingCount, MaxWings); ++i) {
        const Wing& w = m.Wings[i];
        if (w.AutoElements)
            used.insert(w.Channel);
        else
            for (int j = 0; j < GivenStrips(w); ++j)
                used.insert(w.Elements[j].Channel);
    }
    for (int i = 0; i < UsedSlots(m.DragCount, MaxDragElements); ++i)
        used.insert(m.DragElements[i].Channel);
    for (int i = 0; i < UsedSlots(m.WheelCount, MaxWheels); ++i)
        used.insert(m.Wheels[i].Channel);
    used.erase(0);  // 0 is "no channel"
    return used;
}

// A mixer output that no element listens to mixes the pilot's input into
// nothing: the surfaces meant to follow it stay on their unmixed channels.
void CheckVMixers(TFindings& f, const TModelData& m)
{
    const std::set<int> used = UsedChannels(m);
    for (int i = 0; i < UsedSlots(m.VMixerCount, MaxVMixers); ++i) {
        const VMixer& v = m.VMixers[i];
        for (const auto& [field, channel] :
             {std::pair{"In1", v.In1}, std::pair{"In2", v.In2}, std::pair{"Out1", v.Out1}, std::pair{"Out2", v.Out2}})
            f.Channel(TRecordKind::VMixer, i + 1, field, channel);
        for (const auto& [field, channel] : {std::pair{"Out1", v.Out1}, std::pair{"Out2", v.Out2}})
            if (!used.contains(channel))
                f.Warning(TRecordKind::VMixer, i + 1, field,
                          "Output channel " + std::to_string(channel) + " is used by no element.");
    }
}

struct TPlaced {
    TRecordKind kind;
    int number;
    Vector3d position;
};

std::vector<TPlaced> PlacedElements(const TModelData& m)
{
    std::vector<TPlaced> placed;
    auto add = [&](TRecordKind kind, const auto& items, std::int32_t count, int capacity) {
        for (int i = 0; i < UsedSlots(count, capacity); ++i)
            placed.push_back({kind, i + 1, items[i].Position});
    };
    add(TRecordKind::Motor, m.Motors, m.MotorCount, MaxMotors);
    add(TRecordKind::Wing, m.Wings, m.WingCount, MaxWings);
    add(TRecordKind::Fuselage, m.Fuselages, m.FuselageCount, MaxFuselages);
    add(TRecordKind::DragElement, m.DragElements, m.DragCount, MaxDragElements);
    add(TRecordKind::CollisionPoint, m.CollisionPoints, m.PointCount, MaxCollisionPoints);
    add(TRecordKind::Wheel, m.Wheels, m.WheelCount, MaxWheels);
    if (m.Hook.Present)
        placed.push_back({TRecordKind::Hook, 0, m.Hook.Position});
    return placed;
}

// New elements are inserted at the origin; one that was never moved sits on
// top of another and doubles its force where nobody sees it.
void CheckSamePositions(TFindings& f, const std::vector<TPlaced>& placed)
{
    for (std::size_t j = 0; j < placed.size(); ++j)
        for (std::size_t i = 0; i < j; ++i)
            if (placed[i].kind == placed[j].kind &&
                Distance(placed[i].position, placed[j].position) < SamePositionTolerance) {
                f.Warning(placed[j].kind, placed[j].number, "Position",
                          "Lies at the same position as " + std::string(RecordKindName(placed[i].kind)) + " " +
                              std::to_string(placed[i].number) + ".");
                break;
            }
}

// How far p lies outside box, 0 inside.
double DistanceOutside(const TModelBox& box, const Vector3d& p)
{
    auto out = [](double v, double lo, double hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0); };
    const double dx = out(p.x, box.Min.x, box.Max.x);
    const double dy = out(p.y, box.Min.y, box.Max.y);
    const double dz = out(p.z, box.Min.z, box.Max.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// An element far from the mesh acts where the model is not: a typing slip
// in a coordinate, or a sign, or metres taken for millimetres.
void CheckInsideMesh(TFindings& f, const TModelData& m, const std::vector<TPlaced>& placed, const TModelBox& box)
{
    const double extent =
        std::max({box.Max.x - box.Min.x, box.Max.y - box.Min.y, box.Max.z - box.Min.z, 0.0});
    const double margin = MeshMarginShare * extent;
    auto check = [&](TRecordKind kind, int number, const char* field, const Vector3d& p) {
        const double d = DistanceOutside(box, p);
        if (d > margin)
            f.Warning(kind, number, field, "Lies " + Num(d) + " m outside the mesh's bounding box.");
    };
    check(TRecordKind::MainData, 0, "CenterOfGravity", m.CenterOfGravity);
    for (const TPlaced& e : placed)
        check(e.kind, e.number, "Position", e.position);
}

}  // namespace

Vector3d ModelPointOfMeshVertex(double x, double y, double z) { return {-z, -x, -y}; }

void IncludePoint(std::optional<TModelBox>& box, const Vector3d& p)
{
    if (!box) {
        box = TModelBox{p, p};
        return;
    }
    box->Min = {std::min(box->Min.x, p.x), std::min(box->Min.y, p.y), std::min(box->Min.z, p.z)};
    box->Max = {std::max(box->Max.x, p.x), std::max(box->Max.y, p.y), std::max(box->Max.z, p.z)};
}

void CheckModel(const TModelData& m, const std::optional<TModelBox>& meshBounds, const TFindingSink& sink)
{
    TFindings f(sink);
    const std::vector<TPlaced> placed = PlacedElements(m);
    f.HoldFindingsOf([&] {
        CheckSamePositions(f, placed);
        if (meshBounds)
            CheckInsideMesh(f, m, placed, *meshBounds);
    });
    CheckMainData(f, m);
    CheckMotors(f, m);
    CheckWings(f, m);
    CheckFuselages(f, m);
    CheckDragElements(f, m);
    CheckPolars(f, m);
    CheckGround(f, m);
    CheckVMixers(f, m);
    f.Finish();
}

std::vector<TFinding> CheckModel(const TModelData& m, const std::optional<TModelBox>& meshBounds)
{
    std::vector<TFinding> list;
    CheckModel(m, meshBounds, [&list](TFinding&& finding) { list.push_back(std::move(finding)); });
    return list;
}

std::string PolarUsersText(const TModelData& m, std::int32_t polarNumber)
{
    std::vector<int> wings;
    std::vector<int> fuselages;
    for (int i = 0; i < UsedSlots(m.WingCount, MaxWings); ++i)
        if (m.Wings[i].PolarNumber == polarNumber)
            wings.push_back(i + 1);
    for (int i = 0; i < UsedSlots(m.FuselageCount, MaxFuselages); ++i)
        if (m.Fuselages[i].PolarNumber == polarNumber)
            fuselages.push_back(i + 1);
    // "Wing 1", "wings 1 and 3", "fuselage elements 1, 2 and 4".
    const auto group = [](const char* one, const char* many, const std::vector<int>& numbers) {
        std::string text = numbers.size() == 1 ? one : many;
        for (std::size_t i = 0; i < numbers.size(); ++i)
            text += (i == 0 ? " " : i + 1 == numbers.size() ? " and " : ", ") + std::to_string(numbers[i]);
        return text;
    };
    std::string text;
    if (!wings.empty())
        text = group("wing", "wings", wings);
    if (!fuselages.empty())
        text += (text.empty() ? "" : " and ") + group("fuselage element", "fuselage elements", fuselages);
    if (text.empty())
        return text;
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text + (wings.size() + fuselages.size() == 1 ? " uses it." : " use it.");
}

bool HasErrors(const std::vector<TFinding>& findings)
{
    return std::any_of(findings.begin(), findings.end(),
                       [](const TFinding& f) { return f.Severity == TSeverity::Error; });
}

std::string FindingElementText(const TFinding& finding)
{
    std::string text = RecordKindName(finding.Kind);
    if (finding.Number > 0)
        text += " " + std::to_string(finding.Number);
    return text;
}

ElementKind ElementKindOf(TRecordKind kind)
{
    switch (kind) {
    case TRecordKind::Motor: return ekMotor;
    case TRecordKind::Wing: return ekWing;
    case TRecordKind::Fuselage: return ekFuselage;
    case TRecordKind::DragElement: return ekDragElement;
    case TRecordKind::CollisionPoint: return ekCollisionPoint;
    case TRecordKind::Wheel: return ekWheel;
    case TRecordKind::Hook: return ekHook;
    default: return ekNothing;
    }
}

// ---------------------------------------------------------------- balance

namespace {

// A surface whose lift points less upward than this share (cos² of its tilt)
// is a fin: it does nothing for the balance in pitch.
constexpr double MinPitchShare = 0.01;

// One strip of a wing: a trapezoid along the span with its chord growing
// linearly from Chord1 at its start to Chord2 at its end.
struct TStrip {
    double Start = 0;   // m along the span from the wing's position
    double Width = 0;   // m
    double Chord1 = 0;  // m
    double Chord2 = 0;  // m

    double Area() const { return Width * (Chord1 + Chord2) / 2; }
    // ∫c² along the strip, for the mean aerodynamic chord.
    double ChordSquared() const { return Width * (Chord1 * Chord1 + Chord1 * Chord2 + Chord2 * Chord2) / 3; }
    // Where along the span the strip's area (and so its lift) is centred.
    double Centroid() const
    {
        const double sum = Chord1 + Chord2;
        return sum > 0 ? Start + Width * (Chord1 + 2 * Chord2) / (3 * sum) : Start + Width / 2;
    }
};

// The strips as the simulator divides the wing; strips of no width or chord
// (mistakes the check reports) carry nothing.
std::vector<TStrip> WingStrips(const Wing& w)
{
    std::vector<TStrip> strips;
    const double s = w.Span;
    if (!(s > 0))
        return strips;
    if (w.AutoElements) {
        const int n = std::min<std::int32_t>(w.ElementCount, MaxWingElements);
        const auto chordAt = [&](double along) { return w.ChordStart + (w.ChordEnd - w.ChordStart) * along / s; };
        for (int k = 0; k < n; ++k) {
            const double a = s * k / n;
            const double b = s * (k + 1) / n;
            strips.push_back({a - s / 2, b - a, chordAt(a), chordAt(b)});
        }
    } else {
        const int n = GivenStrips(w);
        for (int j = 0; j < n; ++j) {
            const WingElement& e = w.Elements[j];
            const double a = e.RelativeStart * s;
            const double b = j + 1 < n ? w.Elements[j + 1].RelativeStart * s : s;
            strips.push_back({a - s / 2, b - a, e.Chord, e.Chord});
        }
    }
    std::erase_if(strips, [](const TStrip& t) { return !(t.Width > 0) || !(t.Area() > 0); });
    return strips;
}

// One wing record as the balance sees it.
struct TSurfacePart {
    int number = 0;
    double area = 0;          // m²
    double chordSquared = 0;  // ∫c² dy, m³
    double fromY = 0;         // m, model y of its strips' outer ends: the
    double toY = 0;           // extent across the flight direction
    double acX = 0;           // m, the quarter-chord point of its lift
    double pitchShare = 0;    // cos² of the tilt of its lift from the vertical
    std::int32_t polar = 0;
    double mac() const { return area > 0 ? chordSquared / area : 0; }
};

// Wing records lift at their quarter-chord line: the line through the wing's
// position along ey (the view draws the leading edge a quarter chord ahead).
std::optional<TSurfacePart> PartOf(const Wing& w, int number)
{
    const std::vector<TStrip> strips = WingStrips(w);
    if (strips.empty())
        return std::nullopt;
    TSurfacePart part;
    part.number = number;
    part.polar = w.PolarNumber;
    // A swept strip is as wide as its part across the chord: measured along
    // ey it would count its sweep as area.
    const double along = w.XDirection.x * w.YDirection.x + w.XDirection.y * w.YDirection.y +
                         w.XDirection.z * w.YDirection.z;
    const double across = std::sqrt(std::max(0.0, 1 - along * along));
    part.fromY = part.toY = w.Position.y + w.YDirection.y * strips.front().Start;
    double moment = 0;
    for (const TStrip& t : strips) {
        for (const double at : {t.Start, t.Start + t.Width}) {
            const double y = w.Position.y + w.YDirection.y * at;
            part.fromY = std::min(part.fromY, y);
            part.toY = std::max(part.toY, y);
        }
        part.area += t.Area() * across;
        part.chordSquared += t.ChordSquared() * across;
        moment += t.Area() * across * (w.Position.x + w.YDirection.x * t.Centroid());
    }
    if (!(part.area > 0))
        return std::nullopt;
    part.acX = moment / part.area;
    Vector3d normal;
    CrossProduct(w.XDirection, w.YDirection, normal);
    Normalize(normal);
    part.pitchShare = normal.z * normal.z;
    return part;
}

// Surfaces close together along x act as one: a wing given as two halves,
// or as a centre panel with tips. Parts are sorted by x, front first.
std::vector<std::vector<TSurfacePart>> GroupSurfaces(std::vector<TSurfacePart> parts)
{
    std::sort(parts.begin(), parts.end(), [](const TSurfacePart& a, const TSurfacePart& b) { return a.acX > b.acX; });
    std::vector<std::vector<TSurfacePart>> groups;
    for (const TSurfacePart& p : parts) {
        if (!groups.empty()) {
            const TSurfacePart& last = groups.back().back();
            if (last.acX - p.acX < std::max(last.mac(), p.mac())) {
                groups.back().push_back(p);
                continue;
            }
        }
        groups.push_back({p});
    }
    return groups;
}

struct TGroup {
    double area = 0;
    double chordSquared = 0;
    // Across the flight direction, from the outermost strip end on one side
    // to that on the other: overlapping parts (a wing inserted over another)
    // and the dihedral of halves do not lengthen it.
    double fromY = std::numeric_limits<double>::infinity();
    double toY = -std::numeric_limits<double>::infinity();
    double span() const { return toY > fromY ? toY - fromY : 0; }
    double pitchArea = 0;  // area weighted by pitch share
    double a0 = 0;         // profile lift slope, averaged over pitchArea
    double acX = 0;        // m, weighted by the lift each part gives
    double aspectRatio() const { return area > 0 ? span() * span() / area : 0; }
    // The group's lift slope per its own area, with the share its tilt leaves.
    double liftSlope() const { return area > 0 ? FiniteWingLiftSlope(a0, aspectRatio()) * pitchArea / area : 0; }
};

}  // namespace

std::optional<double> SectionLiftSlope(const Polar& p)
{
    const int rows = UsedSlots(p.RowCount, MaxPolarPoints);
    if (rows < 2)
        return std::nullopt;
    for (int r = 1; r < rows; ++r)
        if (!(p.Alpha[r] > p.Alpha[r - 1]))
            return std::nullopt;
    constexpr double Half = 2.0;  // degrees either side of 0: inside every profile's linear range
    if (p.Alpha[0] > -Half || p.Alpha[rows - 1] < Half)
        return std::nullopt;
    auto caAt = [&](double alpha) {
        int r = 1;
        while (p.Alpha[r] < alpha)
            ++r;
        const double t = (alpha - p.Alpha[r - 1]) / (p.Alpha[r] - p.Alpha[r - 1]);
        return p.Ca[r - 1] + t * (p.Ca[r] - p.Ca[r - 1]);
    };
    const double perDegree = (caAt(Half) - caAt(-Half)) / (2 * Half);
    return perDegree * 180 / std::numbers::pi;
}

// Helmbold's equation (1942; in DATCOM's form for a straight wing at low
// speed): a = a0 / (sqrt(1 + (a0 / (πA))²) + a0 / (πA)). It bridges lifting-
// line theory for slender wings and slender-body theory for stubby ones.
double FiniteWingLiftSlope(double a0, double aspectRatio)
{
    if (!(aspectRatio > 0))
        return 0;
    const double k = a0 / (std::numbers::pi * aspectRatio);
    return a0 / (std::sqrt(1 + k * k) + k);
}

double DownwashGradient(double a, double aspectRatio)
{
    return aspectRatio > 0 ? 2 * a / (std::numbers::pi * aspectRatio) : 0;
}

// The classical neutral-point equation of the wing-tail model (Anderson,
// Introduction to Flight, ch. 7; Nelson, Flight Stability and Automatic
// Control, ch. 2):
//
//     h_n = h_ac,w + V_H (a_t / a_w) (1 - dε/dα),   V_H = S_t l_t / (S_w c̄)
//
// written in model x and summed over every further surface, with the tail
// arm l_t measured from the wing's aerodynamic centre, so that the result
// does not depend on the centre of gravity it is compared with:
//
//     x_n = x_w - Σ (S_t / S_w) (a_t / a_w) (1 - dε_t/dα) (x_w - x_t)
//
// Assumptions: linear lift (small angles, no stall); every surface lifts at
// its quarter-chord line; the tail's dynamic pressure equals the wing's
// (η = 1); the tail's share in the total lift slope is neglected, as the
// equation does; fuselage, nacelles and thrust are left out (a fuselage
// usually moves the neutral point forward by a few per cent of the chord, so
// the true margin is somewhat smaller than this estimate); a surface ahead
// of the wing (a canard) sees no downwash.
double NeutralPointX(const TLiftingSurface& wing, const std::vector<TLiftingSurface>& others)
{
    double x = wing.AerodynamicCenterX;
    for (const TLiftingSurface& t : others)
        x -= (t.Area / wing.Area) * (t.LiftSlope / wing.LiftSlope) * (1 - t.DownwashGradient) *
             (wing.AerodynamicCenterX - t.AerodynamicCenterX);
    return x;
}

TBalance ComputeClassicalBalance(const TModelData& m)
{
    TBalance b;
    b.Mass = m.Mass;
    b.CenterOfGravity = m.CenterOfGravity;

    std::vector<TSurfacePart> parts;
    for (int i = 0; i < UsedSlots(m.WingCount, MaxWings); ++i)
        if (std::optional<TSurfacePart> part = PartOf(m.Wings[i], i + 1); part && part->pitchShare >= MinPitchShare)
            parts.push_back(*part);
    if (parts.empty()) {
        b.NoNeutralPoint = m.WingCount > 0 ? "No wing lies flat enough to carry the model." : "The model has no wing.";
        return b;
    }

    // Every group's figures; the lift slopes only when every polar gives one.
    const std::vector<std::vector<TSurfacePart>> grouped = GroupSurfaces(std::move(parts));
    std::vector<TGroup> groups;
    for (const std::vector<TSurfacePart>& members : grouped) {
        TGroup g;
        for (const TSurfacePart& p : members) {
            g.area += p.area;
            g.chordSquared += p.chordSquared;
            g.fromY = std::min(g.fromY, p.fromY);
            g.toY = std::max(g.toY, p.toY);
            g.pitchArea += p.area * p.pitchShare;
            const bool exists = p.polar >= 1 && p.polar <= UsedSlots(m.PolarCount, MaxPolars);
            std::optional<double> a0;
            if (exists)
                a0 = SectionLiftSlope(m.Polars[p.polar - 1]);
            if (!a0 || !(*a0 > 0)) {
                if (b.NoNeutralPoint.empty())
                    b.NoNeutralPoint = exists ? "Polar " + std::to_string(p.polar) + " of wing " +
                                                    std::to_string(p.number) + " gives no lift slope around 0°."
                                              : "Wing " + std::to_string(p.number) + " uses polar " +
                                                    std::to_string(p.polar) + ", which does not exist.";
                continue;
            }
            const double lift = *a0 * p.area * p.pitchShare;
            g.a0 += lift;
            g.acX += lift * p.acX;
        }
        // Until here g.a0 is the sum of the parts' lift, the weight of acX.
        if (g.a0 > 0) {
            g.acX /= g.a0;
            g.a0 /= g.pitchArea;
        }
        groups.push_back(g);
    }
    const auto main = std::max_element(groups.begin(), groups.end(),
                                       [](const TGroup& a, const TGroup& c) { return a.pitchArea < c.pitchArea; });
    b.WingArea = main->area;
    b.Span = main->span();
    b.MeanAerodynamicChord = main->chordSquared / main->area;
    b.WingLoading = m.Mass * 1000 / (main->area * 100);
    if (!b.NoNeutralPoint.empty())
        return b;

    const TLiftingSurface wing{main->area, main->acX, main->liftSlope(), 0};
    const double downwash = DownwashGradient(wing.LiftSlope, main->aspectRatio());
    std::vector<TLiftingSurface> others;
    for (auto g = groups.begin(); g != groups.end(); ++g)
        if (g != main)
            others.push_back({g->area, g->acX, g->liftSlope(), g->acX < wing.AerodynamicCenterX ? downwash : 0});
    b.NeutralPointX = NeutralPointX(wing, others);
    b.StaticMargin = (m.CenterOfGravity.x - *b.NeutralPointX) / b.MeanAerodynamicChord * 100;
    return b;
}

TBalance ComputeBalance(const TModelData& m)
{
    TBalance b = ComputeClassicalBalance(m);
    b.ClassicalNeutralPointX = b.NeutralPointX;
    b.ClassicalStaticMargin = b.StaticMargin;
    if (!b.NoNeutralPoint.empty())
        return b;
    const TFlightAnalysis lattice = NeutralPointAnalysis(m);
    if (!lattice.Problem.empty()) {
        b.NeutralPointX.reset();
        b.StaticMargin.reset();
        b.NoNeutralPoint = lattice.Problem;
        return b;
    }
    b.NeutralPointX = lattice.Linear.NeutralPointX;
    b.StaticMargin = (m.CenterOfGravity.x - *b.NeutralPointX) / b.MeanAerodynamicChord * 100;
    return b;
}
