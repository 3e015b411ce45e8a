#include "inertia/mass_properties.h"
#include "inertia/test_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using test_shapes::Box;

using std::numbers::pi;

// A cylinder of radius r and length h along model x around the origin, of
// 1024 facets: the polygon's area and moments stay within 1e-5 of the circle's.
std::vector<TTriangle> Cylinder(double r, double h, bool caps)
{
    constexpr int n = 1024;
    std::vector<TTriangle> t;
    auto rim = [&](int i, double x) {
        const double phi = 2 * pi * (i % n) / n;  // the seam closes exactly
        return Vector3d{x, r * std::cos(phi), r * std::sin(phi)};
    };
    for (int i = 0; i < n; ++i) {
        const Vector3d a0 = rim(i, -h / 2), a1 = rim(i + 1, -h / 2), b0 = rim(i, h / 2), b1 = rim(i + 1, h / 2);
        t.push_back({a0, a1, b1});
        t.push_back({a0, b1, b0});
        if (caps) {
            t.push_back({{-h / 2, 0, 0}, a1, a0});
            t.push_back({{h / 2, 0, 0}, b0, b1});
        }
    }
    return t;
}

struct ClosedForm {
    const char* Name;
    std::vector<TTriangle> Mesh;
    TMassSpread Spread;
    // Moments about the model axes x (longitudinal), y (lateral), z (vertical) for mass 1.
    double Jx, Jy, Jz;
};

// The closed forms, for unit mass. Box a x b x c, solid: J = (b² + c²)/12 and
// so on. Box, shell of six faces of even areal density σ = 1/(2(ab + bc + ca)):
// about x, the two faces across x give 2bc (b² + c²)/12, the two across y
// 2ac (c²/12 + b²/4) and the two across z 2ab (b²/12 + c²/4), each times σ.
// Cylinder of radius R and length h along x, solid: Jx = R²/2,
// Jy = Jz = (3R² + h²)/12. Cylinder shell with its two end discs, σ = 1/(2πRh + 2πR²):
// the tube (mass 2πRh σ) gives R² about x and R²/2 + h²/12 across, each disc
// (mass πR² σ) R²/2 about x and R²/4 + h²/4 across. A tube without ends: R² and R²/2 + h²/12.
double BoxShell(double a, double b, double c)
{
    const double sigma = 1 / (2 * (a * b + b * c + c * a));
    return sigma * (2 * b * c * (b * b + c * c) / 12 + 2 * a * c * (c * c / 12 + b * b / 4) +
                    2 * a * b * (b * b / 12 + c * c / 4));
}

double CylinderShell(double r, double h, bool across)
{
    const double sigma = 1 / (2 * pi * r * h + 2 * pi * r * r);
    const double tube = 2 * pi * r * h * sigma, disc = pi * r * r * sigma;
    return across ? tube * (r * r / 2 + h * h / 12) + 2 * disc * (r * r / 4 + h * h / 4)
                  : tube * r * r + 2 * disc * r * r / 2;
}

std::vector<ClosedForm> ClosedForms()
{
    const double a = 0.8, b = 0.3, c = 0.2, r = 0.05, h = 1.1;
    return {
        {"box solid", Box(a, b, c), TMassSpread::Solid, (b * b + c * c) / 12, (a * a + c * c) / 12,
         (a * a + b * b) / 12},
        {"box shell", Box(a, b, c), TMassSpread::Shell, BoxShell(a, b, c), BoxShell(b, c, a), BoxShell(c, a, b)},
        {"cylinder solid", Cylinder(r, h, true), TMassSpread::Solid, r * r / 2, (3 * r * r + h * h) / 12,
         (3 * r * r + h * h) / 12},
        {"cylinder shell", Cylinder(r, h, true), TMassSpread::Shell, CylinderShell(r, h, false),
         CylinderShell(r, h, true), CylinderShell(r, h, true)},
        {"open tube shell", Cylinder(r, h, false), TMassSpread::Shell, r * r, r * r / 2 + h * h / 12,
         r * r / 2 + h * h / 12},
    };
}

TInertiaInput Input(std::vector<TTriangle> mesh, TMassSpread spread, double mass, Vector3d cg = {})
{
    TInertiaInput in;
    in.Triangles = std::move(mesh);
    in.Spread = spread;
    in.Mass = mass;
    in.CenterOfGravity = cg;
    return in;
}

void ExpectWithin(double actual, double expected, double relative, const char* what)
{
    EXPECT_NEAR(actual, expected, relative * std::abs(expected)) << what;
}

TEST(MassProperties, ShapesMatchTheirClosedFormsWithTheFilesLabels)
{
    const double mass = 2.5;
    for (const ClosedForm& shape : ClosedForms()) {
        SCOPED_TRACE(shape.Name);
        const TInertiaEstimate e = EstimateInertia(Input(shape.Mesh, shape.Spread, mass));
        ASSERT_TRUE(e.Ok()) << e.Problem;
        // The file's Ixx turns about the lateral axis (model y), Iyy about the
        // longitudinal axis (model x).
        ExpectWithin(e.Ixx, mass * shape.Jy, 1e-3, "Ixx");
        ExpectWithin(e.Iyy, mass * shape.Jx, 1e-3, "Iyy");
        ExpectWithin(e.Izz, mass * shape.Jz, 1e-3, "Izz");
        EXPECT_NEAR(e.ProductOfInertia, 0, 1e-9);
        EXPECT_NEAR(VectorLength(e.MeshCentroid), 0, 1e-9);
    }
}

// A box off the centre of gravity by d = (dx, dy, dz): the parallel-axis
// theorem adds m (dy² + dz²) about x and so on, and the product of the
// longitudinal and vertical axes is m dx dz (the box's own is 0).
TEST(MassProperties, MomentsAreTakenAboutTheCentreOfGravityWithTheProductsSign)
{
    const double a = 0.4, b = 0.2, c = 0.1, mass = 1.5;
    const Vector3d centre{0.3, 0.1, -0.2}, cg{0.1, 0, 0.05};
    const double dx = 0.2, dy = 0.1, dz = -0.25;
    const TInertiaEstimate e = EstimateInertia(Input(Box(a, b, c, centre), TMassSpread::Solid, mass, cg));
    ASSERT_TRUE(e.Ok()) << e.Problem;
    ExpectWithin(e.Iyy, mass * ((b * b + c * c) / 12 + dy * dy + dz * dz), 1e-9, "Iyy");
    ExpectWithin(e.Ixx, mass * ((a * a + c * c) / 12 + dx * dx + dz * dz), 1e-9, "Ixx");
    ExpectWithin(e.Izz, mass * ((a * a + b * b) / 12 + dx * dx + dy * dy), 1e-9, "Izz");
    ExpectWithin(e.ProductOfInertia, mass * dx * dz, 1e-9, "product");
    EXPECT_NEAR(e.MeshCentroid.x, centre.x, 1e-12);
    EXPECT_NEAR(e.MeshCentroid.y, centre.y, 1e-12);
    EXPECT_NEAR(e.MeshCentroid.z, centre.z, 1e-12);
}

// A 2 kg model of which a 0.5 kg motor sits 0.4 m ahead of the centre of
// gravity: the box gets 1.5 kg, the motor adds 0.5 · 0.4² about the lateral
// and the vertical axis, and the centre of both moves 0.1 m forward.
TEST(MassProperties, PointMassesTakeTheirShare)
{
    const double a = 0.6, b = 0.2, c = 0.2;
    TInertiaInput in = Input(Box(a, b, c), TMassSpread::Solid, 2.0);
    in.PointMasses.push_back({"Motor 1", {0.4, 0, 0}, 0.5});
    const TInertiaEstimate e = EstimateInertia(in);
    ASSERT_TRUE(e.Ok()) << e.Problem;
    EXPECT_DOUBLE_EQ(e.MeshMass, 1.5);
    ExpectWithin(e.Ixx, 1.5 * (a * a + c * c) / 12 + 0.5 * 0.16, 1e-9, "Ixx");
    ExpectWithin(e.Iyy, 1.5 * (b * b + c * c) / 12, 1e-9, "Iyy");
    ExpectWithin(e.Izz, 1.5 * (a * a + b * b) / 12 + 0.5 * 0.16, 1e-9, "Izz");
    EXPECT_NEAR(e.MassCentre.x, 0.1, 1e-12);
    EXPECT_NEAR(e.MeshCentroid.x, 0, 1e-12);
}

// Faces wound the other way (an inside-out export, or a part placed by a
// mirroring frame) enclose the same volume.
TEST(MassProperties, SolidPartsCountWhicheverWayTheirFacesTurn)
{
    std::vector<TTriangle> mesh = Box(0.4, 0.2, 0.1, {0.5, 0, 0});
    for (TTriangle& t : mesh)
        std::swap(t.B, t.C);
    const std::vector<TTriangle> outward = Box(0.4, 0.2, 0.1, {-0.5, 0, 0});
    mesh.insert(mesh.end(), outward.begin(), outward.end());
    const TInertiaEstimate e = EstimateInertia(Input(mesh, TMassSpread::Solid, 2));
    ASSERT_TRUE(e.Ok()) << e.Problem;
    EXPECT_NEAR(e.MeshMeasure, 2 * 0.4 * 0.2 * 0.1, 1e-12);
    ExpectWithin(e.Ixx, 2 * ((0.16 + 0.01) / 12 + 0.25), 1e-9, "Ixx");
}

TEST(MassProperties, WhatCannotBeEstimatedIsSaidInWords)
{
    std::vector<TTriangle> flipped = Box(1, 1, 1);
    std::swap(flipped[0].B, flipped[0].C);  // one face turned against its neighbours
    TInertiaInput heavyMotor = Input(Box(1, 1, 1), TMassSpread::Shell, 1);
    heavyMotor.PointMasses.push_back({"Motor 1", {}, 1.5});
    const struct {
        const char* Name;
        TInertiaInput In;
        const char* Says;
    } cases[] = {
        {"open tube as a solid", Input(Cylinder(0.05, 1, false), TMassSpread::Solid, 1),
         "the mesh is not closed (2048 edges"},
        {"a face turned the wrong way", Input(flipped, TMassSpread::Solid, 1), "the mesh is not closed (3 edges"},
        {"no faces", Input({}, TMassSpread::Shell, 1), "the mesh has no face with an area"},
        {"no mass", Input(Box(1, 1, 1), TMassSpread::Shell, 0), "the model's mass must be a number above 0 kg"},
        {"point masses above the mass", heavyMotor, "the point masses (1.5 kg) weigh more than the whole model (1 kg)"},
    };
    for (const auto& c : cases) {
        const TInertiaEstimate e = EstimateInertia(c.In);
        EXPECT_EQ(e.Problem.rfind(c.Says, 0), 0u) << c.Name << ": " << e.Problem;
        EXPECT_EQ(e.Ixx, 0) << c.Name;
    }
}

}  // namespace
