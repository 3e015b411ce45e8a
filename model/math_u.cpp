#include "math_u.h"

#include <cmath>
#include <numbers>

void CrossProduct(const Vector3d& a, const Vector3d& b, Vector3d& r)
{
    const Vector3d u = a;
    const Vector3d w = b;
    r.x = u.y * w.z - u.z * w.y;
    r.y = u.z * w.x - u.x * w.z;
    r.z = u.x * w.y - u.y * w.x;
}

double VectorLength(const Vector3d& v)
{
    const long double x = v.x;
    const long double y = v.y;
    const long double z = v.z;
    return static_cast<double>(std::sqrt(x * x + y * y + z * z));
}

void Normalize(Vector3d& v)
{
    const double l = VectorLength(v);
    if (l == 0.0)
        return;
    v.x /= l;
    v.y /= l;
    v.z /= l;
}

void RotateAboutAxis(const Vector3d& v, const Vector3d& axis, Vector3d& r, double angle)
{
    const Vector3d p = v;
    const double ax = axis.x;
    const double ay = axis.y;
    const double az = axis.z;
    const double s = std::sin(angle);
    const double k = std::cos(angle);
    const double t = 1.0 - k;
    r.x = (t * ax * ax + k) * p.x + (t * ax * ay - s * az) * p.y + (t * ax * az + s * ay) * p.z;
    r.y = (t * ax * ay + s * az) * p.x + (t * ay * ay + k) * p.y + (t * ay * az - s * ax) * p.z;
    r.z = (t * ax * az - s * ay) * p.x + (t * ay * az + s * ax) * p.y + (t * az * az + k) * p.z;
}

double DegreesToRadians(double degrees)
{
    return static_cast<double>(static_cast<long double>(degrees) / 180.0L * std::numbers::pi_v<long double>);
}
