// A vortex lattice over placed strips: each strip cut into chordwise panels,
// each panel a horseshoe vortex on its quarter-panel line with the trailing
// legs running straight back along -x, and its control point at the panel's
// three-quarter line. The influence matrix is factorised once; every solve
// afterwards (angles of attack, polar iterations, speeds) reuses it.
#pragma once

#include "flight_model.h"

#include <functional>
#include <memory>
#include <vector>

struct TLatticePanel {
    int Strip = 0;  // index into the strips the lattice was built over
    Vector3d A;     // bound vortex from A to B
    Vector3d B;
    Vector3d ControlPoint;
    Vector3d Normal;  // the strip's Up
};

// Told the share of the work done (0 to 1); returning false stops the build.
using TProgress = std::function<bool(double share)>;

class TVortexLattice {
public:
    // Builds and factorises the lattice over strips, chordwise panels each;
    // a model that lies mirror-symmetric to the x-z plane is solved on its
    // half (its antisymmetric part, when a load needs one, on demand).
    TVortexLattice(const std::vector<TFlightStrip>& strips, int chordwise, const TProgress& progress = {});
    ~TVortexLattice();
    TVortexLattice(const TVortexLattice&) = delete;
    TVortexLattice& operator=(const TVortexLattice&) = delete;

    // False when the build was stopped through the progress callback.
    bool Complete() const;
    int StripCount() const;
    int Chordwise() const;
    // Whether the mirror-symmetric half solve applies.
    bool Symmetric() const;
    // Unknowns of the factorised system (half the panels when symmetric).
    int Unknowns() const;
    const std::vector<TLatticePanel>& Panels() const;

    // Circulation of every panel per unit speed when strip j's plate stands
    // at angle theta[j] (radians) to a unit onflow.
    std::vector<double> SolvePanels(const std::vector<double>& theta) const;
    // The same summed over each strip's panels.
    std::vector<double> StripCirculation(const std::vector<double>& panelGamma) const;
    // Induced drag of each strip per unit air density and unit speed, from
    // the downwash far behind (the Trefftz plane) of strip circulations.
    std::vector<double> InducedDrag(const std::vector<double>& stripGamma) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Velocity induced at p by a horseshoe of unit circulation from a to b with
// legs running back along -x to infinity.
Vector3d HorseshoeVelocity(const Vector3d& a, const Vector3d& b, const Vector3d& p);
