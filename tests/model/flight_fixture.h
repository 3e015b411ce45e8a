// Parameter sets built in code for the flight analysis tests: wings whose
// planform and polars make the expected figures follow by hand.
#pragma once

#include "model_data.h"

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

namespace flighttest {

// A thin-aerofoil section: ca = a0·α (α in radians) without stall between
// ±30°, a constant cw and no moment about the quarter chord.
inline Polar LinearPolar(double a0 = 2 * std::numbers::pi, double cw = 0, double stall = 25)
{
    Polar p;
    const double alpha[] = {-180, -30, 30, 180};
    p.RowCount = 4;
    for (int r = 0; r < 4; ++r) {
        p.Alpha[r] = alpha[r];
        const double a = std::abs(alpha[r]) == 30 ? alpha[r] * std::numbers::pi / 180 : 0;
        p.Ca[r] = a0 * a;
        p.Cw[r] = cw;
        p.Cm[r] = 0;
    }
    p.UpperStall = stall;
    p.LowerStall = -stall;
    return p;
}

// A flat wing along y, its quarter-chord line through position, cut into
// strips at cosine-spaced stations (finer at the tips, where the load
// changes fastest); each strip gets the mean of chord(eta) over it, eta
// running from -1 at the left tip to 1 at the right.
inline Wing FlatWing(const Vector3d& position, double span, int strips, const std::function<double(double, double)>& meanChord,
                     int polar = 1)
{
    Wing w;
    SetInsertDefaults(w);
    w.Position = position;
    w.XDirection = {1, 0, 0};
    w.YDirection = {0, 1, 0};
    w.Span = span;
    w.AutoElements = false;
    w.ElementCount = strips;
    w.PolarNumber = polar;
    for (int k = 0; k < strips; ++k) {
        WingElement& e = w.Elements[k];
        const double r0 = (1 - std::cos(std::numbers::pi * k / strips)) / 2;
        const double r1 = (1 - std::cos(std::numbers::pi * (k + 1) / strips)) / 2;
        e = WingElement{};
        e.RelativeStart = r0;
        e.Chord = meanChord(2 * r0 - 1, 2 * r1 - 1);
        e.ChordDirection = {1, 0, 0};
    }
    return w;
}

// One half of a flat wing along y: side 1 the right half from the root at
// y = 0 to the tip, side -1 the left half from its tip to the root, as the
// wing dialog's Mirror leaves it (ey still pointing right). Stations are
// closer toward the tip, or evenly spaced (so that a surface behind can lie
// between the trailing vortices of one in front); eta is |y| over the half span.
inline Wing HalfWing(int side, double x, double halfSpan, int strips, const std::function<double(double, double)>& meanChord,
                     bool even = false)
{
    Wing w = FlatWing({x, side * halfSpan / 2, 0}, halfSpan, strips, meanChord);
    for (int k = 0; k < strips; ++k) {
        const double t0 = even ? double(k) / strips : std::sin(std::numbers::pi / 2 * k / strips);
        const double t1 = even ? double(k + 1) / strips : std::sin(std::numbers::pi / 2 * (k + 1) / strips);
        // Right half: root to tip; the left half is its mirror image.
        const int slot = side > 0 ? k : strips - 1 - k;
        w.Elements[slot].RelativeStart = side > 0 ? t0 : 1 - t1;
        w.Elements[slot].Chord = meanChord(t0, t1);
    }
    return w;
}

// Mean chord of an elliptic planform of root chord c0 between eta0 and eta1:
// the integral of sqrt(1 - eta²) is (eta sqrt(1 - eta²) + asin eta) / 2.
inline std::function<double(double, double)> Elliptic(double c0)
{
    return [c0](double a, double b) {
        auto f = [](double e) { return (e * std::sqrt(std::max(0.0, 1 - e * e)) + std::asin(e)) / 2; };
        return c0 * (f(b) - f(a)) / (b - a);
    };
}

inline std::function<double(double, double)> Rectangular(double c)
{
    return [c](double, double) { return c; };
}

inline std::unique_ptr<TModelData> EmptyModel(double mass = 1)
{
    auto m = std::make_unique<TModelData>();
    SetProgramStartDefaults(*m);
    SetNewOpenDefaults(*m);
    m->Mass = mass;
    return m;
}

inline void AddWing(TModelData& m, const Wing& w) { m.Wings[m.WingCount++] = w; }
inline void AddPolar(TModelData& m, const Polar& p) { m.Polars[m.PolarCount++] = p; }

}  // namespace flighttest
