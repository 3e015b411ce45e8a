#include "flight_analysis.h"

#include "model_check.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {
constexpr double Pi = std::numbers::pi;
constexpr double TwoPi = 2 * Pi;

// The balance follows every keystroke: models with more lifting strips than
// this (a lattice that takes longer than a few hundredths of a second) are
// left to the flight analysis.
constexpr int BalanceLatticeLimit = 600;

// Angles below this (radians) count as settled in the polar iteration; the
// trim settles when lift and moment coefficients are this close.
constexpr double AngleTolerance = 1e-7;
constexpr double CoefficientTolerance = 1e-6;

// Trim searches stay within these bounds: beyond them the polars say little
// and a glide is no glide.
constexpr double MinAlpha = -30 * Pi / 180;
constexpr double MaxAlpha = 40 * Pi / 180;
constexpr double MaxControl = 3;
constexpr double StallSearchTop = 25 * Pi / 180;
constexpr double MaxAlphaStep = 2 * Pi / 180;
constexpr double MaxControlStep = 0.25;

double Deg(double r) { return r * 180 / Pi; }
double Rad(double d) { return d * Pi / 180; }
double Dot(const Vector3d& a, const Vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3d Scaled(const Vector3d& v, double k) { return {v.x * k, v.y * k, v.z * k}; }
Vector3d Sum(const Vector3d& a, const Vector3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3d Diff(const Vector3d& a, const Vector3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// The y part of a x b: the pitching moment of force b at arm a.
double PitchOf(const Vector3d& a, const Vector3d& b) { return a.z * b.x - a.x * b.z; }

// The onflow seen by the model at angle of attack alpha: the air comes from
// ahead and, for a positive angle, from below.
Vector3d Onflow(double alpha) { return {-std::cos(alpha), 0, -std::sin(alpha)}; }

// The section's geometric angle of attack in the plane of its chord and its
// upper side.
double SectionAngle(const TFlightStrip& s, const Vector3d& flow)
{
    return std::atan2(Dot(flow, s.Up), -Dot(flow, s.ChordDirection));
}

// Degrees left to the nearer stall angle at the polar angle alpha.
double StallMargin(const Polar& p, double alphaDegrees)
{
    return std::min(p.UpperStall - alphaDegrees, alphaDegrees - p.LowerStall);
}

struct TEvaluation {
    double CL = 0;
    double CD = 0;
    double CM = 0;
    bool Converged = true;
    std::vector<TStripState> Strips;
};

// One parameter set under analysis: its lattice, the state of the polar
// iteration (kept warm from one flight condition to the next) and the steps
// of the trim.
class TAnalyser {
public:
    TAnalyser(const TFlightModel& f, const TFlightOptions& o, TFlightAnalysis& out) : F(f), O(o), Out(out) {}

    bool Build();
    void Linear();
    void ChoosePitchChannel();
    void TrimTable();

private:
    const TFlightModel& F;
    const TFlightOptions& O;
    TFlightAnalysis& Out;
    std::vector<int> LatticeStrip;  // per model strip: its lattice index, -1 for fins
    std::vector<int> ModelStrip;    // per lattice strip: the model strip
    std::unique_ptr<TVortexLattice> Lattice;
    std::vector<double> Delta;  // per lattice strip: the angle the polar adds to the flat plate
    std::vector<double> Tau, FlapMoment;  // per model strip: thin-aerofoil flap effectiveness and moment
    double Weight = 0;
    // While true, polars go on past their stall angles with the slope they
    // had before it: the stall search then approaches the stall from below
    // without the iteration jumping to and fro across the polar's kink.
    bool PreStall = false;
    // Newton's Jacobian of (CL, CM) by (alpha, control), kept between speeds.
    double J[2][2] = {{0, 0}, {0, 0}};

    bool Report(double share) const { return !O.Progress || O.Progress(share); }
    double ChannelValue(int channel, double control) const;
    TSectionCoefficients Section(const TFlightStrip& s, double alphaDegrees) const;
    // Forces and moments at (alpha, control) after at most steps of the polar
    // iteration (all of them when 0), which goes on from where it stood.
    TEvaluation Evaluate(double alpha, double control, bool strips, int steps = 0);
    void Jacobian(double alpha, double control);
    TTrimPoint TrimAt(double speed, double& alpha, double& control);
    bool TrimAtAlpha(double alpha, double& control, TEvaluation& e);
    void FindStall(double& alpha, double& control);
    void GlideFigures();
};

bool TAnalyser::Build()
{
    LatticeStrip.assign(F.Strips.size(), -1);
    std::vector<TFlightStrip> lifting;
    for (std::size_t i = 0; i < F.Strips.size(); ++i)
        if (!F.Strips[i].Fin) {
            LatticeStrip[i] = static_cast<int>(lifting.size());
            ModelStrip.push_back(static_cast<int>(i));
            lifting.push_back(F.Strips[i]);
        }
    const int n = static_cast<int>(lifting.size());
    const int chordwise =
        O.ChordwisePanels > 0 ? O.ChordwisePanels : std::clamp(LatticeBudget / std::max(n, 1), 1, 4);
    const TProgress progress = O.Progress ? TProgress([this](double s) { return O.Progress(0.6 * s); }) : TProgress();
    Lattice = std::make_unique<TVortexLattice>(lifting, chordwise, progress);
    if (!Lattice->Complete()) {
        Out.Problem = "The analysis was stopped.";
        return false;
    }
    Out.Chordwise = Lattice->Chordwise();
    Out.Unknowns = Lattice->Unknowns();
    Out.Symmetric = Lattice->Symmetric();
    Delta.assign(n, 0.0);
    for (const TFlightStrip& s : F.Strips) {
        Tau.push_back(FlapEffectiveness(s.FlapRatio));
        FlapMoment.push_back(FlapMomentPerRadian(s.FlapRatio));
    }
    Weight = F.Mass * O.Gravity;
    return true;
}

// The linear problem about zero angle of attack: each strip's section lift
// grows with its polar's slope at the angle the lattice leaves it.
void TAnalyser::Linear()
{
    const int n = static_cast<int>(ModelStrip.size());
    std::vector<double> slope(n), turn(n);
    constexpr double h = 1e-6;
    for (int j = 0; j < n; ++j) {
        const TFlightStrip& s = F.Strips[ModelStrip[j]];
        const std::optional<double> a0 = SectionLiftSlope(F.Polars[s.Polar]);
        if (!a0 || !(*a0 > 0)) {
            Out.Problem = "Polar " + std::to_string(s.Polar + 1) + " of wing " + std::to_string(s.Wing + 1) +
                          " gives no lift slope around 0°.";
            return;
        }
        slope[j] = *a0;
        turn[j] = (SectionAngle(s, Onflow(h)) - SectionAngle(s, Onflow(-h))) / (2 * h);
    }
    std::vector<double> delta(n, 0.0), theta(n), gamma, cl(n);
    bool settled = false;
    for (int step = 0; step < O.MaxIterations && !settled; ++step) {
        for (int j = 0; j < n; ++j)
            theta[j] = turn[j] + delta[j];
        gamma = Lattice->StripCirculation(Lattice->SolvePanels(theta));
        double worst = 0;
        for (int j = 0; j < n; ++j) {
            const TFlightStrip& s = F.Strips[ModelStrip[j]];
            const double plate = 2 * gamma[j] / s.Chord / TwoPi;
            const double effective = turn[j] - (theta[j] - plate);
            cl[j] = slope[j] * effective;
            const double r = cl[j] / TwoPi - plate;
            delta[j] += r;
            worst = std::max(worst, std::abs(r));
        }
        settled = worst < AngleTolerance;
    }
    if (!settled)
        Out.Notes.push_back("The linear polar iteration did not settle in " + std::to_string(O.MaxIterations) +
                            " steps; the neutral point is approximate.");
    double lift = 0, moment = 0;
    Out.Linear.ChordLiftSlope.assign(F.Strips.size(), 0.0);
    const Vector3d flow = Onflow(0);
    for (int j = 0; j < n; ++j) {
        const TFlightStrip& s = F.Strips[ModelStrip[j]];
        const double uK = Dot(flow, s.ChordDirection);
        const double un = Dot(flow, s.Up);
        const Vector3d up = Scaled(Diff(Scaled(s.ChordDirection, un), Scaled(s.Up, uK)), 1 / std::hypot(uK, un));
        const double vertical = s.Area() * cl[j] * -up.z;
        lift += vertical;
        moment += vertical * s.QuarterChordMiddle().x;
        Out.Linear.ChordLiftSlope[ModelStrip[j]] = s.Chord * cl[j];
    }
    if (!(lift > 0)) {
        Out.Problem = "The wings give no lift that grows with the angle of attack.";
        return;
    }
    const TReferenceWing& ref = F.Reference;
    Out.Linear.LiftSlope = lift / ref.Area;
    Out.Linear.NeutralPointX = moment / lift;
    const std::vector<double> drag = Lattice->InducedDrag(gamma);
    double induced = 0;
    for (double d : drag)
        induced += 2 * d;
    induced /= ref.Area;
    if (induced > 0) {
        Out.Linear.InducedDragFactor = induced / (Out.Linear.LiftSlope * Out.Linear.LiftSlope);
        Out.Linear.SpanEfficiency = 1 / (Pi * ref.AspectRatio() * Out.Linear.InducedDragFactor);
    }
    if (ref.MeanAerodynamicChord > 0)
        Out.StaticMargin = (F.CenterOfGravity.x - Out.Linear.NeutralPointX) / ref.MeanAerodynamicChord * 100;
}

// A channel's position when the pitch channel stands at control: through a
// V-mixer when one drives the channel, directly otherwise.
double TAnalyser::ChannelValue(int channel, double control) const
{
    if (channel == 0 || Out.PitchChannel == 0)
        return 0;
    double value = 0;
    bool mixed = false;
    const int p = Out.PitchChannel;
    for (const VMixer& m : F.Mixers) {
        const double in1 = m.In1 == p ? control : 0;
        const double in2 = m.In2 == p ? control : 0;
        if (m.Out1 == channel) {
            value += m.C1 * in1 + m.C2 * in2;
            mixed = true;
        }
        if (m.Out2 == channel) {
            value += m.C1 * in1 - m.C2 * in2;
            mixed = true;
        }
    }
    return mixed ? value : (channel == p ? control : 0);
}

void TAnalyser::ChoosePitchChannel()
{
    if (O.PitchChannel > 0) {
        Out.PitchChannel = O.PitchChannel;
        Out.PitchChannelSource = "channel " + std::to_string(O.PitchChannel) + ", as asked";
        return;
    }
    const TFlightStrip* rearmost = nullptr;
    for (const TFlightStrip& s : F.Strips)
        if (!s.Fin && s.Channel != 0 && s.MaxDeflection != 0 &&
            (!rearmost || s.QuarterChordMiddle().x < rearmost->QuarterChordMiddle().x))
            rearmost = &s;
    if (!rearmost) {
        Out.PitchChannelSource = "the model has no flap on a lifting surface to trim with";
        return;
    }
    Out.PitchChannel = rearmost->Channel;
    Out.PitchChannelSource = "channel " + std::to_string(rearmost->Channel) + " of wing " +
                             std::to_string(rearmost->Wing + 1) + ", the flap farthest behind";
    // A V-tail's flaps hang on a mixer's outputs: pitch is the input that
    // moves both outputs the same way.
    for (const VMixer& m : F.Mixers)
        if (m.Out1 == rearmost->Channel || m.Out2 == rearmost->Channel) {
            Out.PitchChannel = m.In1;
            Out.PitchChannelSource = "channel " + std::to_string(m.In1) + ", the V-mixer input that moves wing " +
                                     std::to_string(rearmost->Wing + 1) + "'s flap with its partner";
            break;
        }
}

TSectionCoefficients TAnalyser::Section(const TFlightStrip& s, double alphaDegrees) const
{
    const Polar& p = F.Polars[s.Polar];
    if (!PreStall || (alphaDegrees <= p.UpperStall && alphaDegrees >= p.LowerStall))
        return PolarAt(p, alphaDegrees);
    const double stall = alphaDegrees > p.UpperStall ? p.UpperStall : p.LowerStall;
    const double inside = alphaDegrees > p.UpperStall ? -1e-9 : 1e-9;
    TSectionCoefficients c = PolarAt(p, stall);
    c.CaSlope = PolarAt(p, stall + inside).CaSlope;
    c.Ca += c.CaSlope * (alphaDegrees - stall);
    return c;
}

TEvaluation TAnalyser::Evaluate(double alpha, double control, bool strips, int steps)
{
    const Vector3d flow = Onflow(alpha);
    const int count = static_cast<int>(F.Strips.size());
    // flapRad: the angle each strip's flap adds to its section, effectiveness included.
    std::vector<double> geometric(count), flapRad(count);
    for (int i = 0; i < count; ++i) {
        const TFlightStrip& s = F.Strips[i];
        geometric[i] = SectionAngle(s, flow);
        flapRad[i] = s.Channel != 0 ? Tau[i] * Rad(ChannelValue(s.Channel, control) * s.MaxDeflection) : 0;
    }
    const int n = static_cast<int>(ModelStrip.size());
    std::vector<double> theta(n), gamma, effective(n);
    TEvaluation e;
    e.Converged = false;
    const int most = steps > 0 ? std::min(steps, O.MaxIterations) : O.MaxIterations;
    for (int step = 0; step < most; ++step) {
        for (int j = 0; j < n; ++j)
            theta[j] = geometric[ModelStrip[j]] + Delta[j];
        gamma = Lattice->StripCirculation(Lattice->SolvePanels(theta));
        // Past the stall a polar's slope turns negative and a full step
        // overshoots: later steps go half way.
        const double relax = step < 20 ? 1.0 : 0.5;
        double worst = 0;
        for (int j = 0; j < n; ++j) {
            const int i = ModelStrip[j];
            const TFlightStrip& s = F.Strips[i];
            const double plate = 2 * gamma[j] / s.Chord / TwoPi;
            effective[j] = geometric[i] - (theta[j] - plate);
            const double polarAlpha = effective[j] + flapRad[i];
            const TSectionCoefficients c = Section(s, Deg(polarAlpha));
            const double r = c.Ca / TwoPi - plate;
            // The step that settles both the strip on its own (a polar of
            // slope k answers a step of its angle by k) and the wing as a
            // whole (by 1) equally fast: 2/(1 + k), kept within bounds for
            // a polar past its stall.
            const double k = c.CaSlope * 180 / Pi / TwoPi;
            Delta[j] += relax * std::clamp(2 / (1 + k), 0.5, 1.5) * r;
            worst = std::max(worst, std::abs(r));
        }
        if (worst < AngleTolerance) {
            e.Converged = true;
            break;
        }
    }
    const std::vector<double> induced = Lattice->InducedDrag(gamma);

    // Forces and moments per unit dynamic pressure, in model axes.
    Vector3d force;
    double pitch = 0;
    if (strips)
        e.Strips.resize(count);
    for (int i = 0; i < count; ++i) {
        const TFlightStrip& s = F.Strips[i];
        const int j = LatticeStrip[i];
        const double polarAlpha = (j >= 0 ? effective[j] : geometric[i]) + flapRad[i];
        const TSectionCoefficients c = Section(s, Deg(polarAlpha));
        const Vector3d arm = Diff(s.QuarterChordMiddle(), F.CenterOfGravity);
        // Fins carry side force only: in a straight glide it does nothing
        // but their drag counts.
        Vector3d f = Scaled(flow, s.Area() * c.Cw + (j >= 0 ? 2 * induced[j] : 0));
        double sectionMoment = 0;
        if (j >= 0) {
            const double uK = Dot(flow, s.ChordDirection);
            const double un = Dot(flow, s.Up);
            const Vector3d liftDirection =
                Scaled(Diff(Scaled(s.ChordDirection, un), Scaled(s.Up, uK)), 1 / std::hypot(uK, un));
            f = Sum(f, Scaled(liftDirection, s.Area() * c.Ca));
            Vector3d span = Diff(s.End, s.Start);
            Normalize(span);
            const double flap = Tau[i] > 0 ? flapRad[i] / Tau[i] : 0;
            sectionMoment = s.Area() * s.Chord * (c.Cm + FlapMoment[i] * flap) * span.y;
        }
        force = Sum(force, f);
        pitch += PitchOf(arm, f) + sectionMoment;
        if (strips) {
            TStripState& st = e.Strips[i];
            st.Alpha = Deg(polarAlpha);
            st.InducedAngle = j >= 0 ? Deg(geometric[i] - effective[j]) : 0;
            st.Cl = c.Ca;
            st.Cw = c.Cw;
            st.Cm = c.Cm;
            st.ChordLift = j >= 0 ? s.Chord * c.Ca : 0;
            st.StallMargin = StallMargin(F.Polars[s.Polar], st.Alpha);
        }
    }
    for (const TFlightBody& b : F.Bodies) {
        const double cw = b.Polar >= 0 ? PolarAt(F.Polars[b.Polar], Deg(alpha)).Cw : b.DragCoefficient;
        const Vector3d f = Scaled(flow, b.Area * cw);
        force = Sum(force, f);
        pitch += PitchOf(Diff(b.Position, F.CenterOfGravity), f);
    }
    const TReferenceWing& ref = F.Reference;
    const Vector3d liftAxis{std::sin(alpha), 0, -std::cos(alpha)};
    e.CL = Dot(force, liftAxis) / ref.Area;
    e.CD = Dot(force, flow) / ref.Area;
    e.CM = pitch / (ref.Area * ref.MeanAerodynamicChord);
    return e;
}

// Newton's Jacobian by differences about (alpha, control); the state of the
// polar iteration is left as it was at (alpha, control).
void TAnalyser::Jacobian(double alpha, double control)
{
    constexpr double h = 1e-4;
    const std::vector<double> kept = Delta;
    const TEvaluation a1 = Evaluate(alpha + h, control, false);
    Delta = kept;
    const TEvaluation a0 = Evaluate(alpha - h, control, false);
    Delta = kept;
    J[0][0] = (a1.CL - a0.CL) / (2 * h);
    J[1][0] = (a1.CM - a0.CM) / (2 * h);
    if (Out.PitchChannel != 0) {
        const TEvaluation u1 = Evaluate(alpha, control + h, false);
        Delta = kept;
        const TEvaluation u0 = Evaluate(alpha, control - h, false);
        Delta = kept;
        J[0][1] = (u1.CL - u0.CL) / (2 * h);
        J[1][1] = (u1.CM - u0.CM) / (2 * h);
    } else {
        J[0][1] = J[1][1] = 0;
    }
}

std::string Percent(double v)
{
    return std::to_string(static_cast<int>(std::lround(v * 100))) + " %";
}

// Steady power-off glide at speed: lift carries the weight's share across the
// path, drag its share along it, and the moment about the centre of gravity
// vanishes. alpha and control come in as the first guess and go out solved.
TTrimPoint TAnalyser::TrimAt(double speed, double& alpha, double& control)
{
    TTrimPoint t;
    t.Speed = speed;
    const double q = 0.5 * O.AirDensity * speed * speed;
    const bool controlled = Out.PitchChannel != 0 && std::abs(J[1][1]) > 1e-9;
    TEvaluation e;
    bool settled = false;
    bool jacobianFresh = false;
    double lastR0 = 0, lastR1 = 0, stepA = 0, stepU = 0;
    // The polar iteration and Newton's steps go on together: a few polar
    // steps per Newton step, until both have settled.
    for (int step = 0; step < O.MaxIterations; ++step) {
        e = Evaluate(alpha, control, false, 3);
        const double glide = e.CL > 0 ? std::atan2(e.CD, e.CL) : 0;
        const double need = Weight * std::cos(glide) / (q * F.Reference.Area);
        const double r0 = e.CL - need;
        const double r1 = controlled ? e.CM : 0;
        // Broyden: the step just taken corrects the Jacobian along itself.
        const double moved = stepA * stepA + stepU * stepU;
        if (step > 0 && moved > 0) {
            const double e0 = (r0 - lastR0) - (J[0][0] * stepA + J[0][1] * stepU);
            const double e1 = (r1 - lastR1) - (J[1][0] * stepA + J[1][1] * stepU);
            J[0][0] += e0 * stepA / moved;
            J[0][1] += e0 * stepU / moved;
            if (controlled) {
                J[1][0] += e1 * stepA / moved;
                J[1][1] += e1 * stepU / moved;
            }
        }
        lastR0 = r0;
        lastR1 = r1;
        if (std::abs(r0) < CoefficientTolerance * std::max(1.0, need) && std::abs(r1) < CoefficientTolerance &&
            e.Converged) {
            settled = true;
            break;
        }
        double da = 0, du = 0;
        if (controlled) {
            const double det = J[0][0] * J[1][1] - J[0][1] * J[1][0];
            if (std::abs(det) < 1e-12)
                break;
            da = (r0 * J[1][1] - r1 * J[0][1]) / det;
            du = (J[0][0] * r1 - J[1][0] * r0) / det;
        } else if (std::abs(J[0][0]) > 1e-12) {
            da = r0 / J[0][0];
        }
        // Past the stall the polars bend and a full Newton step can fly off
        // to the bounds: steps stay within a couple of degrees.
        const double shrink = std::min({1.0, MaxAlphaStep / std::max(std::abs(da), 1e-300),
                                        MaxControlStep / std::max(std::abs(du), 1e-300)});
        const double nextAlpha = std::clamp(alpha - shrink * da, MinAlpha, MaxAlpha);
        const double nextControl = std::clamp(control - shrink * du, -MaxControl, MaxControl);
        // A slow approach means the polars bent away from the Jacobian: take it anew, once.
        if (step > 8 && !jacobianFresh) {
            Jacobian(nextAlpha, nextControl);
            jacobianFresh = true;
            stepA = stepU = 0;
        }
        stepA = nextAlpha - alpha;
        stepU = nextControl - control;
        alpha = nextAlpha;
        control = nextControl;
    }
    e = Evaluate(alpha, control, true);
    t.Alpha = Deg(alpha);
    t.Control = control;
    t.CL = e.CL;
    t.CD = e.CD;
    t.Strips = std::move(e.Strips);
    if (e.CL > 0) {
        t.GlideRatio = e.CL / e.CD;
        const double glide = std::atan2(e.CD, e.CL);
        t.GlideAngle = Deg(glide);
        t.Sink = speed * std::sin(glide);
    }
    for (const TFlightStrip& s : F.Strips)
        if (s.Channel != 0 && ChannelValue(s.Channel, 1) != 0) {
            t.Deflection = ChannelValue(s.Channel, control) * s.MaxDeflection;
            break;
        }
    if (!settled) {
        t.NoTrim = controlled || Out.PitchChannel == 0
                       ? "no trimmed glide found in " + std::to_string(O.MaxIterations) + " steps"
                       : "channel " + std::to_string(Out.PitchChannel) + " does not change the pitching moment";
        if (Out.PitchChannel == 0 && std::abs(e.CM) > 1e-4)
            t.NoTrim = "the model has no pitch control and a pitching moment coefficient of " +
                       std::to_string(e.CM).substr(0, 7) + " is left";
    } else if (!controlled && std::abs(e.CM) > 1e-4) {
        t.NoTrim = "the model has no pitch control and a pitching moment coefficient of " +
                   std::to_string(e.CM).substr(0, 7) + " is left";
    } else if (std::abs(control) > 1) {
        t.NoTrim = "needs " + Percent(control) + " of channel " + std::to_string(Out.PitchChannel) + "'s deflection";
    } else if (!(e.CL > 0)) {
        t.NoTrim = "no lift at this speed";
    }
    t.Trimmed = t.NoTrim.empty();
    return t;
}

// Trims the moment alone at a fixed angle of attack (no speed needed: the
// coefficients do not depend on it).
bool TAnalyser::TrimAtAlpha(double alpha, double& control, TEvaluation& e)
{
    double slope = J[1][1], lastCM = 0, lastControl = control;
    for (int step = 0; step < O.MaxIterations; ++step) {
        e = Evaluate(alpha, control, true);
        if (Out.PitchChannel == 0 || std::abs(slope) < 1e-9)
            return e.Converged;
        if (std::abs(e.CM) < CoefficientTolerance && e.Converged)
            return true;
        // The secant through the last two steps, once there are two.
        if (step > 0 && control != lastControl) {
            const double secant = (e.CM - lastCM) / (control - lastControl);
            if (std::abs(secant) > 1e-9)
                slope = secant;
        }
        lastCM = e.CM;
        lastControl = control;
        control = std::clamp(control - e.CM / slope, -MaxControl, MaxControl);
    }
    return false;
}

double LeastMargin(const TEvaluation& e, const std::vector<int>& modelStrips)
{
    double least = 1e300;
    for (int i : modelStrips)
        least = std::min(least, e.Strips[i].StallMargin);
    return least;
}

// The angle of attack at which the first strip reaches its polar's stall
// angle in trimmed flight: up from 0° in steps of 3° until a strip passes
// it, then by false position within the last step.
void TAnalyser::FindStall(double& alpha, double& control)
{
    PreStall = true;
    TEvaluation e;
    double lo = 0, uLo = 0;
    TrimAtAlpha(lo, uLo, e);
    double gLo = LeastMargin(e, ModelStrip);
    double hi = lo, uHi = uLo, gHi = gLo;
    while (gHi > 0 && hi < StallSearchTop) {
        lo = hi, uLo = uHi, gLo = gHi;
        hi = std::min(hi + Rad(3), StallSearchTop);
        TrimAtAlpha(hi, uHi, e);
        gHi = LeastMargin(e, ModelStrip);
    }
    if (gHi > 0 || gLo <= 0) {
        Out.Notes.push_back(gHi > 0 ? "No strip reaches its stall angle below 25\u00B0 angle of attack."
                                    : "Some strips are stalled at 0\u00B0 angle of attack already.");
        alpha = gHi > 0 ? hi : lo;
        control = gHi > 0 ? uHi : uLo;
        PreStall = false;
        return;
    }
    double a = lo, u = uLo;
    int side = 0;
    for (int step = 0; step < 40 && hi - lo > 1e-7; ++step) {
        a = (lo * gHi - hi * gLo) / (gHi - gLo);
        u = uLo + (uHi - uLo) * (a - lo) / (hi - lo);
        TrimAtAlpha(a, u, e);
        const double g = LeastMargin(e, ModelStrip);
        if (std::abs(g) < 1e-3)
            break;
        // Illinois: halve the end that stays, so that the bracket closes from both sides.
        if (g > 0) {
            lo = a, gLo = g, uLo = u;
            if (side == 1)
                gHi /= 2;
            side = 1;
        } else {
            hi = a, gHi = g, uHi = u;
            if (side == -1)
                gLo /= 2;
            side = -1;
        }
    }
    alpha = a;
    control = u;
    const double least = LeastMargin(e, ModelStrip);
    for (int i : ModelStrip)
        if (e.Strips[i].StallMargin <= least + 0.05)
            Out.FirstToStall.push_back(i);
    if (e.CL > 0) {
        const double glide = std::atan2(e.CD, e.CL);
        Out.StallSpeed =
            std::sqrt(2 * Weight * std::cos(glide) / (O.AirDensity * F.Reference.Area * e.CL));
    }
    PreStall = false;
}

// The vertex of the parabola through three points.
double Vertex(double x0, double y0, double x1, double y1, double x2, double y2)
{
    const double d0 = (x1 - x0) * (y1 - y2), d1 = (x1 - x2) * (y1 - y0);
    const double den = d0 - d1;
    return den != 0 ? x1 - ((x1 - x0) * d0 - (x1 - x2) * d1) / (2 * den) : x1;
}

// Best glide and least sink: the best row of the table, then two steps of
// successive parabolic interpolation between its neighbours, each a trim.
void TAnalyser::GlideFigures()
{
    const std::vector<TTrimPoint> t = Out.Table;
    const int rows = static_cast<int>(t.size());
    auto search = [&](double sign, auto figure, std::optional<double>& value, std::optional<double>& speed) {
        int k = -1;
        for (int i = 0; i < rows; ++i)
            if (t[i].Trimmed && (k < 0 || sign * figure(t[i]) > sign * figure(t[k])))
                k = i;
        // A figure needs a table around it: one speed alone has no best.
        if (k < 0 || std::count_if(t.begin(), t.end(), [](const TTrimPoint& p) { return p.Trimmed; }) < 3)
            return;
        value = figure(t[k]);
        speed = t[k].Speed;
        if (k == 0 || k + 1 == rows || !t[k - 1].Trimmed || !t[k + 1].Trimmed)
            return;
        double x[3] = {t[k - 1].Speed, t[k].Speed, t[k + 1].Speed};
        double y[3] = {sign * figure(t[k - 1]), sign * figure(t[k]), sign * figure(t[k + 1])};
        double alpha = Rad(t[k].Alpha), control = t[k].Control;
        for (int step = 0; step < 2; ++step) {
            const double v = Vertex(x[0], y[0], x[1], y[1], x[2], y[2]);
            if (!(v > x[0] && v < x[2]) || v == x[1])
                break;
            const TTrimPoint p = TrimAt(v, alpha, control);
            if (!p.Trimmed)
                break;
            const double f = sign * figure(p);
            // Keep the best point in the middle with its two neighbours.
            if (f > y[1]) {
                if (v < x[1])
                    x[2] = x[1], y[2] = y[1];
                else
                    x[0] = x[1], y[0] = y[1];
                x[1] = v, y[1] = f;
            } else if (v < x[1]) {
                x[0] = v, y[0] = f;
            } else {
                x[2] = v, y[2] = f;
            }
        }
        value = sign * y[1];
        speed = x[1];
    };
    search(1, [](const TTrimPoint& p) { return p.GlideRatio; }, Out.BestGlideRatio, Out.BestGlideSpeed);
    search(-1, [](const TTrimPoint& p) { return p.Sink; }, Out.MinSink, Out.MinSinkSpeed);
}

void TAnalyser::TrimTable()
{
    if (!(Weight > 0)) {
        Out.TrimProblem = "The model's mass is not above 0, so there is no glide to trim.";
        return;
    }
    ChoosePitchChannel();
    double alpha = Rad(2), control = 0;
    Jacobian(alpha, control);
    // The linear range's state starts the table: it is trimmed from the
    // fastest speed down, so that each speed starts from a neighbour with
    // less lift and the stall is approached from below.
    const std::vector<double> linearDelta = Delta;
    double linearJ[2][2];
    std::copy(&J[0][0], &J[0][0] + 4, &linearJ[0][0]);
    if (!Report(0.65))
        return;
    FindStall(alpha, control);
    if (!Report(0.7))
        return;
    std::vector<double> speeds = O.Speeds;
    if (speeds.empty()) {
        const double low = Out.StallSpeed.value_or(0);
        if (!(low > 0)) {
            Out.TrimProblem = "The model gives no lift in trimmed flight, so there is no speed to glide at.";
            return;
        }
        for (int i = 0; i < O.SpeedCount; ++i)
            speeds.push_back(low * (1 + 2.0 * i / std::max(1, O.SpeedCount - 1)));
    }
    std::vector<std::size_t> order(speeds.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return speeds[a] > speeds[b]; });
    Delta = linearDelta;
    std::copy(&linearJ[0][0], &linearJ[0][0] + 4, &J[0][0]);
    alpha = Rad(2);
    control = 0;
    Out.Table.resize(speeds.size());
    for (std::size_t done = 0; done < order.size(); ++done) {
        const std::size_t i = order[done];
        const double keptAlpha = alpha, keptControl = control;
        const std::vector<double> keptDelta = Delta;
        // At the stall speed the first strips just reach their stall angle.
        PreStall = O.Speeds.empty() && i == 0;
        Out.Table[i] = TrimAt(speeds[i], alpha, control);
        PreStall = false;
        // A speed that failed leaves the next one the last good start.
        if (!Out.Table[i].Trimmed && Out.Table[i].NoTrim.rfind("needs", 0) != 0) {
            alpha = keptAlpha;
            control = keptControl;
            Delta = keptDelta;
        }
        if (!Report(0.7 + 0.3 * (done + 1) / speeds.size())) {
            Out.Problem = "The analysis was stopped.";
            return;
        }
    }
    if (std::none_of(Out.Table.begin(), Out.Table.end(), [](const TTrimPoint& p) { return p.Trimmed; }) &&
        !Out.Table.empty())
        Out.TrimProblem = "The model trims at none of these speeds: " + Out.Table.front().NoTrim + " at " +
                          std::to_string(static_cast<int>(std::lround(Out.Table.front().Speed))) + " m/s.";
    GlideFigures();
}

}  // namespace

TFlightAnalysis AnalyseFlight(const TFlightModel& model, const TFlightOptions& options)
{
    TFlightAnalysis out;
    out.Model = model;
    out.Notes = model.Notes;
    if (!model.Problem.empty()) {
        out.Problem = model.Problem;
        return out;
    }
    TAnalyser a(out.Model, options, out);
    if (!a.Build())
        return out;
    a.Linear();
    if (!out.Problem.empty() || !options.Trim)
        return out;
    a.TrimTable();
    return out;
}

TFlightAnalysis AnalyseFlight(const TModelData& m, const TFlightOptions& options)
{
    return AnalyseFlight(FlightModelOf(m), options);
}

TFlightAnalysis NeutralPointAnalysis(const TModelData& m)
{
    TFlightModel model = FlightModelOf(m);
    const auto lifting = std::count_if(model.Strips.begin(), model.Strips.end(),
                                       [](const TFlightStrip& s) { return !s.Fin; });
    if (model.Problem.empty() && lifting > BalanceLatticeLimit) {
        TFlightAnalysis out;
        out.Problem = "The model has " + std::to_string(lifting) +
                      " lifting strips, more than the balance works out as you type; the flight analysis gives its "
                      "neutral point.";
        return out;
    }
    TFlightOptions o;
    o.Trim = false;
    return AnalyseFlight(model, o);
}

TStallColour StallColour(double margin)
{
    if (margin < 0)
        return {200, 30, 30};
    const double t = std::clamp(margin / 6.0, 0.0, 1.0);
    return t < 0.5 ? TStallColour{230, static_cast<int>(80 + 300 * t), 40}
                   : TStallColour{static_cast<int>(230 - 360 * (t - 0.5)), 220, 60};
}

int NearestRow(const TFlightAnalysis& a, double speed)
{
    int row = 0;
    for (int i = 1; i < static_cast<int>(a.Table.size()); ++i)
        if (std::abs(a.Table[i].Speed - speed) < std::abs(a.Table[row].Speed - speed))
            row = i;
    return row;
}
