// Vector operations on the parameter set's three-component vectors.
#pragma once

struct Vector3d {
    double x = 0;
    double y = 0;
    double z = 0;

    friend bool operator==(const Vector3d&, const Vector3d&) = default;
};

// r := a x b; r may be a or b.
void CrossProduct(const Vector3d& a, const Vector3d& b, Vector3d& r);

double VectorLength(const Vector3d& v);

// Divides v by its length; a zero vector stays zero.
void Normalize(Vector3d& v);

// Right-handed rotation of v about a unit axis by angle (radians); r may be v or axis.
void RotateAboutAxis(const Vector3d& v, const Vector3d& axis, Vector3d& r, double angle);

// Degrees to radians the way the file reader and the dialogs convert angles:
// in extended precision, rounded to a double.
double DegreesToRadians(double degrees);
