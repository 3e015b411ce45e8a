#include "vortex_lattice.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double InvFourPi = 1 / (4 * std::numbers::pi);
constexpr double InvTwoPi = 1 / (2 * std::numbers::pi);

// Points closer than this to a vortex line (relative to the scale of the
// distances involved) get no velocity from it: on the line itself the
// velocity is undefined, and the lattice never needs it there.
constexpr double CoreShare = 1e-10;

// Relative distance below which two points are one for the mirror test; the
// file keeps five significant digits, so a mirrored half matches far better.
constexpr double MirrorTolerance = 1e-7;

struct TVec {
    double x, y, z;
};
inline TVec Sub(const Vector3d& a, const Vector3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double Dot(const TVec& a, const TVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline TVec Cross(const TVec& a, const TVec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Velocity at r1 = p - a, r2 = p - b from the bound segment a -> b.
inline TVec Segment(const TVec& r1, const TVec& r2)
{
    const TVec c = Cross(r1, r2);
    const double cc = Dot(c, c);
    const double l1 = std::sqrt(Dot(r1, r1));
    const double l2 = std::sqrt(Dot(r2, r2));
    const TVec r0{r1.x - r2.x, r1.y - r2.y, r1.z - r2.z};  // b - a
    if (cc <= CoreShare * CoreShare * Dot(r0, r0) * Dot(r0, r0) || l1 == 0 || l2 == 0)
        return {0, 0, 0};
    const double k = InvFourPi * (Dot(r0, r1) / l1 - Dot(r0, r2) / l2) / cc;
    return {c.x * k, c.y * k, c.z * k};
}

// Velocity at r = p - q from a vortex that starts at q and runs to infinity
// along -x: (e x r) / h² (1 + e·r/|r|) / 4π with e = (-1, 0, 0).
inline TVec LegBack(const TVec& r)
{
    const double h2 = r.y * r.y + r.z * r.z;
    const double l = std::sqrt(h2 + r.x * r.x);
    if (h2 <= CoreShare * CoreShare * l * l || l == 0)
        return {0, 0, 0};
    const double k = InvFourPi * (1 - r.x / l) / h2;
    // e x r with e = (-1, 0, 0) is (0, r.z, -r.y).
    return {0, r.z * k, -r.y * k};
}

inline TVec Horseshoe(const Vector3d& a, const Vector3d& b, const Vector3d& p)
{
    const TVec r1 = Sub(p, a);
    const TVec r2 = Sub(p, b);
    const TVec s = Segment(r1, r2);
    const TVec la = LegBack(r1);
    const TVec lb = LegBack(r2);
    // The leg at a comes in from behind: the leg running back, reversed.
    return {s.x + lb.x - la.x, s.y + lb.y - la.y, s.z + lb.z - la.z};
}

Vector3d Mirrored(const Vector3d& v) { return {v.x, -v.y, v.z}; }

// Control points and normals as separate arrays, for the vectorised setup.
struct TControlPoints {
    std::vector<double> X, Y, Z, NX, NY, NZ;
};

bool Near(const Vector3d& a, const Vector3d& b, double scale)
{
    return std::abs(a.x - b.x) <= scale && std::abs(a.y - b.y) <= scale && std::abs(a.z - b.z) <= scale;
}

// The mirror partner of each strip (itself for a strip across the mirror
// plane), or an empty list when some strip has none.
std::vector<int> MirrorPartners(const std::vector<TFlightStrip>& strips)
{
    double scale = 0;
    for (const TFlightStrip& s : strips)
        scale = std::max({scale, std::abs(s.Start.x), std::abs(s.Start.y), std::abs(s.Start.z), std::abs(s.End.x),
                          std::abs(s.End.y), std::abs(s.End.z), s.Chord});
    const double tol = MirrorTolerance * std::max(scale, 1e-3);
    // Strips sorted by the y of their middle find their partner by the
    // mirrored middle in logarithmic time.
    std::vector<int> order(strips.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    auto midY = [&](int i) { return (strips[i].Start.y + strips[i].End.y) / 2; };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return midY(a) < midY(b); });
    std::vector<int> partner(strips.size(), -1);
    for (std::size_t i = 0; i < strips.size(); ++i) {
        if (partner[i] != -1)
            continue;
        const TFlightStrip& s = strips[i];
        const double want = -midY(static_cast<int>(i));
        auto it = std::lower_bound(order.begin(), order.end(), want - tol,
                                   [&](int k, double v) { return midY(k) < v; });
        for (; it != order.end() && midY(*it) <= want + tol; ++it) {
            const TFlightStrip& o = strips[*it];
            // The partner's strip runs the other way: its start is our mirrored end.
            if (partner[*it] == -1 && Near(Mirrored(s.Start), o.End, tol) && Near(Mirrored(s.End), o.Start, tol) &&
                std::abs(s.Chord - o.Chord) <= tol && Near(Mirrored(s.ChordDirection), o.ChordDirection, 1e-9) &&
                Near(Mirrored(s.Up), o.Up, 1e-9)) {
                partner[i] = *it;
                partner[*it] = static_cast<int>(i);
                break;
            }
        }
        if (partner[i] == -1)
            return {};
    }
    return partner;
}

// Adds the drag per unit density and speed, -1/2 Γ (w x l)·x, that the two
// trailing legs of a strip with unit circulation (infinite vortices along x
// far behind, at a and b) give each strip whose wake middle and span are in
// my, mz, ly, lz: the leg at b runs back, the one at a comes in.
void AddTrefftzColumn(const Vector3d& a, const Vector3d& b, const std::vector<double>& my,
                      const std::vector<double>& mz, const std::vector<double>& ly, const std::vector<double>& lz,
                      double* out)
{
    const int count = static_cast<int>(my.size());
    for (int c = 0; c < count; ++c) {
        const double ay = my[c] - a.y, az = mz[c] - a.z;
        const double by = my[c] - b.y, bz = mz[c] - b.z;
        const double ha = ay * ay + az * az, hb = by * by + bz * bz;
        const double ka = ha > 1e-24 ? InvTwoPi / ha : 0.0;
        const double kb = hb > 1e-24 ? InvTwoPi / hb : 0.0;
        // (x x r) / (2π h²) for a vortex along +x is (0, -r.z, r.y) / (2π h²).
        const double wy = -az * ka + bz * kb;
        const double wz = ay * ka - by * kb;
        out[c] += -0.5 * (wy * lz[c] - wz * ly[c]);
    }
}

}  // namespace

Vector3d HorseshoeVelocity(const Vector3d& a, const Vector3d& b, const Vector3d& p)
{
    const TVec v = Horseshoe(a, b, p);
    return {v.x, v.y, v.z};
}

struct TVortexLattice::TImpl {
    int Strips = 0;
    int Chordwise = 1;
    bool Complete = false;
    std::vector<TLatticePanel> Panels;
    // Unknowns: one per class of strips (a mirror pair, a strip across the
    // plane, or each strip when the lattice is not symmetric), times the
    // chordwise panels.
    std::vector<int> ClassRep;      // strip standing for the class
    std::vector<int> ClassPartner;  // its mirror partner; -1 for none or itself
    std::vector<int> PairClasses;   // classes with a partner: the antisymmetric unknowns
    bool Mirrored = false;
    // Factorised in place: a full-capacity matrix is 32 MB, not worth a copy.
    Eigen::MatrixXd SymmetricMatrix;
    std::unique_ptr<Eigen::PartialPivLU<Eigen::Ref<Eigen::MatrixXd>>> Symmetric;
    mutable std::unique_ptr<Eigen::PartialPivLU<Eigen::MatrixXd>> Antisymmetric;
    Eigen::MatrixXd Trefftz;  // downwash far behind at each class's rep strip from each class's circulation
    std::vector<Vector3d> TrefftzA, TrefftzB;  // each strip's trailing legs

    int Panel(int strip, int i) const { return strip * Chordwise + i; }
    // The influence matrix on the classes: the partner's horseshoe adds
    // (symmetric load) or takes away (antisymmetric load).
    Eigen::MatrixXd ClassMatrix(const std::vector<int>& classes, double sign, const TProgress& progress,
                                double from, double to, bool& stopped) const;
    Vector3d TrefftzDownwash(const Vector3d& p, int strip) const;
};

TVortexLattice::TVortexLattice(const std::vector<TFlightStrip>& strips, int chordwise, const TProgress& progress)
    : FImpl(std::make_unique<TImpl>())
{
    TImpl& m = *FImpl;
    m.Strips = static_cast<int>(strips.size());
    m.Chordwise = std::max(1, chordwise);
    const int n = m.Chordwise;
    for (int j = 0; j < m.Strips; ++j) {
        const TFlightStrip& s = strips[j];
        auto at = [&](const Vector3d& q, double xi) {
            const double t = (0.25 - xi) * s.Chord;
            return Vector3d{q.x + s.ChordDirection.x * t, q.y + s.ChordDirection.y * t,
                            q.z + s.ChordDirection.z * t};
        };
        const Vector3d mid = s.QuarterChordMiddle();
        for (int i = 0; i < n; ++i) {
            const double bound = (i + 0.25) / n;
            const double control = (i + 0.75) / n;
            m.Panels.push_back({j, at(s.Start, bound), at(s.End, bound), at(mid, control), s.Up});
        }
        // The wake leaves at the trailing edge's ends and runs straight back.
        m.TrefftzA.push_back(at(s.Start, 1.0));
        m.TrefftzB.push_back(at(s.End, 1.0));
    }

    const std::vector<int> partner = MirrorPartners(strips);
    m.Mirrored = !partner.empty();
    for (int j = 0; j < m.Strips; ++j) {
        if (!partner.empty() && partner[j] < j)
            continue;  // its partner stands for both
        m.ClassRep.push_back(j);
        m.ClassPartner.push_back(partner.empty() || partner[j] == j ? -1 : partner[j]);
        if (m.ClassPartner.back() >= 0)
            m.PairClasses.push_back(static_cast<int>(m.ClassRep.size()) - 1);
    }
    std::vector<int> all(m.ClassRep.size());
    for (std::size_t c = 0; c < all.size(); ++c)
        all[c] = static_cast<int>(c);

    bool stopped = false;
    m.SymmetricMatrix = m.ClassMatrix(all, 1, progress, 0, 0.3, stopped);
    if (stopped)
        return;
    m.Symmetric = std::make_unique<Eigen::PartialPivLU<Eigen::Ref<Eigen::MatrixXd>>>(m.SymmetricMatrix);
    if (progress && !progress(0.9))
        return;
    // Drag far behind, at each class's rep strip, from each class: a loop
    // over the rows for each column, as the influence matrix is filled.
    const int classes = static_cast<int>(m.ClassRep.size());
    std::vector<double> my(classes), mz(classes), ly(classes), lz(classes);
    for (int c = 0; c < classes; ++c) {
        const int r = m.ClassRep[c];
        my[c] = (m.TrefftzA[r].y + m.TrefftzB[r].y) / 2;
        mz[c] = (m.TrefftzA[r].z + m.TrefftzB[r].z) / 2;
        ly[c] = m.TrefftzB[r].y - m.TrefftzA[r].y;
        lz[c] = m.TrefftzB[r].z - m.TrefftzA[r].z;
    }
    m.Trefftz = Eigen::MatrixXd::Zero(classes, classes);
    for (int q = 0; q < classes; ++q) {
        double* out = m.Trefftz.data() + static_cast<std::ptrdiff_t>(q) * classes;
        AddTrefftzColumn(m.TrefftzA[m.ClassRep[q]], m.TrefftzB[m.ClassRep[q]], my, mz, ly, lz, out);
        if (m.ClassPartner[q] >= 0)
            AddTrefftzColumn(m.TrefftzA[m.ClassPartner[q]], m.TrefftzB[m.ClassPartner[q]], my, mz, ly, lz, out);
    }
    m.Complete = !progress || progress(1.0);
}

TVortexLattice::~TVortexLattice() = default;

namespace {

// Adds (or, with Assign, writes) weight times the normal velocity that a unit horseshoe from a to b
// (legs back along -x) induces at each of count control points, given as
// separate coordinate and normal arrays: a loop without branches that the
// compiler turns into vector instructions, for the influence matrix is the
// lattice's whole setup.
template <bool Assign>
void AddHorseshoeColumn(const Vector3d& a, const Vector3d& b, double weight, const TControlPoints& cp, int count,
                        double* out)
{
    const double r0x = b.x - a.x, r0y = b.y - a.y, r0z = b.z - a.z;
    const double r0r0 = r0x * r0x + r0y * r0y + r0z * r0z;
    const double segmentCore = CoreShare * CoreShare * r0r0 * r0r0;
    const double w = weight * InvFourPi;
    const double* __restrict px = cp.X.data();
    const double* __restrict py = cp.Y.data();
    const double* __restrict pz = cp.Z.data();
    const double* __restrict nx = cp.NX.data();
    const double* __restrict ny = cp.NY.data();
    const double* __restrict nz = cp.NZ.data();
    double* __restrict o = out;
    const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    for (int i = 0; i < count; ++i) {
        const double r1x = px[i] - ax, r1y = py[i] - ay, r1z = pz[i] - az;
        const double r2x = px[i] - bx, r2y = py[i] - by, r2z = pz[i] - bz;
        // Tiny terms keep every division finite, and a factor 0 or 1 (not a
        // branch, which would stop the vectorising) drops what lies on a
        // line. The five divisions are two: one for both lengths, one for
        // the three denominators, divisions being the loop's dearest step.
        const double l1 = std::sqrt(r1x * r1x + r1y * r1y + r1z * r1z) + 1e-300;
        const double l2 = std::sqrt(r2x * r2x + r2y * r2y + r2z * r2z) + 1e-300;
        const double inv12 = 1 / (l1 * l2);
        const double i1 = l2 * inv12, i2 = l1 * inv12;
        // Bound segment a -> b.
        const double cx = r1y * r2z - r1z * r2y, cy = r1z * r2x - r1x * r2z, cz = r1x * r2y - r1y * r2x;
        const double cc = cx * cx + cy * cy + cz * cz;
        const double along = (r0x * r1x + r0y * r1y + r0z * r1z) * i1 - (r0x * r2x + r0y * r2y + r0z * r2z) * i2;
        // Legs: from b back to infinity, and from infinity into a.
        const double h2 = r2y * r2y + r2z * r2z, core2 = CoreShare * CoreShare * l2 * l2;
        const double h1 = r1y * r1y + r1z * r1z, core1 = CoreShare * CoreShare * l1 * l1;
        const double ds = cc + segmentCore + 1e-300, db = h2 + core2 + 1e-300, da = h1 + core1 + 1e-300;
        const double inv = 1 / (ds * db * da);
        const double ks = (cc > segmentCore ? 1.0 : 0.0) * along * db * da * inv;
        const double kb = (h2 > core2 ? 1.0 : 0.0) * (1 - r2x * i2) * ds * da * inv;
        const double ka = (h1 > core1 ? 1.0 : 0.0) * (1 - r1x * i1) * ds * db * inv;
        double vx = cx * ks, vy = cy * ks, vz = cz * ks;
        vy += r2z * kb - r1z * ka;
        vz += -r2y * kb + r1y * ka;
        const double v = w * (vx * nx[i] + vy * ny[i] + vz * nz[i]);
        o[i] = Assign ? v : o[i] + v;
    }
}

}  // namespace

Eigen::MatrixXd TVortexLattice::TImpl::ClassMatrix(const std::vector<int>& classes, double sign,
                                                   const TProgress& progress, double from, double to,
                                                   bool& stopped) const
{
    const int n = Chordwise;
    const int size = static_cast<int>(classes.size()) * n;
    // The rows' control points, in row order.
    TControlPoints cp;
    for (int row = 0; row < static_cast<int>(classes.size()); ++row)
        for (int ri = 0; ri < n; ++ri) {
            const TLatticePanel& t = Panels[Panel(ClassRep[classes[row]], ri)];
            cp.X.push_back(t.ControlPoint.x);
            cp.Y.push_back(t.ControlPoint.y);
            cp.Z.push_back(t.ControlPoint.z);
            cp.NX.push_back(t.Normal.x);
            cp.NY.push_back(t.Normal.y);
            cp.NZ.push_back(t.Normal.z);
        }
    Eigen::MatrixXd a(size, size);
    for (int col = 0; col < static_cast<int>(classes.size()); ++col) {
        const int c = classes[col];
        for (int ci = 0; ci < n; ++ci) {
            double* out = a.data() + static_cast<std::ptrdiff_t>(col * n + ci) * size;
            const TLatticePanel& source = Panels[Panel(ClassRep[c], ci)];
            AddHorseshoeColumn<true>(source.A, source.B, 1, cp, size, out);
            if (ClassPartner[c] >= 0) {
                const TLatticePanel& mirror = Panels[Panel(ClassPartner[c], ci)];
                AddHorseshoeColumn<false>(mirror.A, mirror.B, sign, cp, size, out);
            }
        }
        if (progress && col % 64 == 63 &&
            !progress(from + (to - from) * (col + 1) / static_cast<double>(classes.size()))) {
            stopped = true;
            break;
        }
    }
    return a;
}

// Velocity in the plane far behind from the two trailing legs of strip k
// (unit circulation): infinite straight vortices along -x at its ends.
Vector3d TVortexLattice::TImpl::TrefftzDownwash(const Vector3d& p, int k) const
{
    auto leg = [&](const Vector3d& q) {
        const double ry = p.y - q.y;
        const double rz = p.z - q.z;
        const double h2 = ry * ry + rz * rz;
        if (h2 < 1e-24)
            return Vector3d{0, 0, 0};
        // (x x r) / (2π h²) for a vortex along +x.
        return Vector3d{0, -rz * InvTwoPi / h2, ry * InvTwoPi / h2};
    };
    const Vector3d a = leg(TrefftzA[k]);
    const Vector3d b = leg(TrefftzB[k]);
    // The leg at B runs back (along -x), the one at A comes in (along +x).
    return {0, a.y - b.y, a.z - b.z};
}

bool TVortexLattice::Complete() const { return FImpl->Complete; }
int TVortexLattice::StripCount() const { return FImpl->Strips; }
int TVortexLattice::Chordwise() const { return FImpl->Chordwise; }
bool TVortexLattice::Symmetric() const { return FImpl->Mirrored; }
int TVortexLattice::Unknowns() const { return static_cast<int>(FImpl->ClassRep.size()) * FImpl->Chordwise; }
const std::vector<TLatticePanel>& TVortexLattice::Panels() const { return FImpl->Panels; }

std::vector<double> TVortexLattice::SolvePanels(const std::vector<double>& theta) const
{
    const TImpl& m = *FImpl;
    const int n = m.Chordwise;
    const int classes = static_cast<int>(m.ClassRep.size());
    // Flow through the plate at angle θ must be cancelled: the right-hand side is -θ.
    Eigen::VectorXd sym(classes * n);
    Eigen::VectorXd anti(static_cast<int>(m.PairClasses.size()) * n);
    double antiSize = 0;
    double size = 0;
    for (int c = 0; c < classes; ++c) {
        const double t = theta[m.ClassRep[c]];
        const double o = m.ClassPartner[c] >= 0 ? theta[m.ClassPartner[c]] : t;
        for (int i = 0; i < n; ++i)
            sym(c * n + i) = -(t + o) / 2;
        size = std::max(size, std::abs(t));
    }
    for (std::size_t k = 0; k < m.PairClasses.size(); ++k) {
        const int c = m.PairClasses[k];
        const double d = -(theta[m.ClassRep[c]] - theta[m.ClassPartner[c]]) / 2;
        for (int i = 0; i < n; ++i)
            anti(static_cast<int>(k) * n + i) = d;
        antiSize = std::max(antiSize, std::abs(d));
    }
    const Eigen::VectorXd s = m.Symmetric->solve(sym);
    std::vector<double> gamma(m.Panels.size(), 0.0);
    for (int c = 0; c < classes; ++c)
        for (int i = 0; i < n; ++i) {
            gamma[m.Panel(m.ClassRep[c], i)] = s(c * n + i);
            if (m.ClassPartner[c] >= 0)
                gamma[m.Panel(m.ClassPartner[c], i)] = s(c * n + i);
        }
    if (antiSize > 1e-14 * std::max(size, 1e-300) && !m.PairClasses.empty()) {
        if (!m.Antisymmetric) {
            bool stopped = false;
            m.Antisymmetric = std::make_unique<Eigen::PartialPivLU<Eigen::MatrixXd>>(
                m.ClassMatrix(m.PairClasses, -1, {}, 0, 0, stopped));
        }
        const Eigen::VectorXd a = m.Antisymmetric->solve(anti);
        for (std::size_t k = 0; k < m.PairClasses.size(); ++k) {
            const int c = m.PairClasses[k];
            for (int i = 0; i < n; ++i) {
                gamma[m.Panel(m.ClassRep[c], i)] += a(static_cast<int>(k) * n + i);
                gamma[m.Panel(m.ClassPartner[c], i)] -= a(static_cast<int>(k) * n + i);
            }
        }
    }
    return gamma;
}

std::vector<double> TVortexLattice::StripCirculation(const std::vector<double>& panelGamma) const
{
    std::vector<double> g(FImpl->Strips, 0.0);
    for (std::size_t k = 0; k < panelGamma.size(); ++k)
        g[FImpl->Panels[k].Strip] += panelGamma[k];
    return g;
}

std::vector<double> TVortexLattice::InducedDrag(const std::vector<double>& stripGamma) const
{
    const TImpl& m = *FImpl;
    const int classes = static_cast<int>(m.ClassRep.size());
    std::vector<double> drag(m.Strips, 0.0);
    bool symmetricLoad = true;
    for (int c = 0; c < classes; ++c)
        if (m.ClassPartner[c] >= 0 &&
            std::abs(stripGamma[m.ClassRep[c]] - stripGamma[m.ClassPartner[c]]) >
                1e-12 * (std::abs(stripGamma[m.ClassRep[c]]) + 1e-300))
            symmetricLoad = false;
    if (symmetricLoad) {
        Eigen::VectorXd g(classes);
        for (int c = 0; c < classes; ++c)
            g(c) = stripGamma[m.ClassRep[c]];
        const Eigen::VectorXd perUnit = m.Trefftz * g;
        for (int c = 0; c < classes; ++c) {
            drag[m.ClassRep[c]] = stripGamma[m.ClassRep[c]] * perUnit(c);
            if (m.ClassPartner[c] >= 0)
                drag[m.ClassPartner[c]] = drag[m.ClassRep[c]];
        }
        return drag;
    }
    // An unsymmetric load on a symmetric lattice: the plain sum, strip by strip.
    for (int j = 0; j < m.Strips; ++j) {
        const Vector3d mid{0, (m.TrefftzA[j].y + m.TrefftzB[j].y) / 2, (m.TrefftzA[j].z + m.TrefftzB[j].z) / 2};
        const double ly = m.TrefftzB[j].y - m.TrefftzA[j].y;
        const double lz = m.TrefftzB[j].z - m.TrefftzA[j].z;
        double wy = 0, wz = 0;
        for (int k = 0; k < m.Strips; ++k) {
            const Vector3d w = m.TrefftzDownwash(mid, k);
            wy += w.y * stripGamma[k];
            wz += w.z * stripGamma[k];
        }
        drag[j] = -0.5 * stripGamma[j] * (wy * lz - wz * ly);
    }
    return drag;
}
