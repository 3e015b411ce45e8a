// Moments of inertia estimated from the aircraft's mesh: its mass spread
// over the surface as a thin shell of even areal density, or through the
// enclosed volume as a solid of even density, with optional point masses
// (motors, wheels, batteries) that take their share of the model's mass.
#pragma once

#include "math_u.h"

#include <string>
#include <vector>

// One face of the mesh in model coordinates (x forward, y right, z down).
struct TTriangle {
    Vector3d A, B, C;
};

enum class TMassSpread {
    Shell,  // even mass per area over every face; any mesh
    Solid,  // even mass per volume inside a closed mesh
};

struct TPointMass {
    std::string Name;  // what the user calls it ("Motor 1"), for messages
    Vector3d Position;  // m, model coordinates
    double Mass = 0;    // kg
};

struct TInertiaInput {
    std::vector<TTriangle> Triangles;  // model coordinates, as the view shows the mesh
    TMassSpread Spread = TMassSpread::Shell;
    double Mass = 0;                   // kg, the whole model: the mesh's share plus the point masses
    std::vector<TPointMass> PointMasses;
    Vector3d CenterOfGravity;          // m, the point the moments are taken about
};

// The moments carry the parameter file's labels, not the model axes': Ixx is
// the moment about the lateral axis (model y), Iyy about the longitudinal
// axis (model x), Izz about the vertical axis (model z). ProductOfInertia is
// the product of the longitudinal and vertical axes, +∫ x z dm in model
// coordinates about the centre of gravity (the flight-mechanics sign: the
// tensor holds -ProductOfInertia off its diagonal), 0 for a mass that is
// symmetric fore and aft or top and bottom.
struct TInertiaEstimate {
    std::string Problem;     // why there are no figures, in words; empty when there are
    double MeshMeasure = 0;  // m² of surface (shell) or m³ of volume (solid)
    double MeshMass = 0;     // kg, what the point masses leave for the mesh
    Vector3d MeshCentroid;   // m, the centroid of the mesh's share
    Vector3d MassCentre;     // m, the centre of the mesh's share and the point masses together
    double Ixx = 0, Iyy = 0, Izz = 0, ProductOfInertia = 0;  // kg·m², about CenterOfGravity

    bool Ok() const { return Problem.empty(); }
};

// The estimate for input, or a Problem when it cannot be made: no mass, point
// masses that leave nothing for the mesh, a mesh without area, or a solid
// asked of a mesh that is not closed (every edge met as often in one
// direction as in the other) or encloses no volume. Each closed part of a
// solid counts with its volume positive, whichever way its faces turn, so
// mirrored frames and inside-out exports weigh what they show.
TInertiaEstimate EstimateInertia(const TInertiaInput& input);
