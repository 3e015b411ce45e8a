// Flight analysis of a parameter set: the vortex lattice over its strips with
// each strip's own polar in the loop, the neutral point, and trimmed power-off
// glide over a range of speeds. One function takes plain data and returns
// plain data, so that the command line, the window and the tests agree.
#pragma once

#include "flight_model.h"
#include "vortex_lattice.h"

#include <optional>
#include <string>
#include <vector>

struct TFlightOptions {
    // Chordwise panels per strip; 0 picks as many as keep the lattice within
    // LatticeBudget unknowns, from 1 to 4.
    int ChordwisePanels = 0;
    // The channel that trims the model in pitch; 0 picks the channel of the
    // flapped strips farthest behind the centre of gravity.
    int PitchChannel = 0;
    // Speeds to trim at [m/s]; empty: SpeedCount speeds from the stall speed
    // up to three times it.
    std::vector<double> Speeds;
    int SpeedCount = 30;
    // Whether to trim at all; the balance needs only the neutral point.
    bool Trim = true;
    double AirDensity = 1.225;  // kg/m³
    double Gravity = 9.81;      // m/s²
    // Steps of each iteration before it gives up and says so.
    int MaxIterations = 100;
    TProgress Progress;
};

constexpr int LatticeBudget = 400;

// One strip at one flight condition.
struct TStripState {
    double Alpha = 0;        // degrees: the effective angle its polar is read at, flap included
    double InducedAngle = 0; // degrees
    double Cl = 0;
    double Cw = 0;
    double Cm = 0;
    double ChordLift = 0;    // c·cl [m]
    // Degrees left to the nearer stall angle of its polar; below 0: stalled.
    double StallMargin = 0;
};

struct TTrimPoint {
    double Speed = 0;        // m/s
    bool Trimmed = false;
    std::string NoTrim;      // why not, in words, when not trimmed
    double Alpha = 0;        // degrees, the model's angle of attack
    double Control = 0;      // pitch channel position, -1 to 1
    double Deflection = 0;   // degrees of the pitch surface at that position
    double CL = 0;
    double CD = 0;
    double GlideRatio = 0;
    double Sink = 0;         // m/s, positive down
    double GlideAngle = 0;   // degrees below the horizon
    std::vector<TStripState> Strips;  // each of the model's strips, in TFlightModel order
};

// The lattice's linear figures, about zero angle of attack, with each
// strip's section lift slope from its polar between -2° and 2°.
struct TLinearFigures {
    double LiftSlope = 0;          // 1/rad, per reference area
    double NeutralPointX = 0;      // m, model x
    double SpanEfficiency = 0;     // Oswald's e from the induced drag far behind
    double InducedDragFactor = 0;  // CDi / CL²
    std::vector<double> ChordLiftSlope;  // per strip, c·dcl/dα [m/rad]; 0 for fins
};

struct TFlightAnalysis {
    // Why nothing could be analysed (no lifting surface, a polar without
    // slope, a stopped run); empty when the figures below mean something.
    std::string Problem;
    std::vector<std::string> Notes;
    TFlightModel Model;
    int Chordwise = 0;
    int Unknowns = 0;
    bool Symmetric = false;
    TLinearFigures Linear;
    std::optional<double> StaticMargin;  // % of the reference chord; positive: stable

    int PitchChannel = 0;    // 0: the model has no pitch control
    std::string PitchChannelSource;  // how it was chosen, in words
    std::vector<TTrimPoint> Table;
    std::string TrimProblem;  // why no speed trims, when none does
    std::optional<double> StallSpeed;  // m/s
    std::vector<int> FirstToStall;     // strips (TFlightModel order) that stall first
    std::optional<double> BestGlideRatio, BestGlideSpeed;
    std::optional<double> MinSink, MinSinkSpeed;
};

// The colour that tells how near a strip is to its stall, 0-255 each: green
// with a margin of 6° or more, through yellow to red at the stall. The span
// plot and the model view's lift bars share it.
struct TStallColour {
    int Red = 0, Green = 0, Blue = 0;
};
TStallColour StallColour(double margin);

// The row of the table whose speed is nearest speed; 0 for an empty table.
int NearestRow(const TFlightAnalysis& a, double speed);

// The whole analysis of a parameter set.
TFlightAnalysis AnalyseFlight(const TModelData& m, const TFlightOptions& options = {});
// The same for a model already placed.
TFlightAnalysis AnalyseFlight(const TFlightModel& model, const TFlightOptions& options = {});

// The lattice's neutral point for the balance: only the linear figures, and
// nothing when the model is too large for it to follow each keystroke (the
// reason is then in Problem).
TFlightAnalysis NeutralPointAnalysis(const TModelData& m);
