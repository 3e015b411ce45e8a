#include "flight_model.h"

#include "model_check.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A surface whose lift points less upward than this share (cos² of its tilt)
// is a fin, as the balance counts it.
constexpr double MinPitchShare = 0.01;

Vector3d Along(const Vector3d& p, const Vector3d& d, double t) { return {p.x + d.x * t, p.y + d.y * t, p.z + d.z * t}; }
double Dot(const Vector3d& a, const Vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// One strip before it is placed: where along the span it runs and what it carries.
struct TCut {
    double From = 0;  // m along YDirection from Position
    double To = 0;
    double Chord = 0;
    double Incidence = 0;  // degrees
    double FlapChord = 0;
    double MaxDeflection = 0;
    int Channel = 0;
};

std::vector<TCut> AutomaticCuts(const Wing& w)
{
    std::vector<TCut> cuts;
    const double s = w.Span;
    const int n = UsedSlots(w.ElementCount, MaxWingElements);
    for (int k = 0; k < n; ++k) {
        const double a = s * k / n;
        const double b = s * (k + 1) / n;
        const double mid = (a + b) / 2;
        // The flap reaches over the strips whose middle lies on it.
        const bool flapped = mid >= w.FlapStart && mid <= w.FlapEnd;
        cuts.push_back({a - s / 2, b - s / 2, w.ChordStart + (w.ChordEnd - w.ChordStart) * mid / s, w.AngleOfAttack,
                        flapped ? w.FlapChord : 0, flapped ? w.MaxDeflection : 0, flapped ? w.Channel : 0});
    }
    return cuts;
}

std::vector<TCut> GivenCuts(const Wing& w)
{
    std::vector<TCut> cuts;
    const double s = w.Span;
    const int n = GivenStrips(w);
    for (int j = 0; j < n; ++j) {
        const WingElement& e = w.Elements[j];
        const double next = j + 1 < n ? w.Elements[j + 1].RelativeStart : 1.0;
        cuts.push_back({(e.RelativeStart - 0.5) * s, (next - 0.5) * s, e.Chord, e.AngleOfAttack, e.FlapChord,
                        e.MaxDeflection, e.Channel});
    }
    return cuts;
}

bool PolarRises(const Polar& p)
{
    const int rows = UsedSlots(p.RowCount, MaxPolarPoints);
    if (rows < 2)
        return false;
    for (int r = 1; r < rows; ++r)
        if (!(p.Alpha[r] > p.Alpha[r - 1]))
            return false;
    return true;
}

void PlaceWing(TFlightModel& f, const TModelData& m, int i)
{
    const Wing& w = m.Wings[i];
    const std::string name = "Wing " + std::to_string(i + 1);
    if (!(w.Span > 0)) {
        f.Notes.push_back(name + " has no span and carries nothing.");
        return;
    }
    Vector3d y = w.YDirection;
    Normalize(y);
    Vector3d x = w.XDirection;
    Normalize(x);
    Vector3d normal;
    CrossProduct(x, y, normal);
    if (VectorLength(normal) < 1e-6) {
        f.Notes.push_back(name + " has no plane to lift from (its directions ex and ey lie along each other).");
        return;
    }
    const bool polarExists = w.PolarNumber >= 1 && w.PolarNumber <= UsedSlots(m.PolarCount, MaxPolars);
    const std::vector<TCut> cuts = w.AutoElements ? AutomaticCuts(w) : GivenCuts(w);
    int placed = 0;
    for (std::size_t j = 0; j < cuts.size(); ++j) {
        const TCut& c = cuts[j];
        TFlightStrip s;
        s.Wing = i;
        s.Strip = static_cast<int>(j);
        s.Start = Along(w.Position, y, c.From);
        s.End = Along(w.Position, y, c.To);
        s.ChordDirection = ChordDirectionFor(x, y, c.Incidence);
        Normalize(s.ChordDirection);
        // The section's upper side: positive incidence turns the leading
        // edge toward it, as it turns the chord about ey.
        CrossProduct(y, s.ChordDirection, s.Up);
        Normalize(s.Up);
        s.Chord = c.Chord;
        // Only the span across the chord carries lift: a swept strip is as
        // wide as its quarter-chord line's part across the flow.
        const Vector3d line{s.End.x - s.Start.x, s.End.y - s.Start.y, s.End.z - s.Start.z};
        const double along = Dot(line, s.ChordDirection);
        s.Width = std::sqrt(std::max(0.0, Dot(line, line) - along * along));
        if (!(s.Chord > 0) || !(s.Width > 0))
            continue;
        s.Polar = w.PolarNumber - 1;
        s.FlapRatio = std::clamp(c.FlapChord / c.Chord, 0.0, 1.0);
        s.MaxDeflection = s.FlapRatio > 0 ? c.MaxDeflection : 0;
        s.Channel = s.FlapRatio > 0 ? c.Channel : 0;
        s.Fin = s.Up.z * s.Up.z < MinPitchShare;
        f.Strips.push_back(s);
        ++placed;
    }
    if (placed < static_cast<int>(cuts.size()))
        f.Notes.push_back(name + ": " + std::to_string(static_cast<int>(cuts.size()) - placed) +
                          " strip(s) of no chord or width carry nothing.");
    if (placed > 0 && !polarExists && f.Problem.empty())
        f.Problem = name + " uses polar " + std::to_string(w.PolarNumber) + ", which does not exist.";
}

}  // namespace

TFlightModel FlightModelOf(const TModelData& m)
{
    TFlightModel f;
    f.Mass = m.Mass;
    f.CenterOfGravity = m.CenterOfGravity;
    const TBalance classical = ComputeClassicalBalance(m);
    f.Reference = {classical.WingArea, classical.Span, classical.MeanAerodynamicChord};
    const int polars = UsedSlots(m.PolarCount, MaxPolars);
    f.Polars.assign(m.Polars, m.Polars + polars);
    for (int i = 0; i < UsedSlots(m.WingCount, MaxWings); ++i)
        PlaceWing(f, m, i);
    for (int i = 0; i < UsedSlots(m.FuselageCount, MaxFuselages); ++i) {
        const Fuselage& fu = m.Fuselages[i];
        if (fu.PolarNumber < 1 || fu.PolarNumber > polars) {
            f.Notes.push_back("Fuselage element " + std::to_string(i + 1) + " uses polar " +
                              std::to_string(fu.PolarNumber) + ", which does not exist; its drag is left out.");
            continue;
        }
        f.Bodies.push_back({fu.Position, fu.ReferenceArea, fu.PolarNumber - 1, 0});
    }
    for (int i = 0; i < UsedSlots(m.DragCount, MaxDragElements); ++i) {
        const DragElement& d = m.DragElements[i];
        if (d.Channel == 0)
            f.Bodies.push_back({d.Position, d.ReferenceArea, -1, d.DragCoefficient});
    }
    f.Mixers.assign(m.VMixers, m.VMixers + UsedSlots(m.VMixerCount, MaxVMixers));

    if (f.Problem.empty()) {
        const bool lifts = std::any_of(f.Strips.begin(), f.Strips.end(), [](const TFlightStrip& s) { return !s.Fin; });
        if (!lifts)
            f.Problem = m.WingCount > 0 ? "No wing lies flat enough to carry the model." : "The model has no wing.";
    }
    if (f.Problem.empty())
        for (const TFlightStrip& s : f.Strips)
            if (!PolarRises(f.Polars[s.Polar])) {
                f.Problem = "Polar " + std::to_string(s.Polar + 1) + " of wing " + std::to_string(s.Wing + 1) +
                            " has no angles that rise from row to row, so it gives no lift.";
                break;
            }
    if (f.Problem.empty() && !(f.Reference.Area > 0))
        f.Problem = "The model has no main wing to refer the coefficients to.";
    return f;
}

double FlapEffectiveness(double flapChordRatio)
{
    const double e = std::clamp(flapChordRatio, 0.0, 1.0);
    const double theta = std::acos(2 * e - 1);
    return 1 - (theta - std::sin(theta)) / std::numbers::pi;
}

double FlapMomentPerRadian(double flapChordRatio)
{
    const double e = std::clamp(flapChordRatio, 0.0, 1.0);
    const double theta = std::acos(2 * e - 1);
    return -std::sin(theta) * (1 - std::cos(theta)) / 2;
}

TSectionCoefficients PolarAt(const Polar& p, double alphaDegrees)
{
    const int rows = UsedSlots(p.RowCount, MaxPolarPoints);
    if (rows == 0)
        return {};
    if (rows == 1 || alphaDegrees <= p.Alpha[0])
        return {p.Ca[0], p.Cw[0], p.Cm[0]};
    if (alphaDegrees >= p.Alpha[rows - 1])
        return {p.Ca[rows - 1], p.Cw[rows - 1], p.Cm[rows - 1]};
    const double* end = p.Alpha + rows;
    const int r = static_cast<int>(std::upper_bound(p.Alpha, end, alphaDegrees) - p.Alpha);
    const double t = (alphaDegrees - p.Alpha[r - 1]) / (p.Alpha[r] - p.Alpha[r - 1]);
    auto lerp = [&](const double* c) { return c[r - 1] + t * (c[r] - c[r - 1]); };
    return {lerp(p.Ca), lerp(p.Cw), lerp(p.Cm), (p.Ca[r] - p.Ca[r - 1]) / (p.Alpha[r] - p.Alpha[r - 1])};
}
