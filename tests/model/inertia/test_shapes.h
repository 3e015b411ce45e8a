// Meshes of known shape for the tests of the inertia estimate.
#pragma once

#include "inertia/mass_properties.h"

#include <initializer_list>
#include <vector>

namespace test_shapes {

inline Vector3d At(const Vector3d& centre, double x, double y, double z) { return {centre.x + x, centre.y + y, centre.z + z}; }

// A box with edges a, b, c along model x, y, z around centre, its faces
// all turned outward.
inline std::vector<TTriangle> Box(double a, double b, double c, const Vector3d& centre = {})
{
    std::vector<TTriangle> t;
    auto corner = [&](int i, int j, int k) { return At(centre, (i - 0.5) * a, (j - 0.5) * b, (k - 0.5) * c); };
    // Each face as four corners counter-clockwise seen from outside.
    const int faces[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
    };
    for (const auto& f : faces) {
        const Vector3d p[4] = {corner(f[0][0], f[0][1], f[0][2]), corner(f[1][0], f[1][1], f[1][2]),
                               corner(f[2][0], f[2][1], f[2][2]), corner(f[3][0], f[3][1], f[3][2])};
        t.push_back({p[0], p[1], p[2]});
        t.push_back({p[0], p[2], p[3]});
    }
    return t;
}

// The moments of solid boxes about the origin, from the closed form of each
// about its centre and the parallel-axis theorem: m (b² + c²)/12 + m (cy² + cz²)
// about x and so on, and m cx cz for the product of x and z.
struct TSolidBox {
    double Mass;
    double A, B, C;     // edges along model x, y, z
    Vector3d Centre;    // model coordinates
};

struct TMoments {
    double Jx = 0, Jy = 0, Jz = 0, Jxz = 0, Volume = 0;
};

inline TMoments AboutOrigin(std::initializer_list<TSolidBox> boxes)
{
    TMoments m;
    for (const TSolidBox& k : boxes) {
        const Vector3d& c = k.Centre;
        m.Jx += k.Mass * ((k.B * k.B + k.C * k.C) / 12 + c.y * c.y + c.z * c.z);
        m.Jy += k.Mass * ((k.A * k.A + k.C * k.C) / 12 + c.x * c.x + c.z * c.z);
        m.Jz += k.Mass * ((k.A * k.A + k.B * k.B) / 12 + c.x * c.x + c.y * c.y);
        m.Jxz += k.Mass * c.x * c.z;
        m.Volume += k.A * k.B * k.C;
    }
    return m;
}

// tests/data/x/inertia-stretched-and-mirrored-frames.x as solids of 4.1 kg.
// In view coordinates its stretched cube spans x 1..1.5, y 2..2.2, z 3..3.4;
// its inner cube x 0..0.1, y 0..0.1, z 2..2.1, mirrored to z -2.1..-2 by the
// frame around it (the inner frame's matrix acts first, as in the view).
// Model coordinates are (-z, -x, -y) of the view's, so the boxes are
// 0.4 x 0.5 x 0.2 around (-3.2, -1.25, -2.1) and 0.1 on every side around
// (2.05, -0.05, -0.05); their volumes 0.04 and 0.001 m³ share 4.1 kg as 4 and 0.1.
inline TMoments FramedCubesAboutOrigin()
{
    return AboutOrigin({{4, 0.4, 0.5, 0.2, {-3.2, -1.25, -2.1}}, {0.1, 0.1, 0.1, 0.1, {2.05, -0.05, -0.05}}});
}

}  // namespace test_shapes
