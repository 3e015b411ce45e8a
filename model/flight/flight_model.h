// The parameter set as the flight analysis sees it: every strip of every wing
// placed in model space, the polars they read, the bodies that only add drag,
// and the mass and centre of gravity. Plain data, so that the command line,
// the window and the tests hand the analysis the same thing.
#pragma once

#include "math_u.h"
#include "model_data.h"

#include <string>
#include <vector>

// One strip as the file places it. Its lift acts on the quarter-chord line
// from Start to End; Chord runs along ChordDirection (trailing edge to
// leading edge, incidence included); Up is the side its positive lift
// coefficient pushes toward.
struct TFlightStrip {
    int Wing = 0;   // 0-based wing slot
    int Strip = 0;  // 0-based strip of the wing
    Vector3d Start;
    Vector3d End;
    Vector3d ChordDirection;
    Vector3d Up;
    double Chord = 0;          // m
    double Width = 0;          // m, across the chord: what the lift acts on
    int Polar = 0;             // 0-based polar slot
    double FlapRatio = 0;      // flap chord over chord, 0 to 1
    double MaxDeflection = 0;  // degrees at full channel
    int Channel = 0;           // control channel of the flap; 0: none
    bool Fin = false;          // lift has no vertical part: side force only

    Vector3d QuarterChordMiddle() const
    {
        return {(Start.x + End.x) / 2, (Start.y + End.y) / 2, (Start.z + End.z) / 2};
    }
    double Area() const { return Chord * Width; }
};

// A body that adds drag but no lift: a fuselage element (its polar's cw at
// the model's angle of attack) or a drag element (its fixed cw).
struct TFlightBody {
    Vector3d Position;
    double Area = 0;          // m², the reference area
    int Polar = -1;           // 0-based polar slot; -1: DragCoefficient instead
    double DragCoefficient = 0;
};

// The surface the coefficients refer to: the main wing of the balance.
struct TReferenceWing {
    double Area = 0;  // m²
    double Span = 0;  // m
    double MeanAerodynamicChord = 0;  // m
    double AspectRatio() const { return Area > 0 ? Span * Span / Area : 0; }
};

struct TFlightModel {
    double Mass = 0;  // kg
    Vector3d CenterOfGravity;
    TReferenceWing Reference;
    std::vector<TFlightStrip> Strips;
    std::vector<Polar> Polars;
    std::vector<TFlightBody> Bodies;
    std::vector<VMixer> Mixers;
    // Why a strip, wing or body was left out, one sentence each.
    std::vector<std::string> Notes;
    // A reason that no analysis is possible (no lifting surface, a polar a
    // strip needs that does not exist or has no rising angles); empty if none.
    std::string Problem;
};

// Places every strip of m's wings: automatic wings cut into equal strips
// with chords growing linearly from end to end, element wings strip by strip
// from their relative starts; both run from Position - Span/2 along
// YDirection to Position + Span/2. Strips of no width or chord are left out
// with a note. Drag elements on a channel count as retracted air brakes.
TFlightModel FlightModelOf(const TModelData& m);

// Thin-aerofoil flap effectiveness dα/dδ for a plain flap of the given share
// of the chord: 1 - (θ - sin θ)/π with cos θ = 2E - 1 (Glauert).
double FlapEffectiveness(double flapChordRatio);
// Thin-aerofoil change of the quarter-chord moment coefficient per radian of
// flap: -sin θ (1 - cos θ) / 2, with θ as above.
double FlapMomentPerRadian(double flapChordRatio);

// ca, cw and cm of a polar at an angle of attack in degrees, interpolated
// linearly between rows (which must rise) and held at the table's ends.
struct TSectionCoefficients {
    double Ca = 0;
    double Cw = 0;
    double Cm = 0;
    double CaSlope = 0;  // per degree, of the row interval the angle lies in; 0 beyond the table
};
TSectionCoefficients PolarAt(const Polar& p, double alphaDegrees);
