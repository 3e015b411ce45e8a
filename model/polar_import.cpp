#include "polar_import.h"

#include "par_writer.h"
#include "readlib.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace {

constexpr double Pi = 3.14159265358979323846;

double Rad(double degrees) { return degrees * Pi / 180; }

std::string Degrees(double value)
{
    std::ostringstream s;
    s << value;
    return s.str();
}

// ---------------------------------------------------------------- reading the table

// The lines of a text one after another, without a list of them all: a file
// of millions of short junk lines would make that list larger than the file.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : rest_(text) {}
    // The next line without its line end; false at the end of the text.
    bool Next(std::string_view& line)
    {
        if (rest_.empty())
            return false;
        const std::size_t end = rest_.find_first_of("\r\n");
        line = rest_.substr(0, end);
        ++number_;
        if (end == std::string_view::npos) {
            rest_ = {};
        } else {
            const std::size_t next = rest_.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
            rest_.remove_prefix(next);
        }
        return true;
    }
    // The number (from 1) of the line Next gave last.
    std::size_t Number() const { return number_; }

private:
    std::string_view rest_;
    std::size_t number_ = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsBlankLine(std::string_view line)
{
    return std::all_of(line.begin(), line.end(), IsBlank);
}

struct Word {
    std::size_t Begin;
    std::size_t End;
    std::string_view Text;
};

std::vector<Word> Words(std::string_view line)
{
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        const std::size_t begin = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        if (i > begin)
            words.push_back({begin, i, line.substr(begin, i - begin)});
    }
    return words;
}

// The line under the column titles: runs of dashes, one per column, at
// least one for each column the import needs.
bool IsDashedLine(std::string_view line)
{
    if (line.find('-') == std::string_view::npos)
        return false;
    for (char c : line)
        if (c != '-' && !IsBlank(c))
            return false;
    return Words(line).size() >= 4;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// How far word w reaches into group g: the length of their overlap, or the
// negated gap between them when they do not meet.
long Overlap(const Word& w, const Word& g)
{
    return static_cast<long>(std::min(w.End, g.End)) - static_cast<long>(std::max(w.Begin, g.Begin));
}

}  // namespace

std::vector<std::string> ColumnTitles(std::string_view titleLine, std::string_view dashedLine,
                                      std::size_t* comparisons)
{
    const std::vector<Word> words = Words(titleLine);
    const std::vector<Word> groups = Words(dashedLine);
    std::vector<std::string> titles(groups.size());
    if (words.size() == groups.size()) {
        for (std::size_t i = 0; i < words.size(); ++i)
            titles[i] = Lower(words[i].Text);
        return titles;
    }
    if (groups.empty())
        return titles;
    // Words and groups both run left to right without overlapping among
    // themselves, so the groups a word meets, or the two it falls between,
    // follow those of the word before: one pass over both.
    std::size_t first = 0;  // the first group that does not end before the word begins
    std::size_t compared = 0;
    for (const Word& w : words) {
        while (first + 1 < groups.size() && groups[first].End <= w.Begin)
            ++first;
        std::size_t best = first > 0 ? first - 1 : first;
        long bestScore = Overlap(w, groups[best]);
        ++compared;
        for (std::size_t g = best + 1; g < groups.size(); ++g) {
            const long score = Overlap(w, groups[g]);
            ++compared;
            if (score > bestScore) {
                bestScore = score;
                best = g;
            }
            if (groups[g].Begin >= w.End)
                break;  // the nearest group to the right; those after it lie farther away
        }
        if (!titles[best].empty())
            titles[best] += ' ';
        titles[best] += Lower(w.Text);
    }
    if (comparisons)
        *comparisons += compared;
    return titles;
}

namespace {

enum Column { ColAlpha, ColCl, ColCd, ColCm, ColumnCount };
constexpr const char* ColumnNames[ColumnCount] = {"alpha", "CL", "CD", "CM"};

struct TableHead {
    std::size_t Index[ColumnCount] = {};
};

// Whether the titles name all four columns; their places go into head, the
// names of those missing into absent.
bool NamesAllColumns(const std::vector<std::string>& titles, TableHead& head, std::string& absent)
{
    for (int c = 0; c < ColumnCount; ++c) {
        const auto at = std::find(titles.begin(), titles.end(), Lower(ColumnNames[c]));
        if (at == titles.end())
            absent += (absent.empty() ? "" : ", ") + std::string(ColumnNames[c]);
        else
            head.Index[c] = static_cast<std::size_t>(at - titles.begin());
    }
    return absent.empty();
}

// Reads lines up to the first dashed line whose title line (the last line
// above it that is not blank) names all four columns; the rows follow it.
// missing collects, for a dashed line that lacks some, which ones, for the
// message.
std::optional<TableHead> FindTable(LineCursor& lines, std::string& missing)
{
    std::string_view title;
    std::size_t titleNumber = 0;  // 0 while no line above is not blank
    std::string_view line;
    while (lines.Next(line)) {
        if (titleNumber > 0 && IsDashedLine(line)) {
            TableHead head;
            std::string absent;
            if (NamesAllColumns(ColumnTitles(title, line), head, absent))
                return head;
            if (missing.empty())
                missing = "line " + std::to_string(titleNumber) + " names no " + absent + " column";
        }
        if (!IsBlankLine(line)) {
            title = line;
            titleNumber = lines.Number();
        }
    }
    return std::nullopt;
}

struct NumberedRow {
    PolarPoint Point;
    std::size_t Line;  // 1-based
};

// The row of a line, or why it cannot be one.
std::optional<PolarPoint> ReadRow(std::string_view line, const TableHead& head, std::string& why)
{
    const std::vector<Word> words = Words(line);
    double values[ColumnCount] = {};
    for (int c = 0; c < ColumnCount; ++c) {
        const std::size_t index = head.Index[c];
        if (index >= words.size()) {
            why = "has no " + std::string(ColumnNames[c]) + " value";
            return std::nullopt;
        }
        if (!ParseParReal(words[index].Text, values[c])) {
            why = "has '" + std::string(words[index].Text) + "' as its " + ColumnNames[c] + " value, which is no number";
            return std::nullopt;
        }
    }
    if (values[ColCd] <= 0) {
        why = "has a CD value that is not above 0";
        return std::nullopt;
    }
    if (std::fabs(values[ColAlpha]) >= 90) {
        why = "has an angle outside -90 to 90 degrees";
        return std::nullopt;
    }
    return PolarPoint{values[ColAlpha], values[ColCl], values[ColCd], values[ColCm]};
}

// The rows left out, each in a sentence, for the first few; the others only
// counted. A file of junk lines would otherwise make a sentence per line, more
// than anyone reads and, for a large file, more than memory holds.
class TNoteList {
public:
    static constexpr std::size_t Kept = 10;

    template <class MakeNote>
    void Add(MakeNote make)
    {
        if (notes_.size() < Kept)
            notes_.push_back(make());
        else
            ++more_;
    }
    std::vector<std::string> Take()
    {
        if (more_ > 0)
            notes_.push_back(std::to_string(more_) + (more_ == 1 ? " further row was" : " further rows were") +
                             " left out for the same kinds of reasons.");
        return std::move(notes_);
    }

private:
    std::vector<std::string> notes_;
    std::size_t more_ = 0;
};

// A value as the parameter file holds it: five significant digits.
double AsWritten(double value)
{
    double written = 0;
    const std::string text = FloatText(value);
    std::from_chars(text.data(), text.data() + text.size(), written);
    return written;
}

bool SameAngleWritten(double a, double b) { return a == b || AsWritten(a) == AsWritten(b); }

// ---------------------------------------------------------------- the full circle

// Viterna and Corrigan's post-stall model on one side of the polar, in the
// angle b (degrees, 0 … 180) measured away from zero on that side. It starts
// at the last measured point of the side (bs, cls, cds), where it meets the
// data, and reaches the flat plate's drag cdMax at 90 degrees. Beyond 90 the
// profile meets the flow with its trailing edge: the mirror image with lift
// weakened to 70 %, and over the last bs degrees lift falls linearly to 0 and
// drag to cd180, the profile's least drag, at 180.
class TViternaSide {
public:
    TViternaSide(double bs, double cls, double cds, double cdMax, double cd180)
        : Bs(bs), Cls(cls), Cds(cds), Cd180(cd180)
    {
        const double s = std::sin(Rad(bs));
        const double c = std::cos(Rad(bs));
        A1 = cdMax / 2;
        B1 = cdMax;
        A2 = (cls - cdMax * s * c) * s / (c * c);
        B2 = (cds - cdMax * s * s) / c;
    }

    PolarPoint At(double b) const
    {
        if (b <= 90)
            return Viterna(b);
        // Strictly below the kink: when Bs is so small that 180 - Bs rounds
        // to 180, the mirror image would be taken at 0 degrees, where the
        // flat-plate term divides by sin 0.
        if (b < 180 - Bs) {
            const PolarPoint mirrored = Viterna(180 - b);
            return {b, -ReversedLift * mirrored.Ca, mirrored.Cw, 0};
        }
        const double t = (180 - b) / Bs;
        return {b, -ReversedLift * Cls * t, Cd180 + (Cds - Cd180) * t, 0};
    }

private:
    static constexpr double ReversedLift = 0.7;

    PolarPoint Viterna(double b) const
    {
        const double a = Rad(b);
        const double s = std::sin(a);
        const double c = std::cos(a);
        return {b, A1 * std::sin(2 * a) + A2 * c * c / s, B1 * s * s + B2 * c, 0};
    }

    double Bs, Cls, Cds, Cd180;
    double A1 = 0, A2 = 0, B1 = 0, B2 = 0;
};

// The moment of a flat plate about its quarter chord: the normal force acts
// at a centre of pressure that moves from 0.325 of the chord at small angles
// to mid-chord at 90 degrees and on to 0.675 when the flow comes from behind
// (Lindenburg's flat-plate model). a in degrees, -180 … 180.
double FlatPlateCm(double a, double ca, double cw)
{
    const double r = Rad(a);
    const double normal = ca * std::cos(r) + cw * std::sin(r);
    return -normal * (0.25 - 0.175 * (1 - 2 * std::fabs(r) / Pi));
}

// The largest drag a plate of this aspect ratio reaches broadside to the flow
// (Viterna and Corrigan's fit to measured plates).
double PlateDrag(double aspectRatio) { return aspectRatio <= 50 ? 1.11 + 0.018 * aspectRatio : 2.01; }

// Where the table needs a row outside the measured range: every whole degree
// beyond it, and the kink where lift starts its linear fall to 180.
std::vector<double> SampleAngles(double measuredEnd)
{
    std::vector<double> angles;
    for (double b = std::floor(measuredEnd) + 1; b <= 180; b += 1)
        angles.push_back(b);
    const double kink = 180 - measuredEnd;
    if (std::find(angles.begin(), angles.end(), kink) == angles.end())
        angles.insert(std::lower_bound(angles.begin(), angles.end(), kink), kink);
    return angles;
}

// The sines and cosines of whole angles such as 90 and 180 degrees are off
// zero by the rounding of pi; what they give (2.8E-19 where a plate meets
// the flow edge-on) is 0.
double ZeroUpToRounding(double value) { return std::fabs(value) < 1e-12 ? 0 : value; }

// The rows beyond one end of the measured range, as angles b away from zero
// on that side. sign is +1 for the upper side and -1 for the lower side: the
// lower side is the upper side's construction mirrored, so that a symmetric
// profile gets a polar with odd ca and cm and even cw.
std::vector<PolarPoint> ExtendSide(const PolarPoint& end, int sign, double cdMax, double cd180)
{
    const double bs = sign * end.Alpha;
    const TViternaSide side(bs, sign * end.Ca, end.Cw, std::max(cdMax, end.Cw), cd180);
    const double cmEnd = sign * end.Cm;
    const double cmJoin = cmEnd - FlatPlateCm(bs, sign * end.Ca, end.Cw);
    std::vector<PolarPoint> rows;
    for (double b : SampleAngles(bs)) {
        PolarPoint p = side.At(b);
        // The measured moment fades into the plate's by 90 degrees, so that
        // the join is continuous.
        const double weight = std::clamp(1 - (b - bs) / (90 - bs), 0.0, 1.0);
        p.Cm = FlatPlateCm(b, p.Ca, p.Cw) + cmJoin * weight;
        rows.push_back({sign * b, sign * ZeroUpToRounding(p.Ca), p.Cw, sign * ZeroUpToRounding(p.Cm)});
    }
    return rows;
}

std::string RangeProblem(const std::vector<PolarPoint>& rows)
{
    if (rows.size() < 2)
        return "it holds fewer than two rows";
    if (!(rows.front().Alpha < 0 && rows.back().Alpha > 0))
        return "its angles run from " + Degrees(rows.front().Alpha) + " to " + Degrees(rows.back().Alpha) +
               " degrees; the extrapolation needs rows below and above 0 degrees";
    return {};
}

// ---------------------------------------------------------------- thinning

struct Tolerance {
    double Ca, Cw, Cm;
};

// Inside the measured range the bounds promised for the import, with a
// margin for the rounding to five digits that showing a polar does; outside
// it the extrapolation is a model anyway and may be coarser.
constexpr Tolerance Inside{0.018, 0.0018, 0.005};
constexpr Tolerance Outside{0.05, 0.05, 0.02};

// How far the row full[j] lies from the line between full[l] and full[r], in
// units of its tolerance (above 1: the row is needed).
double Misfit(const std::vector<PolarPoint>& full, std::size_t l, std::size_t j, std::size_t r, double lo, double hi)
{
    const PolarPoint& a = full[l];
    const PolarPoint& p = full[j];
    const PolarPoint& b = full[r];
    const double t = (p.Alpha - a.Alpha) / (b.Alpha - a.Alpha);
    const Tolerance& tol = p.Alpha >= lo && p.Alpha <= hi ? Inside : Outside;
    const double ca = std::fabs(a.Ca + t * (b.Ca - a.Ca) - p.Ca) / tol.Ca;
    const double cw = std::fabs(a.Cw + t * (b.Cw - a.Cw) - p.Cw) / tol.Cw;
    const double cm = std::fabs(a.Cm + t * (b.Cm - a.Cm) - p.Cm) / tol.Cm;
    return std::max({ca, cw, cm});
}

// The linear interpolation of rows (angles rising) at a.
PolarPoint Interpolate(const std::vector<PolarPoint>& rows, double a)
{
    const auto right = std::lower_bound(rows.begin(), rows.end(), a,
                                        [](const PolarPoint& p, double angle) { return p.Alpha < angle; });
    if (right == rows.begin())
        return rows.front();
    if (right == rows.end())
        return rows.back();
    const PolarPoint& l = *(right - 1);
    const PolarPoint& r = *right;
    const double t = (a - l.Alpha) / (r.Alpha - l.Alpha);
    return {a, l.Ca + t * (r.Ca - l.Ca), l.Cw + t * (r.Cw - l.Cw), l.Cm + t * (r.Cm - l.Cm)};
}

struct Deviation {
    double Ca = 0, Cw = 0;
};

// How far the thinned table strays from the full one inside [lo, hi]; both are
// piecewise linear over the full table's angles, so those are the only places
// to look.
Deviation LargestDeviation(const std::vector<PolarPoint>& full, const std::vector<PolarPoint>& thinned, double lo,
                           double hi)
{
    Deviation d;
    for (const PolarPoint& p : full) {
        if (p.Alpha < lo || p.Alpha > hi)
            continue;
        const PolarPoint q = Interpolate(thinned, p.Alpha);
        d.Ca = std::max(d.Ca, std::fabs(q.Ca - p.Ca));
        d.Cw = std::max(d.Cw, std::fabs(q.Cw - p.Cw));
    }
    return d;
}

// The stall on one side (sign +1 upper, -1 lower), walking the rows away
// from zero: where ca (times sign) is greatest in the measured rows when the
// data falls again after it. Otherwise the data shows no stall on that side,
// and its last point is no stall at all: the lift is taken on beyond it with
// the slope of the last two rows until it reaches the largest lift of the
// extrapolation on that side, which no wing exceeds there; with no slope
// toward it (ca never peaks), the angle of that largest lift. notes says so.
double StallAngle(const std::vector<PolarPoint>& measured, const std::vector<PolarPoint>& full, int sign,
                  std::vector<std::string>& notes)
{
    std::vector<PolarPoint> data(measured.begin(), measured.end());
    if (sign < 0)
        std::reverse(data.begin(), data.end());
    const auto lift = [&](const PolarPoint& p) { return sign * p.Ca; };
    const auto away = [&](const PolarPoint& p) { return sign * p.Alpha; };  // degrees away from zero
    std::size_t peak = 0;
    for (std::size_t i = 1; i < data.size(); ++i)
        if (lift(data[i]) > lift(data[peak]))
            peak = i;
    for (std::size_t i = peak + 1; i < data.size(); ++i)
        if (lift(data[i]) < lift(data[peak]))
            return data[peak].Alpha;

    const PolarPoint& last = data.back();
    const PolarPoint& before = data[data.size() - 2];
    const PolarPoint* largest = nullptr;  // the extrapolation's largest lift up to 90 degrees
    for (const PolarPoint& p : full)
        if (away(p) > away(last) && away(p) <= 90 && (!largest || lift(p) > lift(*largest)))
            largest = &p;
    double reach = away(last) + 1;
    if (largest && lift(*largest) > lift(last)) {
        reach = away(*largest);
        const double slope = (lift(last) - lift(before)) / (away(last) - away(before));
        if (slope > 0)
            reach = std::min(reach, away(last) + (lift(*largest) - lift(last)) / slope);
    }
    const double estimate = sign * std::round(reach * 10) / 10;
    const bool flat = std::all_of(data.begin(), data.end(), [&](const PolarPoint& p) { return p.Ca == data[0].Ca; });
    const std::string side = sign > 0 ? "upper" : "lower";
    notes.push_back("The data shows no stall on the " + side + " side (" +
                    (flat ? std::string("ca is the same at every angle measured")
                          : std::string("ca does not ") + (sign > 0 ? "fall" : "rise") + " again after its " +
                                (sign > 0 ? "largest" : "smallest") + " value, at " + Degrees(data[peak].Alpha) +
                                " degrees") +
                    "); the " + side + " stall is estimated at " + Degrees(estimate) +
                    " degrees from the extrapolation.");
    return estimate;
}

}  // namespace

// ---------------------------------------------------------------- public

TMeasuredPolar ParseAirfoilPolar(std::string_view text, const std::string& fileName)
{
    LineCursor lines(text);
    std::string missing;
    const std::optional<TableHead> head = FindTable(lines, missing);
    if (!head) {
        throw EPolarImportError("The polar file " + fileName + " holds no polar table: " +
                                (missing.empty() ? "no line of column titles (alpha, CL, CD, CM) stands above a "
                                                   "dashed line"
                                                 : missing) +
                                ".");
    }

    TMeasuredPolar result;
    TNoteList notes;
    std::vector<NumberedRow> rows;
    std::string_view line;
    while (lines.Next(line)) {
        if (IsBlankLine(line))
            continue;
        std::string why;
        if (const auto point = ReadRow(line, *head, why))
            rows.push_back({*point, lines.Number()});
        else
            notes.Add([&] { return "Line " + std::to_string(lines.Number()) + " " + why + "; the row was left out."; });
    }

    // Angles that the parameter file would write alike are one angle: the
    // first row of each stays.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const NumberedRow& a, const NumberedRow& b) { return a.Point.Alpha < b.Point.Alpha; });
    for (const NumberedRow& row : rows) {
        if (!result.Rows.empty() && SameAngleWritten(row.Point.Alpha, result.Rows.back().Alpha))
            notes.Add([&] {
                return "Line " + std::to_string(row.Line) + " repeats the angle " + Degrees(result.Rows.back().Alpha) +
                       " of an earlier row; the row was left out.";
            });
        else
            result.Rows.push_back(row.Point);
    }
    result.Notes = notes.Take();
    if (result.Rows.size() < 2)
        throw EPolarImportError("The polar file " + fileName + " holds fewer than two readable rows.");
    return result;
}

std::vector<PolarPoint> ExtendToFullCircle(const std::vector<PolarPoint>& measured, double aspectRatio)
{
    const std::string problem = RangeProblem(measured);
    if (!problem.empty())
        throw EPolarImportError("The polar cannot be extended: " + problem + ".");
    const double cdMax = PlateDrag(aspectRatio);
    double cd180 = measured.front().Cw;
    for (const PolarPoint& p : measured)
        cd180 = std::min(cd180, p.Cw);

    std::vector<PolarPoint> lower = ExtendSide(measured.front(), -1, cdMax, cd180);
    std::vector<PolarPoint> upper = ExtendSide(measured.back(), +1, cdMax, cd180);
    // Rows that the parameter file would write at one angle are one row:
    // measured rows win over extrapolated ones, the ends of the circle over
    // rows near them (a kink within 1e-7 degrees of 90 or 180 would
    // otherwise give two or three rows written alike, with jumping values).
    std::vector<PolarPoint> full;
    const auto rank = [&](const PolarPoint& p, bool isMeasured) { return isMeasured ? 2 : std::fabs(p.Alpha) == 180; };
    std::vector<int> ranks;
    const auto add = [&](const PolarPoint& p, bool isMeasured) {
        const int r = rank(p, isMeasured);
        if (!full.empty() && SameAngleWritten(full.back().Alpha, p.Alpha)) {
            if (r > ranks.back()) {
                full.back() = p;
                ranks.back() = r;
            }
            return;
        }
        full.push_back(p);
        ranks.push_back(r);
    };
    for (auto p = lower.rbegin(); p != lower.rend(); ++p)
        add(*p, false);
    for (const PolarPoint& p : measured)
        add(p, true);
    for (const PolarPoint& p : upper)
        add(p, false);
    return full;
}

std::vector<PolarPoint> ThinPolar(const std::vector<PolarPoint>& full, double measuredMin, double measuredMax,
                                  const std::vector<double>& keep, int maxRows)
{
    if (full.size() <= 2 || static_cast<int>(full.size()) <= maxRows)
        return full;
    std::vector<std::size_t> chosen{0, full.size() - 1};
    for (double angle : keep)
        for (std::size_t j = 0; j < full.size(); ++j)
            if (full[j].Alpha == angle && std::find(chosen.begin(), chosen.end(), j) == chosen.end())
                chosen.push_back(j);
    std::sort(chosen.begin(), chosen.end());

    // Greedy refinement: the row that the current table misses most goes in
    // next, until every row is within its bounds or the table is full.
    while (static_cast<int>(chosen.size()) < maxRows) {
        double worst = 1;
        std::size_t worstRow = 0;
        for (std::size_t s = 0; s + 1 < chosen.size(); ++s)
            for (std::size_t j = chosen[s] + 1; j < chosen[s + 1]; ++j) {
                const double misfit = Misfit(full, chosen[s], j, chosen[s + 1], measuredMin, measuredMax);
                if (misfit > worst) {
                    worst = misfit;
                    worstRow = j;
                }
            }
        if (worstRow == 0)
            break;
        chosen.insert(std::lower_bound(chosen.begin(), chosen.end(), worstRow), worstRow);
    }

    std::vector<PolarPoint> thinned;
    for (std::size_t j : chosen)
        thinned.push_back(full[j]);
    return thinned;
}

TPolarImport ImportAirfoilPolar(const std::string& path, double aspectRatio, double hysteresis)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw EPolarImportError("The polar file " + path + " cannot be opened: " + std::strerror(errno) + ".");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        throw EPolarImportError("The polar file " + path + " cannot be read: " + std::strerror(errno) + ".");
    return ImportAirfoilPolarText(text, path, aspectRatio, hysteresis);
}

TPolarImport ImportAirfoilPolarText(std::string_view text, const std::string& fileName, double aspectRatio,
                                    double hysteresis)
{
    TMeasuredPolar measured = ParseAirfoilPolar(text, fileName);
    const std::string problem = RangeProblem(measured.Rows);
    if (!problem.empty())
        throw EPolarImportError("The polar file " + fileName + " cannot be used: " + problem + ".");

    TPolarImport result;
    result.Notes = std::move(measured.Notes);
    result.MeasuredMin = measured.Rows.front().Alpha;
    result.MeasuredMax = measured.Rows.back().Alpha;
    result.Full = ExtendToFullCircle(measured.Rows, aspectRatio);
    for (const PolarPoint& q : result.Full)
        if (!std::isfinite(q.Ca) || !std::isfinite(q.Cw) || !std::isfinite(q.Cm))
            throw EPolarImportError("The polar file " + fileName +
                                    " cannot be used: its values are too large to extend over the full circle.");

    const double upperStall = StallAngle(measured.Rows, result.Full, +1, result.Notes);
    const double lowerStall = StallAngle(measured.Rows, result.Full, -1, result.Notes);
    const std::vector<double> keep{result.MeasuredMin, result.MeasuredMax, lowerStall, upperStall};
    const std::vector<PolarPoint> rows = ThinPolar(result.Full, result.MeasuredMin, result.MeasuredMax, keep);

    const Deviation off = LargestDeviation(result.Full, rows, result.MeasuredMin, result.MeasuredMax);
    if (off.Ca > 0.02 || off.Cw > 0.002)
        result.Notes.push_back("In 50 rows the polar follows the computed one only to within " + Degrees(off.Ca) +
                               " in ca and " + Degrees(off.Cw) + " in cw inside the measured range.");

    Polar& p = result.Result;
    p.RowCount = static_cast<std::int32_t>(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        p.Alpha[i] = rows[i].Alpha;
        p.Ca[i] = rows[i].Ca;
        p.Cw[i] = rows[i].Cw;
        p.Cm[i] = rows[i].Cm;
    }
    p.UpperStall = upperStall;
    p.LowerStall = lowerStall;
    p.Hysteresis = hysteresis;
    return result;
}
