#include "inertia/mass_properties.h"

#include "par_writer.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

Vector3d operator+(const Vector3d& a, const Vector3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3d operator-(const Vector3d& a, const Vector3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3d operator*(double k, const Vector3d& v) { return {k * v.x, k * v.y, k * v.z}; }
double Dot(const Vector3d& a, const Vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vector3d Cross(const Vector3d& a, const Vector3d& b)
{
    Vector3d r;
    CrossProduct(a, b, r);
    return r;
}

std::array<double, 3> Components(const Vector3d& v) { return {v.x, v.y, v.z}; }

// The mass moments of a body about the centre of gravity, per unit density:
// its measure (area or volume), first moment ∫ r and second moment ∫ r rᵀ.
struct TMoments {
    double Measure = 0;
    Vector3d First;
    Matrix Second{};

    // Adds k (v vᵀ) for each of vs.
    void AddOuter(double k, std::initializer_list<Vector3d> vs)
    {
        for (const Vector3d& v : vs) {
            const auto c = Components(v);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    Second[i][j] += k * c[i] * c[j];
        }
    }

    void Add(const TMoments& o, double sign)
    {
        Measure += sign * o.Measure;
        First = First + sign * o.First;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                Second[i][j] += sign * o.Second[i][j];
    }
};

// A thin triangle of even areal density: area A, first moment A s/3 and
// second moment A/12 (a aᵀ + b bᵀ + c cᵀ + s sᵀ) with s = a + b + c.
void AddShellTriangle(TMoments& m, const Vector3d& a, const Vector3d& b, const Vector3d& c)
{
    const double area = VectorLength(Cross(b - a, c - a)) / 2;
    const Vector3d s = a + b + c;
    m.Measure += area;
    m.First = m.First + (area / 3) * s;
    m.AddOuter(area / 12, {a, b, c, s});
}

// The tetrahedron of a face and the origin, signed by the face's turn:
// volume V = a·(b×c)/6, first moment V s/4 and second moment
// V/20 (a aᵀ + b bᵀ + c cᵀ + s sᵀ) with s = a + b + c (the fourth corner is 0).
void AddSolidTriangle(TMoments& m, const Vector3d& a, const Vector3d& b, const Vector3d& c)
{
    const double volume = Dot(a, Cross(b, c)) / 6;
    const Vector3d s = a + b + c;
    m.Measure += volume;
    m.First = m.First + (volume / 4) * s;
    m.AddOuter(volume / 20, {a, b, c, s});
}

// Corners that an exporter wrote once per face they belong to become one
// vertex again, so that faces meeting there are seen to meet.
class TWelder {
public:
    std::uint32_t Id(const Vector3d& p)
    {
        // + 0.0 makes -0 and 0 one key.
        const Key key{std::bit_cast<std::uint64_t>(p.x + 0.0), std::bit_cast<std::uint64_t>(p.y + 0.0),
                      std::bit_cast<std::uint64_t>(p.z + 0.0)};
        const auto [it, added] = FIds.try_emplace(key, static_cast<std::uint32_t>(FIds.size()));
        return it->second;
    }
    std::size_t Count() const { return FIds.size(); }

private:
    using Key = std::array<std::uint64_t, 3>;
    struct Hash {
        std::size_t operator()(const Key& k) const
        {
            return std::hash<std::uint64_t>()(k[0] ^ (k[1] * 0x9E3779B97F4A7C15ull) ^ (k[2] * 0xC2B2AE3D27D4EB4Full));
        }
    };
    std::unordered_map<Key, std::uint32_t, Hash> FIds;
};

class TParts {
public:
    explicit TParts(std::size_t count) : FParent(count) { std::iota(FParent.begin(), FParent.end(), 0u); }
    std::uint32_t Root(std::uint32_t v)
    {
        while (FParent[v] != v)
            v = FParent[v] = FParent[FParent[v]];
        return v;
    }
    void Join(std::uint32_t a, std::uint32_t b) { FParent[Root(a)] = Root(b); }

private:
    std::vector<std::uint32_t> FParent;
};

TMoments ShellMoments(const std::vector<TTriangle>& triangles, const Vector3d& origin)
{
    TMoments m;
    for (const TTriangle& t : triangles)
        AddShellTriangle(m, t.A - origin, t.B - origin, t.C - origin);
    return m;
}

// The moments of the volume a closed mesh encloses, or the number of edges
// that keep it from being closed. An edge is closed when faces run along it
// as often one way as the other; each closed part (faces joined by edges)
// then encloses its own volume, which counts positive whichever way it turns.
struct TSolid {
    TMoments Moments;
    std::size_t OpenEdges = 0;
};

TSolid SolidMoments(const std::vector<TTriangle>& triangles, const Vector3d& origin)
{
    TWelder welder;
    std::vector<std::array<std::uint32_t, 3>> faces;
    faces.reserve(triangles.size());
    for (const TTriangle& t : triangles)
        faces.push_back({welder.Id(t.A), welder.Id(t.B), welder.Id(t.C)});

    TParts parts(welder.Count());
    std::unordered_map<std::uint64_t, int> balance;  // per edge, low id first: runs forward minus runs back
    for (const auto& f : faces)
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t from = f[k], to = f[(k + 1) % 3];
            if (from == to)
                continue;
            parts.Join(from, to);
            const bool forward = from < to;
            const std::uint64_t key = forward ? (std::uint64_t{from} << 32 | to) : (std::uint64_t{to} << 32 | from);
            balance[key] += forward ? 1 : -1;
        }
    TSolid solid;
    for (const auto& [edge, runs] : balance)
        if (runs != 0)
            ++solid.OpenEdges;
    if (solid.OpenEdges > 0)
        return solid;

    std::unordered_map<std::uint32_t, TMoments> byPart;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const TTriangle& t = triangles[i];
        AddSolidTriangle(byPart[parts.Root(faces[i][0])], t.A - origin, t.B - origin, t.C - origin);
    }
    for (const auto& [root, part] : byPart)
        solid.Moments.Add(part, part.Measure < 0 ? -1 : 1);
    return solid;
}

std::string Kilograms(double kg) { return FloatText(kg) + " kg"; }

// Why the masses cannot be spread, or nothing.
std::string MassProblem(const TInertiaInput& input, double pointMass)
{
    if (!(input.Mass > 0) || !std::isfinite(input.Mass))
        return "the model's mass must be a number above 0 kg, not " + FloatText(input.Mass);
    for (const TPointMass& p : input.PointMasses)
        if (!(p.Mass >= 0) || !std::isfinite(p.Mass))
            return p.Name + " must have a mass of 0 kg or more, not " + FloatText(p.Mass);
    if (pointMass > input.Mass)
        return "the point masses (" + Kilograms(pointMass) + ") weigh more than the whole model (" +
               Kilograms(input.Mass) + ")";
    return {};
}

bool AllFinite(const TInertiaEstimate& e)
{
    for (double v : {e.MeshCentroid.x, e.MeshCentroid.y, e.MeshCentroid.z, e.Ixx, e.Iyy, e.Izz, e.ProductOfInertia})
        if (!std::isfinite(v))
            return false;
    return true;
}

}  // namespace

TInertiaEstimate EstimateInertia(const TInertiaInput& input)
{
    TInertiaEstimate e;
    double pointMass = 0;
    for (const TPointMass& p : input.PointMasses)
        pointMass += p.Mass;
    e.Problem = MassProblem(input, pointMass);
    if (!e.Ok())
        return e;

    // Taken about the centre of gravity itself, the sums need no parallel-axis
    // step, and coordinates far from the origin lose no digits to it.
    const Vector3d& cg = input.CenterOfGravity;
    TMoments shape;
    if (input.Spread == TMassSpread::Solid) {
        const TSolid solid = SolidMoments(input.Triangles, cg);
        if (solid.OpenEdges > 0) {
            e.Problem = "the mesh is not closed (" + std::to_string(solid.OpenEdges) +
                        " edges are not shared by faces turned alike), so it has no inside to fill; estimate it "
                        "as a shell instead";
            return e;
        }
        shape = solid.Moments;
        if (!(shape.Measure > 0)) {
            e.Problem = "the mesh encloses no volume";
            return e;
        }
    } else {
        shape = ShellMoments(input.Triangles, cg);
        if (!(shape.Measure > 0)) {
            e.Problem = "the mesh has no face with an area";
            return e;
        }
    }

    e.MeshMeasure = shape.Measure;
    e.MeshMass = input.Mass - pointMass;
    const double density = e.MeshMass / shape.Measure;
    TMoments all;  // in kg: the mesh's share and the point masses
    all.Add(shape, density);
    e.MeshCentroid = cg + (1 / shape.Measure) * shape.First;
    for (const TPointMass& p : input.PointMasses) {
        const Vector3d r = p.Position - cg;
        all.First = all.First + p.Mass * r;
        all.AddOuter(p.Mass, {r});
    }
    e.MassCentre = cg + (1 / input.Mass) * all.First;

    // I = tr(S) E - S for the second moment S about the centre of gravity.
    const Matrix& s = all.Second;
    e.Iyy = s[1][1] + s[2][2];  // about model x, the longitudinal axis
    e.Ixx = s[0][0] + s[2][2];  // about model y, the lateral axis
    e.Izz = s[0][0] + s[1][1];  // about model z, the vertical axis
    e.ProductOfInertia = s[0][2];
    // A symmetric mesh sums to a product of rounding noise (1e-19 and the
    // like), which would show as a figure where the user expects 0.
    if (std::abs(e.ProductOfInertia) < 1e-12 * (e.Ixx + e.Iyy + e.Izz))
        e.ProductOfInertia = 0;
    if (!AllFinite(e)) {
        e = TInertiaEstimate{};
        e.Problem = "the mesh holds coordinates that are no numbers";
    }
    return e;
}
