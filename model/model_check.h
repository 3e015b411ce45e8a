// The model check: mistakes that a parameter set can hold although the reader
// and the dialogs take it without a word, and the balance of the model (its
// wing, centre of gravity, neutral point and static margin).
#pragma once

#include "model_data.h"
#include "value_lines.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class TSeverity : std::uint8_t {
    Error,    // the simulator cannot fly the value as it is meant
    Warning,  // the simulator takes it, but it is most likely a slip
};

struct TFinding {
    TRecordKind Kind = TRecordKind::MainData;
    int Number = 0;     // the element as users count, from 1; 0 for MainData and Hook
    std::string Field;  // "PolarNumber"; "Alpha[3]" for a polar row, "Elements[2].Chord" for a strip
    TSeverity Severity = TSeverity::Warning;
    std::string Message;  // one sentence about the value; the element is named by Kind and Number

    friend bool operator==(const TFinding&, const TFinding&) = default;
};

// An axis-aligned box in model coordinates (x forward, y right, z down).
struct TModelBox {
    Vector3d Min;
    Vector3d Max;
};

// The model point under a vertex of the mesh as the view draws both: the
// inverse of the view's model-to-view mapping (x, y, z) -> (-y, -z, -x).
Vector3d ModelPointOfMeshVertex(double x, double y, double z);
// Grows box, which starts empty, to take p in.
void IncludePoint(std::optional<TModelBox>& box, const Vector3d& p);

// Every finding for m, ordered by record kind and element number. With the
// mesh's bounding box, element positions far outside it are found too.
std::vector<TFinding> CheckModel(const TModelData& m, const std::optional<TModelBox>& meshBounds = std::nullopt);

// Takes the findings one at a time, in the order of the list above.
using TFindingSink = std::function<void(TFinding&&)>;
// The same findings in the same order, handed to sink as they are found, so
// that a caller that writes them out needs not hold them all.
void CheckModel(const TModelData& m, const std::optional<TModelBox>& meshBounds, const TFindingSink& sink);

bool HasErrors(const std::vector<TFinding>& findings);

// Who uses polar polarNumber (counted from 1), as a sentence: "Wing 1 and
// fuselage element 2 use it."; empty when no wing or fuselage element does.
std::string PolarUsersText(const TModelData& m, std::int32_t polarNumber);

// "Wing 2", "MainData": the element a finding is about, in words.
std::string FindingElementText(const TFinding& finding);

// The ElementKind the model view selects for a record kind; ekNothing for
// records without a marker (MainData, Polar, VMixer).
ElementKind ElementKindOf(TRecordKind kind);

// The balance of a model. The main wing is the largest surface that lifts
// upward together with the surfaces beside it (its halves or panels).
struct TBalance {
    double Mass = 0;                   // kg
    Vector3d CenterOfGravity;          // m
    double WingArea = 0;               // m², the main wing's strips; 0 without a wing
    double Span = 0;                   // m, the main wing's strips from tip to tip across the flight direction (y)
    double MeanAerodynamicChord = 0;   // m
    double WingLoading = 0;            // g/dm²
    std::optional<double> NeutralPointX;  // m, model x
    std::optional<double> StaticMargin;   // % of the mean aerodynamic chord; positive: the centre of gravity lies ahead
    std::string NoNeutralPoint;        // why there is no estimate, when there is none
    // The classical neutral-point equation's estimate, kept beside the
    // lattice's figure above for comparison.
    std::optional<double> ClassicalNeutralPointX;
    std::optional<double> ClassicalStaticMargin;
};

// The balance with the vortex lattice's neutral point (and the classical
// estimate beside it). A model with more lifting strips than the balance can
// follow as the user types gets only the classical estimate, with the reason.
TBalance ComputeBalance(const TModelData& m);

// The balance with the classical neutral-point equation only, in
// NeutralPointX and StaticMargin; cheap, and what the lattice refers its
// coefficients to (the main wing's area, span and chord).
TBalance ComputeClassicalBalance(const TModelData& m);

// The pieces of the neutral-point estimate, for the balance and its tests.

// Lift slope [1/rad] of a polar's profile between -2° and 2°, or nothing when
// the table cannot give one (fewer than two rows, angles that do not rise, a
// table that does not span that range).
std::optional<double> SectionLiftSlope(const Polar& p);

// Lift slope [1/rad] of a straight wing of the given aspect ratio whose
// profile has the lift slope a0 [1/rad] (Helmbold's equation).
double FiniteWingLiftSlope(double a0, double aspectRatio);

// Downwash gradient dε/dα far behind a wing of lift slope a [1/rad] and the
// given aspect ratio: 2a / (πA), the lifting-line value for elliptic loading.
double DownwashGradient(double a, double aspectRatio);

struct TLiftingSurface {
    double Area = 0;                // m²
    double AerodynamicCenterX = 0;  // m, model x
    double LiftSlope = 0;           // 1/rad, per its own area
    double DownwashGradient = 0;    // dε/dα at the surface, from the main wing
};

// Neutral point x of a main wing with further surfaces (tails, canards) by
// the classical neutral-point equation; see the definition for its assumptions.
double NeutralPointX(const TLiftingSurface& wing, const std::vector<TLiftingSurface>& others);
