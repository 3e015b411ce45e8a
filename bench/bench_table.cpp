// The benchmark table: every speed and memory goal of the editor measured
// side by side with its peer in one run, each side in fresh processes,
// interleaved (see paired_runs.h), one row per comparison.
//
//   bench_table [--rows x,xfloor,editor,paint,drag,startup,par,lint,flight] [--sizes 10000,...] [--pairs N] [--dir DIR]
//               [--markdown]   the rows as one Markdown table, printed once all are in
//   bench_table --load FILE        one in-process load as the editor does it (for a profiler)
//   bench_table --digest FILE...   a hash of every mesh as the editor loads it, one line each
//   bench_table --write TRIANGLES text|binary FILE   the grid mesh the .x rows load
//   bench_table --x-floor FILE     every number of a text .x file converted, on one thread
//   bench_table --par-read FILE | --par-floor FILE   time a .par read or its tokenizing floor
//   bench_table --flight-lattice | --flight-lu N      the full capacity's lattice, or Eigen's LU of N x N
//   bench_table --flight-analyse typical|full         the whole flight analysis of a model
//
// xfile_bench is the same program with the .x rows only. Rows whose peer is
// missing (Assimp's command-line tool, a display) are skipped with a note.
#include "flight/flight_analysis.h"
#include "flight_models.h"
#include "paired_runs.h"
#include "par_capacity.h"
#include "xfile_bench_gen.h"
#include "xfile_floor.h"
#include "xfile_load.h"

#include <Eigen/Dense>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifndef KESTRIX_BENCH_DEFAULT_ROWS
#define KESTRIX_BENCH_DEFAULT_ROWS "x,xfloor,editor,paint,drag,startup,par,lint,flight"
#endif

namespace fs = std::filesystem;

namespace {

struct Options {
    std::string rows = KESTRIX_BENCH_DEFAULT_ROWS;
    std::vector<long> sizes{10000, 100000, 1000000, 4000000};
    int pairs = 0;  // 0: by size
    fs::path dir = fs::temp_directory_path() / "kestrix_bench";
};

bool Wants(const Options& o, const char* row)
{
    const std::string list = "," + o.rows + ",";
    return list.find(std::string(",") + row + ",") != std::string::npos;
}

// Enough pairs for a stable median without taking all day on the large files.
int PairsFor(const Options& o, long triangles)
{
    if (o.pairs > 0)
        return o.pairs;
    return triangles <= 100000 ? 15 : triangles <= 1000000 ? 9 : 5;
}

std::string SizeLabel(long triangles)
{
    if (triangles >= 1000000)
        return std::to_string(triangles / 1000000) + "M";
    return std::to_string(triangles / 1000) + "k";
}

// --- the printers every row goes through ---------------------------------------
//
// On the console each row is printed as soon as it is measured; with
// --markdown the rows are gathered and printed at the end as one Markdown
// table (the README's measured table is pasted from it), the notes below it.

bool gMarkdown = false;
std::vector<std::string> gMarkdownRows, gMarkdownNotes;

// One goal of a row: its limit as text ("<=1.50", empty for none) and
// whether the measured median keeps it.
struct GoalCell {
    std::string limit;
    bool met = true;
};

GoalCell RatioGoal(double value, double goal)
{
    if (goal <= 0)
        return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "<=%.2f", goal);
    return {buf, value <= goal};
}

std::string Number(double value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", value);
    return buf;
}

std::string SpreadText(const Spread& s, const char* separator)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f [%.3f%s%.3f]", s.median, s.min, separator, s.max);
    return buf;
}

// A row as its cells; "-" where the row has nothing to show.
struct RowCells {
    std::string label;
    std::string n = "-";
    std::string aMs = "-", bMs = "-";
    std::optional<Spread> time;  // the time ratio A/B
    std::string timeText;        // in its place, when the row has none
    GoalCell timeGoal;
    std::string aMiB = "-", bMiB = "-";
    std::optional<Spread> peak;  // the peak memory ratio A/B
    std::string peakText;
    GoalCell peakGoal;
};

std::string ConsoleGoal(const GoalCell& g)
{
    return g.limit.empty() ? "-" : g.limit + (g.met ? " ok" : " MISS");
}

// Goal: the median ratio at most `goal`; 0 for none. "<=1.50 ok" or "-".
std::string Verdict(double value, double goal)
{
    return ConsoleGoal(RatioGoal(value, goal));
}

std::string CellOf(const std::optional<Spread>& ratio, const std::string& text, const char* separator)
{
    return ratio ? SpreadText(*ratio, separator) : text.empty() ? "-" : text;
}

void EmitRow(const RowCells& c)
{
    if (!gMarkdown) {
        std::printf("%-34s %3s %10s %10s  %-22s %-9s %8s %8s  %-22s %-9s\n", c.label.c_str(), c.n.c_str(),
                    c.aMs.c_str(), c.bMs.c_str(), CellOf(c.time, c.timeText, " ").c_str(),
                    ConsoleGoal(c.timeGoal).c_str(), c.aMiB.c_str(), c.bMiB.c_str(),
                    CellOf(c.peak, c.peakText, " ").c_str(), ConsoleGoal(c.peakGoal).c_str());
        std::fflush(stdout);
        return;
    }
    const bool timeMissed = !c.timeGoal.limit.empty() && !c.timeGoal.met;
    const bool peakMissed = !c.peakGoal.limit.empty() && !c.peakGoal.met;
    const std::string verdict = timeMissed && peakMissed                             ? "MISS (time, memory)"
                                : timeMissed                                         ? "MISS (time)"
                                : peakMissed                                         ? "MISS (memory)"
                                : c.timeGoal.limit.empty() && c.peakGoal.limit.empty() ? "-"
                                                                                       : "ok";
    const auto goal = [](const GoalCell& g) { return g.limit.empty() ? std::string("-") : g.limit; };
    gMarkdownRows.push_back("| " + c.label + " | " + c.n + " | " + c.aMs + " | " + c.bMs + " | " +
                            CellOf(c.time, c.timeText, ", ") + " | " + goal(c.timeGoal) + " | " + c.aMiB + " | " +
                            c.bMiB + " | " + CellOf(c.peak, c.peakText, ", ") + " | " + goal(c.peakGoal) + " | " +
                            verdict + " |");
}

// A line that is not a row: a skipped row, a figure in words.
void PrintNote(const std::string& text)
{
    if (gMarkdown) {
        gMarkdownNotes.push_back(text);
        return;
    }
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

std::string PaddedLabel(const std::string& label)
{
    return label + std::string(label.size() < 34 ? 34 - label.size() : 0, ' ');
}

void PrintHeader()
{
    if (gMarkdown)
        return;
    std::printf("%-34s %3s %10s %10s  %-22s %-9s %8s %8s  %-22s %-9s\n", "comparison (A vs B)", "n", "A ms",
                "B ms", "time A/B med [min max]", "goal", "A MiB", "B MiB", "peak A/B med [min max]", "goal");
}

// The gathered Markdown table, once every row is in.
void PrintMarkdownTable()
{
    if (!gMarkdown)
        return;
    std::printf("| Row | n | A ms | B ms | time A/B median [least, greatest] | time goal | A MiB | B MiB "
                "| memory A/B median [least, greatest] | memory goal | verdict |\n"
                "|---|---:|---:|---:|---|---|---:|---:|---|---|---|\n");
    for (const std::string& row : gMarkdownRows)
        std::printf("%s\n", row.c_str());
    for (const std::string& note : gMarkdownNotes)
        std::printf("\n%s\n", note.c_str());
    std::fflush(stdout);
}

void PrintFailed(const std::string& label)
{
    if (!gMarkdown) {
        PrintNote(PaddedLabel(label) + " failed: a run of either side did not finish cleanly");
        return;
    }
    RowCells c;
    c.label = label;
    c.timeText = "failed: a run of either side did not finish cleanly";
    EmitRow(c);
}

// The time ratio in the time columns and the peak memory ratio in the memory
// columns, each beside its own goal (0 for none).
void PrintRow(const std::string& label, const PairedResult& r, double timeGoal, double peakGoal)
{
    if (!r.ok) {
        PrintFailed(label);
        return;
    }
    RowCells c;
    c.label = label;
    c.n = std::to_string(r.pairs);
    c.aMs = Number(r.a.median);
    c.bMs = Number(r.b.median);
    c.time = r.ratio;
    c.timeGoal = RatioGoal(r.ratio.median, timeGoal);
    c.aMiB = Number(r.peakA.median);
    c.bMiB = Number(r.peakB.median);
    c.peak = r.peakRatio;
    c.peakGoal = RatioGoal(r.peakRatio.median, peakGoal);
    EmitRow(c);
}

// A memory figure in words (resident memory against start-up and the mesh)
// in the memory columns, beside its goal on `value` (0 for none).
void PrintMemoryFigure(const std::string& label, std::size_t n, const std::string& figure, double value,
                       double goal)
{
    // A figure without a label continues the row above on the console; a
    // Markdown row names it again.
    static std::string lastLabel;
    if (!label.empty())
        lastLabel = label;
    if (!gMarkdown) {
        std::printf("%-34s %3zu   %s   %s\n", label.c_str(), n, figure.c_str(),
                    Verdict(value, goal).c_str());
        std::fflush(stdout);
        return;
    }
    RowCells c;
    c.label = lastLabel;
    c.n = std::to_string(n);
    c.peakText = figure;
    c.peakGoal = RatioGoal(value, goal);
    EmitRow(c);
}

// --- .x load against Assimp ----------------------------------------------------

void XRows(const Options& o)
{
    const bool assimp = InPath("assimp");
    std::vector<std::pair<long, double>> costs[2];  // per encoding: triangles, ms per million
    for (long size : o.sizes) {
        for (int binary = 0; binary < 2; ++binary) {
            const fs::path file = o.dir / ("grid_" + SizeLabel(size) + (binary ? "_binary.x" : "_text.x"));
            if (!fs::exists(file) && !WriteGridMesh(file.string(), size, binary)) {
                PrintNote("cannot write " + file.string());
                return;
            }
            const std::string label = ".x " + SizeLabel(size) + (binary ? " binary" : " text") + " vs assimp";
            const Command ours{{KESTRIX_TOOL, "xinfo", file.string()}, {}, {}};
            if (!assimp) {
                // Without the peer, ours alone, so that the row still shows a time.
                const PairedResult r = RunPaired(ours, ours, PairsFor(o, size));
                RowCells c;
                c.label = ".x " + SizeLabel(size) + (binary ? " binary" : " text");
                c.n = std::to_string(r.pairs);
                c.aMs = Number(r.a.median);
                c.timeText = "(assimp not in PATH: comparison skipped)";
                EmitRow(c);
                costs[binary].push_back({size, r.a.median / (static_cast<double>(size) / 1e6)});
                continue;
            }
            const Command theirs{{"assimp", "info", file.string(), "-r"}, {}, {}};
            const PairedResult r = RunPaired(ours, theirs, PairsFor(o, size));
            const bool goalRow = size == 1000000;
            PrintRow(label, r, goalRow ? (binary ? 0.2 : 0.15) : 0, goalRow ? 0.25 : 0);
            costs[binary].push_back({size, r.a.median / (static_cast<double>(size) / 1e6)});
        }
    }
    for (int binary = 0; binary < 2; ++binary) {
        std::string line = std::string("  ") + (binary ? "binary" : "text  ") + ": ms per million triangles";
        for (const auto& [size, cost] : costs[binary])
            line += "  " + SizeLabel(size) + " " + std::to_string(static_cast<long>(cost + 0.5));
        PrintNote(line + "   (linear: the large sizes alike; small files pay the process start)");
    }
}

// The same runs with each run's CPU time (every thread's, to its exit) as
// its figure in place of its wall time.
PairedResult CpuTimes(const PairedResult& r)
{
    PairedResult cpu = r;
    cpu.a = r.cpuA;
    cpu.b = r.cpuB;
    cpu.ratio = r.cpuRatio;
    return cpu;
}

// --- the text .x load against its floor -----------------------------------------------

// The text load against the least a single thread must do with the file: map
// it and convert every number once. Reading on several threads, the load may
// spend a little more processor time than the floor but should take far less
// time; what fresh memory costs it shows in its page faults.
void XFloorRows(const Options& o)
{
    const fs::path file = o.dir / "grid_1M_text.x";
    if (!fs::exists(file) && !WriteGridMesh(file.string(), 1000000, false)) {
        PrintNote("cannot write " + file.string());
        return;
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const PairedResult r = RunPaired(Command{{KESTRIX_TOOL, "xinfo", file.string()}, {}, {}},
                                     Command{{self, "--x-floor", file.string()}, {}, {}}, o.pairs > 0 ? o.pairs : 9);
    PrintRow("xinfo 1M text CPU vs floor", CpuTimes(r), 1.5, 0);
    PrintRow("xinfo 1M text wall vs floor", r, 0.5, 0);
    if (!r.ok)
        return;
    const double mib = static_cast<double>(fs::file_size(file)) / (1 << 20);
    const auto perMiB = [mib](const Spread& s) { return Spread{s.median / mib, s.min / mib, s.max / mib}; };
    const Spread a = perMiB(r.faultsA), b = perMiB(r.faultsB);
    char line[200];
    std::snprintf(line, sizeof line, "%-34s %3d   page faults per MiB loaded: xinfo %.1f [%.1f %.1f], floor %.1f [%.1f %.1f]",
                  "xinfo 1M text page faults", r.pairs, a.median, a.min, a.max, b.median, b.min, b.max);
    PrintNote(line);
}

// --- the editor ------------------------------------------------------------------

void SkippedWithoutDisplay(const std::string& rows)
{
    PrintNote(PaddedLabel(rows) + " skipped: no display (run under scripts/xvfb-exec.sh)");
}

Command Editor(const std::vector<std::string>& args, const std::string& mode, const std::string& key)
{
    Command c{{KESTRIX_EDITOR}, {"KESTRIX_BENCH=" + mode, "QT_QPA_PLATFORM=xcb"}, key};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    return c;
}

fs::path MeshWithFullPar(const Options& o)
{
    const fs::path mesh = o.dir / "editor_1M_binary.x";
    if (!fs::exists(mesh))
        WriteGridMesh(mesh.string(), 1000000, true);
    WriteFullCapacityPar((o.dir / "editor_1M_binary.par").string());
    return mesh;
}

// A row whose goal is on the median ratio and on every pair: the greatest
// pairwise ratio below ceiling, so that no run of A was as slow as its B.
void PrintFloorRow(const std::string& label, const PairedResult& r, double goal, double ceiling)
{
    PrintRow(label, r, goal, 0);
    if (!r.ok)
        return;
    if (!gMarkdown) {
        std::printf("%-34s %3d   every pair: greatest time ratio %.3f   <%.2f %s\n", "", r.pairs, r.ratio.max, ceiling,
                    r.ratio.max < ceiling ? "ok" : "MISS");
        std::fflush(stdout);
        return;
    }
    RowCells c;
    c.label = "  the same, every pair";
    c.n = std::to_string(r.pairs);
    char text[64], limit[32];
    std::snprintf(text, sizeof text, "greatest %.3f", r.ratio.max);
    std::snprintf(limit, sizeof limit, "<%.2f", ceiling);
    c.timeText = text;
    c.timeGoal = {limit, r.ratio.max < ceiling};
    EmitRow(c);
}

// The editor's transform, lighting and view size in pixels as its paint run
// prints them, added to the raw OpenGL peer's options, so that both draw the
// same picture. False when the editor printed none. The editor is asked once
// per mesh: the Open and FormPaint rows draw the same file.
bool WithEditorsCamera(Command& raw, const fs::path& mesh)
{
    static std::map<fs::path, std::string> printed;
    auto [it, fresh] = printed.try_emplace(mesh);
    if (fresh)
        it->second = RunOnce(Editor({mesh.string()}, "paint", "paint_ms=")).out;
    const std::string& out = it->second;
    for (const auto& [key, option] : {std::pair{" mvp=", "--mvp"}, std::pair{" wv=", "--wv"},
                                      std::pair{" light=", "--light"}, std::pair{" view_px=", "--size"}}) {
        const std::size_t at = out.find(key);
        if (at == std::string::npos)
            return false;
        const std::size_t begin = at + std::strlen(key);
        raw.argv.insert(raw.argv.end(), {option, out.substr(begin, out.find_first_of(" \n", begin) - begin)});
    }
    return true;
}

void EditorRows(const Options& o)
{
    if (!std::getenv("DISPLAY")) {
        SkippedWithoutDisplay("editor rows");
        return;
    }
    const fs::path mesh = MeshWithFullPar(o);
    const int pairs = o.pairs > 0 ? o.pairs : 7;
    const PairedResult r = RunPaired(Editor({mesh.string()}, "open", "open_ms="),
                                     Command{{KESTRIX_TOOL, "xinfo", mesh.string()}, {}, {}}, pairs);
    PrintRow("editor Open->frame 1M vs xinfo", r, 1.3, 0);
    if (!r.ok)
        return;
    // The floor under that goal: the same load, an upload and one frame
    // drawn with OpenGL directly, with the editor's camera into its view's
    // pixels. With a software rasteriser most of the time and memory of a
    // first frame of a million triangles is its own.
    Command raw{{KESTRIX_RAW_GL, mesh.string(), "--open"}, {"QT_QPA_PLATFORM=xcb"}, "open_ms="};
    if (!WithEditorsCamera(raw, mesh)) {
        PrintFailed("editor Open->frame 1M vs raw GL");
        return;
    }
    const PairedResult floor = RunPaired(Editor({mesh.string()}, "open", "open_ms="), raw, pairs);
    PrintFloorRow("editor Open->frame 1M vs raw GL", floor, 0.8, 1.0);
    // Memory after opening against start-up memory plus a few times the
    // mesh: once the mesh is in place (before the rasteriser's first frame),
    // after that frame, and the raw OpenGL peer after its frame.
    const auto excessOf = [](const std::vector<RunResult>& runs, const char* key) {
        std::vector<double> excess;
        for (const RunResult& run : runs) {
            const double start = Reported(run.out, "rss_start_kib="), after = Reported(run.out, key);
            const double meshBytes = Reported(run.out, "mesh_bytes=");
            if (start > 0 && after > 0 && meshBytes > 0)
                excess.push_back((after - start) * 1024.0 / meshBytes);
        }
        return SpreadOf(excess);
    };
    const auto printExcess = [](const char* label, const char* when, std::size_t n, const Spread& s, double goal) {
        char figure[160];
        std::snprintf(figure, sizeof figure, "%s: start-up + %.2f [%.2f %.2f] x the mesh's size", when, s.median,
                      s.min, s.max);
        PrintMemoryFigure(label, n, figure, s.median, goal);
    };
    printExcess("editor memory after Open 1M", "mesh in place, before the first frame", r.lastA.size(),
                excessOf(r.lastA, "rss_loaded_kib="), 2.0);
    printExcess("", "after the first frame", r.lastA.size(), excessOf(r.lastA, "rss_open_kib="), 3.0);
    if (floor.ok)
        printExcess("raw GL memory after Open 1M", "after the first frame", floor.lastB.size(),
                    excessOf(floor.lastB, "rss_open_kib="), 0);
}

// Both sides draw the same mesh with the same transform, lighting and culling
// into as many pixels (the editor's view, not its whole window), and time a
// frame alike: the median of 31 after 3 unmeasured, each to glFinish. The
// memory columns hold each process's peak, with the mesh and the editor's
// parameter set in place.
void PaintRow(const Options& o)
{
    if (!std::getenv("DISPLAY")) {
        SkippedWithoutDisplay("FormPaint row");
        return;
    }
    const fs::path mesh = MeshWithFullPar(o);
    const int pairs = o.pairs > 0 ? o.pairs : 9;  // a run is a load and 34 frames: a few seconds
    Command raw{{KESTRIX_RAW_GL, mesh.string()}, {"QT_QPA_PLATFORM=xcb"}, "paint_ms="};
    if (!WithEditorsCamera(raw, mesh)) {
        PrintFailed("FormPaint 1M+full lists vs raw GL");
        return;
    }
    const PairedResult r = RunPaired(Editor({mesh.string()}, "paint", "paint_ms="), raw, pairs);
    PrintRow("FormPaint 1M+full lists vs raw GL", r, 1.1, 0);
}

// A drag step against a frame drawn whole, both measured in each run of one
// editor process (KESTRIX_BENCH=drag), interleaved there step by step: the
// row's ratio is each run's median step over its median full frame, so no
// pairing of processes is needed. The peak is the process's, for both.
void DragRow(const Options& o)
{
    const char* label = "drag step 1M vs full frame";
    if (!std::getenv("DISPLAY")) {
        SkippedWithoutDisplay(label);
        return;
    }
    const fs::path mesh = MeshWithFullPar(o);
    const int runs = o.pairs > 0 ? o.pairs : 5;
    const Command editor = Editor({mesh.string()}, "drag", "drag_ms=");
    RunOnce(editor);  // brings the files into the page cache
    std::vector<double> steps, frames, ratios, peaks;
    for (int i = 0; i < runs; ++i) {
        const RunResult r = RunOnce(editor);
        const double step = Reported(r.out, "drag_ms="), frame = Reported(r.out, "frame_ms=");
        if (!r.ok || step < 0 || frame <= 0 || Reported(r.out, "drag_mesh_draws=") != 0) {
            PrintNote(PaddedLabel(label) + " failed: a run did not finish cleanly or drew the mesh in a drag step");
            return;
        }
        steps.push_back(step);
        frames.push_back(frame);
        ratios.push_back(step / frame);
        peaks.push_back(r.peakMiB);
    }
    RowCells c;
    c.label = label;
    c.n = std::to_string(runs);
    char step[32];
    std::snprintf(step, sizeof step, "%.2f", SpreadOf(steps).median);
    c.aMs = step;
    c.bMs = Number(SpreadOf(frames).median);
    c.time = SpreadOf(ratios);
    c.timeGoal = RatioGoal(c.time->median, 0.1);
    c.aMiB = Number(SpreadOf(peaks).median);
    EmitRow(c);
}

// Time from starting the process to its first frame shown (both print the
// steady clock's reading at that frame), not to its exit: what a process
// does after its first frame, such as tearing down, is not start-up. Both
// windows are 1024 x 768. The memory columns hold each process's peak. The
// CPU time of the whole process (every thread, to its exit) is shown below
// without a goal: the rasteriser's threads make it differ from the time.
void StartupRow(const Options& o)
{
    if (!std::getenv("DISPLAY")) {
        SkippedWithoutDisplay("start-up row");
        return;
    }
    const int pairs = o.pairs > 0 ? o.pairs : 15;  // a run is well under a second; its spread is wide
    Command editor = Editor({}, "startup", "frame_clock_ns=");
    editor.reportsSteadyClock = true;
    Command empty{{KESTRIX_EMPTY_GL}, {"QT_QPA_PLATFORM=xcb"}, "frame_clock_ns="};
    empty.reportsSteadyClock = true;
    const PairedResult r = RunPaired(editor, empty, pairs);
    PrintRow("start-up to frame vs empty Qt GL", r, 1.5, 0);
    PrintRow("  the same, CPU to exit", CpuTimes(r), 0, 0);
}

void ParRow(const Options& o)
{
    const fs::path par = o.dir / "full_capacity.par";
    WriteFullCapacityPar(par.string());
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const int pairs = o.pairs > 0 ? o.pairs : 9;
    const PairedResult r = RunPaired(Command{{self, "--par-read", par.string()}, {}, "ms="},
                                     Command{{self, "--par-floor", par.string()}, {}, "ms="}, pairs);
    PrintRow(".par read vs tokenizing floor", r, 3.0, 0);
}

// The model check beside the read alone, as a user runs them. Lint exits 1
// on the full-capacity file's mistakes (its values are random), which counts
// as a clean finish. The goal is on CPU time, which the shared machine's load
// disturbs least.
void LintRow(const Options& o)
{
    const fs::path par = o.dir / "full_capacity.par";
    WriteFullCapacityPar(par.string());
    const int pairs = o.pairs > 0 ? o.pairs : 31;  // a run takes some 20 ms
    const PairedResult r = RunPaired(Command{{KESTRIX_TOOL, "lint", par.string()}, {}, {}, 1},
                                     Command{{KESTRIX_TOOL, "check", par.string()}, {}, {}}, pairs);
    PrintRow("lint full capacity vs check, CPU", CpuTimes(r), 1.5, 0);
    PrintRow("  the same, wall time", r, 0, 0);
}

// --- flight analysis ----------------------------------------------------------------

// A goal on one side's own time (the flight rows' absolute goals), printed in
// the table's columns with the other side left empty.
void PrintAbsoluteRow(const std::string& label, const PairedResult& r, double goalMs)
{
    if (!r.ok) {
        PrintFailed(label);
        return;
    }
    RowCells c;
    c.label = label;
    c.n = std::to_string(r.pairs);
    c.aMs = Number(r.a.median);
    char goal[32];
    std::snprintf(goal, sizeof goal, "<=%.0fms", goalMs);
    c.timeGoal = {goal, r.a.median <= goalMs};
    c.aMiB = Number(r.peakA.median);
    EmitRow(c);
}

void FlightRows(const Options& o)
{
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const int pairs = o.pairs > 0 ? o.pairs : 5;
    const TFlightAnalysis full = AnalyseFlight(*FullCapacityWings(), [] {
        TFlightOptions f;
        f.Trim = false;
        return f;
    }());
    const std::string unknowns = std::to_string(full.Unknowns);
    const PairedResult setup = RunPaired(Command{{self, "--flight-lattice"}, {}, "ms="},
                                         Command{{self, "--flight-lu", unknowns}, {}, "ms="}, pairs);
    PrintRow("lattice " + unknowns + " vs Eigen LU of its size", setup, 1.2, 0);
    const Command typical{{self, "--flight-analyse", "typical"}, {}, "ms="};
    PrintAbsoluteRow("flight analysis, typical 300 strips", RunPaired(typical, typical, pairs), 50);
    const Command capacity{{self, "--flight-analyse", "full"}, {}, "ms="};
    PrintAbsoluteRow("flight analysis, 50 x 80 strips", RunPaired(capacity, capacity, std::min(pairs, 3)), 3000);
}

// --- single measurements, run as child processes -----------------------------------

// Median of repeated calls, in milliseconds, after one call to warm up.
template <class F>
double MedianMs(F&& f, int calls)
{
    f();
    std::vector<double> ms;
    for (int i = 0; i < calls; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return SpreadOf(ms).median;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: bench_table [--rows x,xfloor,editor,paint,drag,startup,par,lint,flight] [--sizes N,...]\n"
                 "                   [--pairs N] [--dir DIR] [--markdown]\n"
                 "       bench_table --load FILE | --digest FILE... | --par-read FILE | --par-floor FILE\n"
                 "       bench_table --x-floor FILE\n"
                 "       bench_table --write TRIANGLES text|binary FILE\n"
                 "       bench_table --flight-lattice | --flight-lu N | --flight-analyse typical|full\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && !std::strcmp(argv[1], "--load")) {
        const long triangles = LoadLikeEditor(argv[2], false);
        std::printf("%ld triangles\n", triangles);
        return triangles > 0 ? 0 : 1;
    }
    if (argc >= 3 && !std::strcmp(argv[1], "--x-floor")) {
        const FloorPass pass = ConvertEveryNumber(argv[2]);
        std::printf("%" PRIu64 " numbers, sum %.9g\n", pass.numbers, pass.sum);
        return pass.ok ? 0 : 1;
    }
    if (argc >= 5 && !std::strcmp(argv[1], "--write"))
        return WriteGridMesh(argv[4], std::atol(argv[2]), !std::strcmp(argv[3], "binary")) ? 0 : 1;
    if (argc >= 3 && !std::strcmp(argv[1], "--digest")) {
        for (int i = 2; i < argc; ++i) {
            std::vector<LoadedMeshDigest> digests;
            for (bool adjacency : {false, true}) {
                digests.clear();
                const long triangles = LoadLikeEditor(argv[i], adjacency, &digests);
                if (triangles < 0)
                    std::printf("%s adjacency=%d: does not open\n", argv[i], adjacency);
                else
                    std::printf("%s adjacency=%d: %ld triangles\n", argv[i], adjacency, triangles);
                for (const LoadedMeshDigest& d : digests)
                    std::printf("%s adjacency=%d mesh \"%s\": %u vertices, %u triangles, %016" PRIx64 "\n", argv[i],
                                adjacency, d.name.c_str(), d.vertices, d.triangles, d.hash);
            }
        }
        return 0;
    }
    if (argc >= 3 && (!std::strcmp(argv[1], "--par-read") || !std::strcmp(argv[1], "--par-floor"))) {
        const bool read = !std::strcmp(argv[1], "--par-read");
        const double ms = MedianMs([&] { return read ? ReadParOnce(argv[2]) : TokenizeParOnce(argv[2]); }, 101);
        std::printf("ms=%.4f\n", ms);
        return 0;
    }

    if (argc >= 2 && !std::strcmp(argv[1], "--flight-lattice")) {
        // The full capacity's lattice as the analysis builds it: the mirror
        // test, the influence matrix, its factorisation and the far wake.
        const TFlightModel model = FlightModelOf(*FullCapacityWings());
        const double ms = MedianMs([&] { TVortexLattice lattice(model.Strips, 1); }, 3);
        std::printf("ms=%.4f\n", ms);
        return 0;
    }
    if (argc >= 3 && !std::strcmp(argv[1], "--flight-lu")) {
        const int n = std::atoi(argv[2]);
        const Eigen::MatrixXd a = Eigen::MatrixXd::Random(n, n) + n * Eigen::MatrixXd::Identity(n, n);
        // The lattice's own call: a fresh matrix of the size, factorised in
        // place, on one thread as the lattice's is.
        const double ms = MedianMs(
            [&] {
                Eigen::MatrixXd m = a;
                Eigen::PartialPivLU<Eigen::Ref<Eigen::MatrixXd>> lu(m);
            },
            3);
        std::printf("ms=%.4f\n", ms);
        return 0;
    }
    if (argc >= 3 && !std::strcmp(argv[1], "--flight-analyse")) {
        const bool typical = !std::strcmp(argv[2], "typical");
        const std::unique_ptr<TModelData> m = typical ? TypicalGlider() : FullCapacityWings();
        std::string problem;
        const double ms = MedianMs(
            [&] {
                const TFlightAnalysis a = AnalyseFlight(*m);
                problem = a.Problem;
            },
            typical ? 21 : 1);
        if (!problem.empty())
            std::fprintf(stderr, "%s\n", problem.c_str());
        std::printf("ms=%.4f\n", ms);
        return problem.empty() ? 0 : 1;
    }

    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--markdown") {
            gMarkdown = true;
            continue;
        }
        if (i + 1 >= argc)
            return Usage();
        const std::string v = argv[++i];
        if (a == "--rows") {
            o.rows = v;
        } else if (a == "--pairs") {
            o.pairs = std::max(1, std::atoi(v.c_str()));
        } else if (a == "--dir") {
            o.dir = v;
        } else if (a == "--sizes") {
            o.sizes.clear();
            for (std::size_t at = 0; at < v.size();) {
                const std::size_t end = std::min(v.find(',', at), v.size());
                o.sizes.push_back(std::atol(v.substr(at, end - at).c_str()));
                at = end + 1;
            }
        } else {
            return Usage();
        }
    }
    fs::create_directories(o.dir);
    std::printf("Each row: A and B interleaved, each run a fresh process, after one warm-up pair; n pairs.\n"
                "Times are medians in ms; ratios are the median [least greatest] of the n pairwise ratios.\n\n");
    PrintHeader();
    if (Wants(o, "x"))
        XRows(o);
    if (Wants(o, "xfloor"))
        XFloorRows(o);
    if (Wants(o, "editor"))
        EditorRows(o);
    if (Wants(o, "paint"))
        PaintRow(o);
    if (Wants(o, "drag"))
        DragRow(o);
    if (Wants(o, "startup"))
        StartupRow(o);
    if (Wants(o, "par"))
        ParRow(o);
    if (Wants(o, "lint"))
        LintRow(o);
    if (Wants(o, "flight"))
        FlightRows(o);
    PrintMarkdownTable();
    return 0;
}
