// Importing the polar of an airfoil computed by a 2-D airfoil analysis
// program: its text table over a small range of angles becomes a polar over
// the whole circle that fits the 50 rows of a Polar.
#pragma once

#include "model_data.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A polar file that cannot be imported; what() names the file and says why.
class EPolarImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The rows a polar file holds, sorted by angle, no two alike once written
// with five significant digits, and the rows that were left out, each as a
// sentence naming its line (the first few; a last sentence counts the rest).
struct TMeasuredPolar {
    std::vector<PolarPoint> Rows;
    std::vector<std::string> Notes;
};

// One title per run of dashes in dashedLine, from the words of titleLine above
// it, lower-cased: titles may hold blanks ("Top Xtr"), so each word goes to
// the run it overlaps most, or the nearest; when the counts agree (tab-separated
// titles need not line up) they pair in order. Work grows with the length of
// the two lines, not with their product; comparisons, when given, is increased
// by the number of word-to-run comparisons made.
std::vector<std::string> ColumnTitles(std::string_view titleLine, std::string_view dashedLine,
                                      std::size_t* comparisons = nullptr);

// Reads the table of text under the line of column titles (alpha, CL, CD and
// CM in any order and case, more columns allowed) and its dashed line; rows
// that do not read are skipped and reported. Raises EPolarImportError, naming
// fileName, when there is no such table or fewer than two rows read.
TMeasuredPolar ParseAirfoilPolar(std::string_view text, const std::string& fileName);

// The measured rows (angles rising, at least one below and one above 0°, all
// within ±90°) extended to -180° … 180° with Viterna and Corrigan's flat-plate
// extrapolation for ca and cw and a flat-plate centre of pressure for cm,
// joined continuously at both ends of the measured range. Rows one degree
// apart outside the measured range; the measured rows unchanged.
std::vector<PolarPoint> ExtendToFullCircle(const std::vector<PolarPoint>& measured, double aspectRatio);

// The rows of full (angles rising) thinned to at most maxRows, kept wherever
// leaving a row out would move the interpolated curves by more than
// 0.02 in ca or 0.002 in cw inside [measuredMin, measuredMax] (looser bounds
// outside). Always keeps the first and last rows and those named in keep.
std::vector<PolarPoint> ThinPolar(const std::vector<PolarPoint>& full, double measuredMin, double measuredMax,
                                  const std::vector<double>& keep, int maxRows = MaxPolarPoints);

// Everything an import yields: the polar and how it came about.
struct TPolarImport {
    Polar Result;                     // RowCount <= MaxPolarPoints
    std::vector<PolarPoint> Full;     // the full-circle table before thinning
    double MeasuredMin = 0;           // the measured range [°]
    double MeasuredMax = 0;
    std::vector<std::string> Notes;   // rows of the file left out, bounds not met: one sentence each
};

// Reads the polar file at path and makes the polar: the full circle thinned
// to at most 50 rows, UpperStall and LowerStall at the largest and smallest
// ca of the measured range, Hysteresis as given. A side whose data shows no
// stall (ca still rising at the largest angle, still falling at the smallest,
// or never peaking at all) gets its stall where the extrapolated ca first
// peaks beyond the data, and a remark says so. Angles stay distinct once
// written with five significant digits; extrapolated values that are zero up
// to rounding are 0. Raises EPolarImportError with a sentence naming the file
// for anything it cannot use.
TPolarImport ImportAirfoilPolar(const std::string& path, double aspectRatio = 10, double hysteresis = 2);
// ImportAirfoilPolar on text already read; fileName names it in messages.
TPolarImport ImportAirfoilPolarText(std::string_view text, const std::string& fileName, double aspectRatio = 10,
                                    double hysteresis = 2);
