// Vector operations of unit MathU.
#include "math_u.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

void ExpectNear(const Vector3d& v, double x, double y, double z, double tol = 1e-15)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// ---------------------------------------------------------------- CrossProduct

struct CrossCase {
    Vector3d a, b, r;
};

void PrintTo(const CrossCase& c, std::ostream* os) { *os << "(" << c.a.x << "," << c.a.y << "," << c.a.z << ") x (" << c.b.x << "," << c.b.y << "," << c.b.z << ")"; }

class CrossProductTable : public ::testing::TestWithParam<CrossCase> {};

TEST_P(CrossProductTable, GivesTheRightHandedProduct)
{
    const auto& c = GetParam();
    Vector3d r{99, 99, 99};
    CrossProduct(c.a, c.b, r);
    EXPECT_EQ(r, c.r);
}

INSTANTIATE_TEST_SUITE_P(MathU, CrossProductTable,
    ::testing::Values(
        CrossCase{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        CrossCase{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        CrossCase{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        CrossCase{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        CrossCase{{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
        CrossCase{{2, 0, 0}, {4, 0, 0}, {0, 0, 0}},
        CrossCase{{0, 0, 0}, {1, 2, 3}, {0, 0, 0}}));

TEST(MathU, CrossProductResultMayBeTheFirstArgument)
{
    Vector3d a{1, 2, 3};
    const Vector3d b{4, 5, 6};
    CrossProduct(a, b, a);
    EXPECT_EQ(a, (Vector3d{-3, 6, -3}));
}

TEST(MathU, CrossProductResultMayBeTheSecondArgument)
{
    const Vector3d a{1, 2, 3};
    Vector3d b{4, 5, 6};
    CrossProduct(a, b, b);
    EXPECT_EQ(b, (Vector3d{-3, 6, -3}));
}

TEST(MathU, CrossProductOfAVectorWithItselfInPlace)
{
    Vector3d a{1, 2, 3};
    CrossProduct(a, a, a);
    EXPECT_EQ(a, (Vector3d{0, 0, 0}));
}

// ---------------------------------------------------------------- VectorLength

TEST(MathU, VectorLengthTable)
{
    struct {
        Vector3d v;
        double len;
    } cases[] = {
        {{0, 0, 0}, 0},
        {{3, 0, 4}, 5},
        {{0, -3, -4}, 5},
        {{1, 2, 2}, 3},
        {{2, 3, 6}, 7},
        {{-1, 0, 0}, 1},
        {{0, 0, 2}, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VectorLength(c.v), c.len) << c.v.x << ' ' << c.v.y << ' ' << c.v.z;
    }
}

TEST(MathU, VectorLengthIsComputedInExtendedPrecision)
{
    if constexpr (std::numeric_limits<long double>::max_exponent <= std::numeric_limits<double>::max_exponent) {
        GTEST_SKIP() << "long double has no wider exponent range than double here";
    } else {
        // The squares overflow a double but not the extended type.
        EXPECT_DOUBLE_EQ(VectorLength({3e200, 0, 4e200}), 5e200);
        EXPECT_EQ(VectorLength({0, 1e300, 0}), 1e300);
        EXPECT_EQ(VectorLength({0, 0, -1e300}), 1e300);
        // ... and underflow a double but not the extended type.
        EXPECT_DOUBLE_EQ(VectorLength({3e-200, 4e-200, 0}), 5e-200);
    }
}

TEST(MathU, VectorLengthMatchesTheLongDoubleFormula)
{
    const Vector3d v{0.1, 0.7, -0.3};
    const long double x = v.x, y = v.y, z = v.z;
    EXPECT_EQ(VectorLength(v), static_cast<double>(std::sqrt(x * x + y * y + z * z)));
}

// ---------------------------------------------------------------- Normalize

TEST(MathU, NormalizeOfZeroStaysZero)
{
    Vector3d v{0, 0, 0};
    Normalize(v);
    EXPECT_EQ(v, (Vector3d{0, 0, 0}));
}

TEST(MathU, NormalizeOfNegativeZeroKeepsTheComponents)
{
    Vector3d v{-0.0, 0.0, -0.0};
    Normalize(v);
    EXPECT_EQ(v.x, 0.0);
    EXPECT_TRUE(std::signbit(v.x));  // left unchanged, not rewritten
    EXPECT_TRUE(std::signbit(v.z));
}

TEST(MathU, NormalizeTable)
{
    struct {
        Vector3d in, out;
    } cases[] = {
        {{3, 0, 4}, {0.6, 0, 0.8}},
        {{0, 0, 2}, {0, 0, 1}},
        {{-5, 0, 0}, {-1, 0, 0}},
        {{0, 0.25, 0}, {0, 1, 0}},
        {{1, 2, 2}, {1.0 / 3, 2.0 / 3, 2.0 / 3}},
        {{0, -3, 4}, {0, -0.6, 0.8}},
    };
    for (const auto& c : cases) {
        Vector3d v = c.in;
        Normalize(v);
        EXPECT_DOUBLE_EQ(v.x, c.out.x) << c.in.x << ' ' << c.in.y << ' ' << c.in.z;
        EXPECT_DOUBLE_EQ(v.y, c.out.y) << c.in.x << ' ' << c.in.y << ' ' << c.in.z;
        EXPECT_DOUBLE_EQ(v.z, c.out.z) << c.in.x << ' ' << c.in.y << ' ' << c.in.z;
    }
}

TEST(MathU, NormalizeDividesEachComponentByTheLength)
{
    const Vector3d in{0.1, -0.7, 0.3};
    const double l = VectorLength(in);
    Vector3d v = in;
    Normalize(v);
    EXPECT_EQ(v.x, in.x / l);
    EXPECT_EQ(v.y, in.y / l);
    EXPECT_EQ(v.z, in.z / l);
    EXPECT_NEAR(VectorLength(v), 1.0, 1e-15);
}

TEST(MathU, NormalizeOfAUnitVectorKeepsIt)
{
    Vector3d v{0, 1, 0};
    Normalize(v);
    EXPECT_EQ(v, (Vector3d{0, 1, 0}));
}

// ---------------------------------------------------------------- RotateAboutAxis

TEST(MathU, RotateXAboutYByQuarterTurnGivesMinusZ)
{
    Vector3d r;
    RotateAboutAxis({1, 0, 0}, {0, 1, 0}, r, kPi / 2);
    ExpectNear(r, 0, 0, -1);
}

TEST(MathU, RotateByZeroLeavesTheVectorUnchanged)
{
    const Vector3d v{0.3, -1.5, 2.25};
    Vector3d r;
    RotateAboutAxis(v, {0, 0, 1}, r, 0.0);
    EXPECT_EQ(r, v);
    RotateAboutAxis(v, {0.6, 0, 0.8}, r, 0.0);
    EXPECT_DOUBLE_EQ(r.x, v.x);
    EXPECT_DOUBLE_EQ(r.y, v.y);
    EXPECT_DOUBLE_EQ(r.z, v.z);
}

struct RotateCase {
    Vector3d v, axis;
    double angle;
    Vector3d expected;
};

void PrintTo(const RotateCase& c, std::ostream* os) { *os << "angle " << c.angle; }

class RotateTable : public ::testing::TestWithParam<RotateCase> {};

TEST_P(RotateTable, IsARightHandedRotation)
{
    const auto& c = GetParam();
    Vector3d r;
    RotateAboutAxis(c.v, c.axis, r, c.angle);
    ExpectNear(r, c.expected.x, c.expected.y, c.expected.z, 1e-14);
}

INSTANTIATE_TEST_SUITE_P(MathU, RotateTable,
    ::testing::Values(
        RotateCase{{1, 0, 0}, {0, 0, 1}, kPi / 2, {0, 1, 0}},
        RotateCase{{0, 1, 0}, {1, 0, 0}, kPi / 2, {0, 0, 1}},
        RotateCase{{0, 0, 1}, {0, 1, 0}, kPi / 2, {1, 0, 0}},
        RotateCase{{1, 0, 0}, {0, 1, 0}, -kPi / 2, {0, 0, 1}},
        RotateCase{{1, 0, 0}, {0, 1, 0}, kPi, {-1, 0, 0}},
        RotateCase{{1, 2, 3}, {0, 0, 1}, kPi, {-1, -2, 3}},
        RotateCase{{0, 0, 5}, {0, 0, 1}, 1.234, {0, 0, 5}},  // along the axis: unchanged
        RotateCase{{1, 0, 0}, {0, 1, 0}, kPi / 6, {std::cos(kPi / 6), 0, -0.5}}));

TEST(MathU, RotateDoesNotNormaliseTheAxis)
{
    // With axis (0, 2, 0) the matrix is not a rotation; the formula is applied as given.
    const double s = std::sin(kPi / 2), k = std::cos(kPi / 2), t = 1 - k;
    Vector3d r;
    RotateAboutAxis({1, 0, 0}, {0, 2, 0}, r, kPi / 2);
    EXPECT_DOUBLE_EQ(r.x, t * 0 + k);
    EXPECT_DOUBLE_EQ(r.y, t * 0 * 2 + s * 0);
    EXPECT_DOUBLE_EQ(r.z, -s * 2);
}

TEST(MathU, RotateResultMayBeTheVector)
{
    Vector3d v{1, 0, 0};
    RotateAboutAxis(v, {0, 1, 0}, v, kPi / 2);
    ExpectNear(v, 0, 0, -1);
}

TEST(MathU, RotateResultMayBeTheAxis)
{
    Vector3d axis{0, 1, 0};
    RotateAboutAxis({1, 0, 0}, axis, axis, kPi / 2);
    ExpectNear(axis, 0, 0, -1);
}

TEST(MathU, RotateMatchesRodriguesFormula)
{
    const Vector3d v{0.3, -0.4, 1.2};
    Vector3d a{1, 2, -2};
    a.x /= 3;
    a.y /= 3;
    a.z /= 3;
    const double phi = 0.7;
    const double s = std::sin(phi), k = std::cos(phi), t = 1 - k;
    const double ex = (t * a.x * a.x + k) * v.x + (t * a.x * a.y - s * a.z) * v.y + (t * a.x * a.z + s * a.y) * v.z;
    const double ey = (t * a.x * a.y + s * a.z) * v.x + (t * a.y * a.y + k) * v.y + (t * a.y * a.z - s * a.x) * v.z;
    const double ez = (t * a.x * a.z - s * a.y) * v.x + (t * a.y * a.z + s * a.x) * v.y + (t * a.z * a.z + k) * v.z;
    Vector3d r;
    RotateAboutAxis(v, a, r, phi);
    EXPECT_NEAR(r.x, ex, 1e-15);
    EXPECT_NEAR(r.y, ey, 1e-15);
    EXPECT_NEAR(r.z, ez, 1e-15);
    // A rotation keeps the length.
    EXPECT_NEAR(VectorLength(r), VectorLength(v), 1e-14);
}

// ---------------------------------------------------------------- DegreesToRadians

TEST(MathU, DegreesToRadiansTable)
{
    EXPECT_EQ(DegreesToRadians(0), 0.0);
    EXPECT_EQ(DegreesToRadians(180), kPi);
    EXPECT_EQ(DegreesToRadians(-180), -kPi);
    EXPECT_DOUBLE_EQ(DegreesToRadians(90), kPi / 2);
    EXPECT_DOUBLE_EQ(DegreesToRadians(45), kPi / 4);
    EXPECT_DOUBLE_EQ(DegreesToRadians(360), 2 * kPi);
    EXPECT_DOUBLE_EQ(DegreesToRadians(1), kPi / 180);
}

TEST(MathU, DegreesToRadiansRoundsTheExtendedResult)
{
    for (double deg : {2.5, -7.25, 12.0, 33.3, 89.99, -0.001}) {
        const long double exact = static_cast<long double>(deg) / 180.0L * std::numbers::pi_v<long double>;
        EXPECT_EQ(DegreesToRadians(deg), static_cast<double>(exact)) << deg;
    }
}

}  // namespace
