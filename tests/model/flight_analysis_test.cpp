// The flight analysis against figures derived without it: lifting-line
// theory's closed forms, a published vortex-lattice example, and trim and
// glide worked out by hand for models built so that the hand can do it.
#include "flight/flight_analysis.h"
#include "flight_fixture.h"
#include "model_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace flighttest;

namespace {

constexpr double Pi = std::numbers::pi;

// Lifting-line theory's lift slope of an elliptic wing with thin sections
// (Prandtl; Anderson, Fundamentals of Aerodynamics, eq. 5.69 with a0 = 2π).
double EllipticLiftSlope(double aspectRatio) { return 2 * Pi * aspectRatio / (aspectRatio + 2); }

// An elliptic wing of span 2 m and the given aspect ratio, as one wing
// record of 80 strips centred on x = 0.
std::unique_ptr<TModelData> EllipticWing(double aspectRatio)
{
    auto m = EmptyModel();
    AddPolar(*m, LinearPolar());
    const double b = 2, s = b * b / aspectRatio;
    AddWing(*m, FlatWing({0, 0, 0}, b, 80, Elliptic(4 * s / (Pi * b))));
    return m;
}

TFlightOptions LinearOnly(int chordwise = 0)
{
    TFlightOptions o;
    o.Trim = false;
    o.ChordwisePanels = chordwise;
    return o;
}

}  // namespace

// ---------------------------------------------------------------- lattice

// Lifting-line theory holds for slender wings; the lattice, a lifting-surface
// method, lies a little below it and closes in as the aspect ratio grows
// (Jones's edge correction puts the gap near 0.5 % at A = 20). Elliptic
// loading gives the least induced drag, e = 1; the far-wake sum over 80
// strips comes within 2 % of it.
TEST(FlightLattice, EllipticWingFollowsLiftingLineTheory)
{
    for (const double aspectRatio : {20.0, 40.0}) {
        SCOPED_TRACE(aspectRatio);
        const TFlightAnalysis a = AnalyseFlight(*EllipticWing(aspectRatio), LinearOnly());
        ASSERT_EQ(a.Problem, "");
        EXPECT_NEAR(a.Linear.LiftSlope / EllipticLiftSlope(aspectRatio), 1, 0.01);
        EXPECT_NEAR(a.Linear.SpanEfficiency, 1, 0.02);
        EXPECT_NEAR(a.Linear.NeutralPointX, 0, 1e-9);  // every strip lifts at x = 0
    }
}

// Bertin & Cummings, Aerodynamics for Engineers (Example 7.2, "the vortex
// lattice method"): a wing of aspect ratio 5, taper ratio 1 and 45° sweep of
// its quarter-chord line, flat, with four horseshoe vortices on each half and
// one chordwise, gives C_Lα = 3.443 per radian (0.0601 per degree). The same
// lattice: span 1 m, streamwise chord 0.2 m, each half a wing record of four
// strips along its swept quarter-chord line.
TEST(FlightLattice, SweptWingMatchesThePublishedLattice)
{
    auto m = EmptyModel();
    AddPolar(*m, LinearPolar());
    const double s = std::sqrt(0.5);
    for (const int side : {-1, 1}) {
        Wing w = FlatWing({-0.25, side * 0.25, 0}, 0.5 / s, 4, Rectangular(0.2));
        w.YDirection = {-side * s, s, 0};
        for (int k = 0; k < 4; ++k)
            w.Elements[k].RelativeStart = k / 4.0;
        AddWing(*m, w);
    }
    const TFlightAnalysis a = AnalyseFlight(*m, LinearOnly(1));
    ASSERT_EQ(a.Problem, "");
    EXPECT_NEAR(a.Model.Reference.Area, 0.2, 1e-12);  // the planform, not the swept strips' length
    EXPECT_NEAR(a.Linear.LiftSlope, 3.443, 0.005);
    EXPECT_TRUE(a.Symmetric);
}

// A model given as two mirrored halves is one problem solved on its half; a
// copy made unsymmetric by a hair is solved whole. Both give one answer.
TEST(FlightLattice, TheHalfSolveAgreesWithTheWholeOne)
{
    auto m = EmptyModel();
    AddPolar(*m, LinearPolar());
    const double b = 2, s = 0.2;
    for (const int side : {-1, 1})
        AddWing(*m, HalfWing(side, 0, b / 2, 20, Elliptic(4 * s / (Pi * b))));
    const TFlightAnalysis half = AnalyseFlight(*m, LinearOnly(2));
    m->Wings[0].Position.y += 1e-5;
    const TFlightAnalysis whole = AnalyseFlight(*m, LinearOnly(2));
    ASSERT_EQ(half.Problem, "");
    EXPECT_TRUE(half.Symmetric);
    EXPECT_FALSE(whole.Symmetric);
    EXPECT_NEAR(half.Linear.LiftSlope, whole.Linear.LiftSlope, 1e-4 * half.Linear.LiftSlope);
    EXPECT_NEAR(half.Linear.SpanEfficiency, whole.Linear.SpanEfficiency, 1e-3);
}

// ---------------------------------------------------------------- neutral point

// Two surfaces far apart in one plane, the rear one inside the front one's
// wake. Far behind an elliptic wing the downwash is uniform across its span
// and twice its value at the wing: ε = 2 C_L / (πA), so dε/dα = k = 2a/(πA),
// with a = 2πA/(A + 2) the front wing's lift slope (lifting-line theory), so
// k = 4/(A + 2). The rear surface, elliptic too, lifts with its own slope a_t
// at α - ε. The neutral point, where the moment does not change with α, is
// the lift-weighted mean of the quarter-chord lines:
//     x_n = (a S x_w + a_t S_t (1 - k) x_t) / (a S + a_t S_t (1 - k)).
// With the front wing at x = 0, the rear one at x = -d and both of aspect
// ratio 40 (so a_t = a): x_n = -d S_t (1 - k) / (S + S_t (1 - k)).
//  - two equal wings: x_n = -d (1 - k)/(2 - k) = -d (A - 2)/(2A) = -0.475 d;
//  - a tail of a quarter of the wing's area: with 1 - k = 38/42,
//    x_n = -d 0.25 (38/42) / (1 + 0.25 (38/42)) = -0.184466 d.
// At d = 40 m (20 spans) the rear surface's pull on the front wing and the
// wake's rise behind it are below 0.1 % of the figures. Both surfaces have
// strips 2.5 cm wide, so the rear one's control points lie between the front
// one's trailing vortices, as the smooth wake of the theory has them.
TEST(FlightNeutralPoint, TandemWingsAndWingWithTailByHand)
{
    struct Case {
        const char* name;
        double tailSpan;
        double expected;  // x_n / d
    };
    const Case cases[] = {{"two equal wings", 2, -0.475}, {"wing and tail", 1, -0.184466}};
    const double d = 40, aspectRatio = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = EmptyModel();
        AddPolar(*m, LinearPolar());
        const double s = 2 * 2 / aspectRatio, st = c.tailSpan * c.tailSpan / aspectRatio;
        for (const int side : {-1, 1}) {
            AddWing(*m, HalfWing(side, 0, 1, 40, Elliptic(4 * s / (Pi * 2)), true));
            const int tailStrips = static_cast<int>(std::lround(40 * c.tailSpan / 2));
            AddWing(*m, HalfWing(side, -d, c.tailSpan / 2, tailStrips, Elliptic(4 * st / (Pi * c.tailSpan)), true));
        }
        const TFlightAnalysis a = AnalyseFlight(*m, LinearOnly(1));
        ASSERT_EQ(a.Problem, "");
        EXPECT_NEAR(a.Linear.NeutralPointX / d, c.expected, 0.005 * std::abs(c.expected));
    }
}

// The model check's balance takes the lattice's neutral point and keeps the
// classical estimate beside it under its own name.
TEST(FlightNeutralPoint, TheBalanceUsesTheLattice)
{
    auto m = EllipticWing(20);
    m->Mass = 1;
    m->CenterOfGravity = {0.02, 0, 0};
    const TBalance b = ComputeBalance(*m);
    const TFlightAnalysis a = AnalyseFlight(*m, LinearOnly());
    ASSERT_TRUE(b.NeutralPointX) << b.NoNeutralPoint;
    ASSERT_TRUE(b.ClassicalNeutralPointX);
    EXPECT_DOUBLE_EQ(*b.NeutralPointX, a.Linear.NeutralPointX);
    EXPECT_NEAR(*b.StaticMargin, 0.02 / b.MeanAerodynamicChord * 100, 1e-6);
}

// ---------------------------------------------------------------- trim and glide

// Thin-aerofoil theory for a plain flap whose hinge lies at cos θ = 2E - 1
// (Glauert; Anderson, Fundamentals of Aerodynamics, sec. 4.8 and problem
// 4.10): dα/dδ = 1 - (θ - sin θ)/π and dcm/dδ = -sin θ (1 - cos θ)/2.
//   E = 0.25: θ = 2π/3, 1 - (2.094395 - 0.866025)/π = 0.608998; -0.866025 * 1.5 / 2 = -0.649519
//   E = 0.5:  θ = π/2, 1 - (1.570796 - 1)/π = 0.818310; -1 * 1 / 2 = -0.5
//   E = 1:    θ = 0, the whole section turns: 1 and 0.
TEST(FlightTrim, FlapEffectivenessOfThinAerofoilTheory)
{
    const struct {
        double ratio, tau, moment;
    } rows[] = {{0.25, 0.608998, -0.649519}, {0.5, 0.818310, -0.5}, {1, 1, 0}, {0, 0, 0}};
    for (const auto& r : rows) {
        EXPECT_NEAR(FlapEffectiveness(r.ratio), r.tau, 1e-6) << r.ratio;
        EXPECT_NEAR(FlapMomentPerRadian(r.ratio), r.moment, 1e-6) << r.ratio;
    }
}

namespace {

// The wing and tail of the neutral-point test, slenderer still (A = 100, so
// that lifting-line theory's lift slope holds within 0.05 %), with incidence
// on the wing and an all-moving tail (its flap is its whole chord, so it
// turns by exactly its deflection) on channel 1, ±10°; polars without drag.
struct TTandem {
    static constexpr double D = 40, AspectRatio = 100, Incidence = 2, MaxDeflection = 10;
    static constexpr double S = 0.04, St = 0.01, Mass = 0.2;
    std::unique_ptr<TModelData> m = EmptyModel(Mass);

    explicit TTandem(double cgX)
    {
        AddPolar(*m, LinearPolar());
        for (const int side : {-1, 1}) {
            Wing w = HalfWing(side, 0, 1, 40, Elliptic(4 * S / (Pi * 2)), true);
            for (int k = 0; k < 40; ++k)
                w.Elements[k].AngleOfAttack = Incidence;
            AddWing(*m, w);
            Wing t = HalfWing(side, -D, 0.5, 20, Elliptic(4 * St / (Pi * 1)), true);
            for (int k = 0; k < 20; ++k) {
                t.Elements[k].FlapChord = t.Elements[k].Chord;
                t.Elements[k].MaxDeflection = MaxDeflection;
                t.Elements[k].Channel = 1;
            }
            AddWing(*m, t);
        }
        m->CenterOfGravity = {cgX, 0, 0};
    }
};

}  // namespace

// Trim by hand (lifting-line theory, as in the neutral-point test): with
// a = 2πA/(A + 2) for both surfaces, the front wing lifts C_L1 = a (α + i),
// the rear one C_L2 = a (α + δ - ε) with ε = 2 C_L1/(πA). Lift across the
// path carries the weight's share: q (S C_L1 + S_t C_L2) = W cos γ, and the
// moment about the centre of gravity at x_cg vanishes:
//     S C_L1 (0 - x_cg) + S_t C_L2 (-d - x_cg) = 0
// (the drag's moment arm is the angle of attack times the tiny drag: below
// 0.01 % here). So C_L1 = C (d + x_cg)/d with C = W cos γ/(q S), then
// α = C_L1/a - i, C_L2 = S C_L1 x_cg / (S_t (-d - x_cg)) and δ = C_L2/a - α + ε.
// γ from the induced drag of the pair (Munk: both wakes' energy, the rear
// wing's lift tilted by ε): C_D S = S C_L1²/(πA) + S_t (C_L2²/(πA) + ε C_L2).
// The speed at which the surface stands at 0° follows from δ = 0 in the same
// equations: α = ε - C_L2/a... solved below by the same steps, with C free.
TEST(FlightTrim, TandemTrimsAsWorkedOutByHand)
{
    const double cg = -0.8;
    TTandem model(cg);
    TFlightOptions o;
    o.Speeds = {9, 12, 15};
    const TFlightAnalysis a = AnalyseFlight(*model.m, o);
    ASSERT_EQ(a.Problem, "");
    ASSERT_EQ(a.PitchChannel, 1);
    const double A = TTandem::AspectRatio, slope = EllipticLiftSlope(A), d = TTandem::D;
    const double W = TTandem::Mass * 9.81;
    for (const TTrimPoint& p : a.Table) {
        SCOPED_TRACE(p.Speed);
        ASSERT_TRUE(p.Trimmed) << p.NoTrim;
        const double q = 0.5 * 1.225 * p.Speed * p.Speed;
        double gamma = 0, alpha = 0, delta = 0;
        for (int step = 0; step < 20; ++step) {  // γ is tiny: a few passes settle it
            const double c = W * std::cos(gamma) / (q * TTandem::S);
            const double cl1 = c * (d + cg) / d;
            alpha = cl1 / slope - TTandem::Incidence * Pi / 180;
            const double eps = 2 * cl1 / (Pi * A);
            const double cl2 = TTandem::S * cl1 * cg / (TTandem::St * (-d - cg));
            delta = cl2 / slope - alpha + eps;
            const double cd = cl1 * cl1 / (Pi * A) + TTandem::St / TTandem::S * (cl2 * cl2 / (Pi * A) + eps * cl2);
            gamma = std::atan2(cd, (cl1 * TTandem::S + cl2 * TTandem::St) / TTandem::S);
        }
        EXPECT_NEAR(p.Alpha, alpha * 180 / Pi, 0.005 * std::abs(alpha * 180 / Pi));
        EXPECT_NEAR(p.Deflection, delta * 180 / Pi, 0.005 * std::abs(delta * 180 / Pi));
        EXPECT_NEAR(p.Control, p.Deflection / TTandem::MaxDeflection, 1e-12);
    }
    // The speed at which the trim needs no deflection: δ = 0 gives
    // C_L2 = a (α - ε) with α = C_L1/a - i and ε = 2 C_L1/(πA), so
    // C_L2 = C_L1 (1 - 2a/(πA)) - a i; the moment ties C_L2 = r C_L1 with
    // r = S x_cg / (S_t (-d - x_cg)): C_L1 = a i / (1 - 2a/(πA) - r), and the
    // speed from q S (C_L1 + (S_t/S) C_L2) = W (cos γ ≈ 1 - 2e-6 here).
    const double r = TTandem::S * cg / (TTandem::St * (-d - cg));
    const double cl1 = slope * TTandem::Incidence * Pi / 180 / (1 - 2 * slope / (Pi * A) - r);
    const double lift = cl1 * (1 + TTandem::St / TTandem::S * r);
    const double zeroSpeed = std::sqrt(2 * W / (1.225 * TTandem::S * lift));
    TFlightOptions at;
    at.Speeds = {zeroSpeed * 0.98, zeroSpeed * 1.02};
    const TFlightAnalysis z = AnalyseFlight(*model.m, at);
    ASSERT_EQ(z.Table.size(), 2u);
    const double d0 = z.Table[0].Deflection, d1 = z.Table[1].Deflection;
    ASSERT_LT(d0 * d1, 0) << "the deflection changes sign between the two speeds";
    const double found = at.Speeds[0] + (at.Speeds[1] - at.Speeds[0]) * d0 / (d0 - d1);
    EXPECT_NEAR(found, zeroSpeed, 0.005 * zeroSpeed);
}

// A flying wing balanced on its quarter-chord line needs no trim, and its
// glide follows the parabolic drag polar C_D = C_D0 + C_L²/(π e A) with
// e = 1 (elliptic) by hand: best glide ratio E* = ½ sqrt(πA/C_D0) at
// C_L* = sqrt(π A C_D0); least sink at C_L = sqrt(3 π A C_D0), where
// C_D = 4 C_D0, with sink = sqrt(2W/(ρS)) C_D / C_L^(3/2) and speed
// sqrt(2W/(ρ S C_L)) (cos γ > 0.9998 here, so it is left out).
// A = 40, C_D0 = 0.01: E* = ½ sqrt(4π/0.01 ... ) computed below.
TEST(FlightGlide, ParabolicPolarByHand)
{
    auto m = EmptyModel(0.5);
    const double cd0 = 0.01, A = 40, span = 2, s = span * span / A;
    AddPolar(*m, LinearPolar(2 * Pi, cd0, 28));
    for (const int side : {-1, 1})
        AddWing(*m, HalfWing(side, 0, span / 2, 80, Elliptic(4 * s / (Pi * span))));
    const TFlightAnalysis a = AnalyseFlight(*m);
    ASSERT_EQ(a.Problem, "");
    ASSERT_EQ(a.TrimProblem, "");
    EXPECT_EQ(a.PitchChannel, 0);
    const double wingLoading = 0.5 * 9.81 / s;
    const double bestRatio = 0.5 * std::sqrt(Pi * A / cd0);
    const double bestSpeed = std::sqrt(2 * wingLoading / (1.225 * std::sqrt(Pi * A * cd0)));
    const double sinkLift = std::sqrt(3 * Pi * A * cd0);
    const double minSink = std::sqrt(2 * wingLoading / 1.225) * 4 * cd0 / std::pow(sinkLift, 1.5);
    const double sinkSpeed = std::sqrt(2 * wingLoading / (1.225 * sinkLift));
    ASSERT_TRUE(a.BestGlideRatio && a.MinSink);
    EXPECT_NEAR(*a.BestGlideRatio, bestRatio, 0.01 * bestRatio);
    EXPECT_NEAR(*a.BestGlideSpeed, bestSpeed, 0.01 * bestSpeed);
    EXPECT_NEAR(*a.MinSink, minSink, 0.01 * minSink);
    EXPECT_NEAR(*a.MinSinkSpeed, sinkSpeed, 0.01 * sinkSpeed);
    ASSERT_TRUE(a.StallSpeed);
    EXPECT_LT(*a.StallSpeed, sinkSpeed);
    EXPECT_FALSE(a.FirstToStall.empty());
}

// ---------------------------------------------------------------- errors

TEST(FlightErrors, ModelsThatCannotBeAnalysedSaySoInWords)
{
    auto empty = EmptyModel();
    EXPECT_EQ(AnalyseFlight(*empty).Problem, "The model has no wing.");

    auto finOnly = EmptyModel();
    AddPolar(*finOnly, LinearPolar());
    Wing fin = FlatWing({-1, 0, -0.1}, 0.3, 4, Rectangular(0.15));
    fin.YDirection = {0, 0, -1};
    AddWing(*finOnly, fin);
    EXPECT_EQ(AnalyseFlight(*finOnly).Problem, "No wing lies flat enough to carry the model.");

    auto flat = EllipticWing(20);
    Polar& p = flat->Polars[0];
    p.Ca[1] = p.Ca[2] = 0.3;  // the same lift at every angle: no slope
    EXPECT_EQ(AnalyseFlight(*flat).Problem, "Polar 1 of wing 1 gives no lift slope around 0\u00B0.");

    auto noPolar = EllipticWing(20);
    noPolar->Wings[0].PolarNumber = 3;
    EXPECT_EQ(AnalyseFlight(*noPolar).Problem, "Wing 1 uses polar 3, which does not exist.");
}

// A centre of gravity far behind the tandem's neutral point asks more of the
// rear surface than its ±10° give: every speed says so, and the whole table
// in one sentence. An iteration cut short says that it did not settle.
TEST(FlightErrors, ACentreOfGravityThatCannotTrimIsMarked)
{
    TTandem model(-25);
    TFlightOptions o;
    o.Speeds = {8, 10, 12};
    const TFlightAnalysis a = AnalyseFlight(*model.m, o);
    ASSERT_EQ(a.Problem, "");
    for (const TTrimPoint& p : a.Table) {
        EXPECT_FALSE(p.Trimmed);
        EXPECT_EQ(p.NoTrim.rfind("needs ", 0), 0u) << p.NoTrim;
        EXPECT_NE(p.NoTrim.find("of channel 1's deflection"), std::string::npos) << p.NoTrim;
    }
    EXPECT_EQ(a.TrimProblem.rfind("The model trims at none of these speeds: needs ", 0), 0u) << a.TrimProblem;

    TTandem cut(-0.8);
    o.MaxIterations = 2;
    const TFlightAnalysis b = AnalyseFlight(*cut.m, o);
    ASSERT_FALSE(b.Table.empty());
    EXPECT_FALSE(b.Table[0].Trimmed);
    EXPECT_EQ(b.Table[0].NoTrim, "no trimmed glide found in 2 steps");
}
