// Side-by-side measurement that can tell a gain from noise on a shared
// machine: the two sides of a comparison run interleaved (A B A B ...), each
// run in a fresh process, and what is reported is the median of each side and
// the median, least and greatest of the pairwise ratios A/B.
#pragma once

#include <string>
#include <vector>

struct Command {
    std::vector<std::string> argv;     // argv[0] is a path or a name looked up in PATH
    std::vector<std::string> env;      // NAME=VALUE added to the environment
    // The figure of a run: its wall time from start to exit, or, when set, the
    // number the process prints after this key ("open_ms=" takes 12.5 from
    // "... open_ms=12.5 ..."), a time in milliseconds it measured itself.
    std::string reportedKey;
    // The highest exit code of a clean finish: a check that exits 1 on the
    // mistakes it found has still run to its end.
    int maxExitCode = 0;
    // The number after reportedKey is instead a reading of std::chrono's
    // steady clock in nanoseconds (the system's monotonic clock, the same in
    // every process), and the figure is the time from just before the
    // process was started to that reading: the same clock points for two
    // programs whatever each does before and after.
    bool reportsSteadyClock = false;
};

struct RunResult {
    bool ok = false;
    double ms = 0;        // the figure
    double peakMiB = 0;   // peak resident size of the process
    double cpuMs = 0;     // user and system CPU time of the process, every thread's
    double faults = 0;    // page faults of the process, minor and major
    std::string out;      // what it wrote on stdout
};

// Runs the command once in a fresh process, stdout captured, stderr dropped.
RunResult RunOnce(const Command& command);

// The number after key in text, or -1.
double Reported(const std::string& text, const std::string& key);

struct Spread {
    double median = 0, min = 0, max = 0;
};
Spread SpreadOf(std::vector<double> values);

struct PairedResult {
    bool ok = false;
    int pairs = 0;
    Spread a, b;             // figures, milliseconds
    Spread ratio;            // of each pair's figures, A/B
    Spread peakA, peakB;     // MiB
    Spread peakRatio;        // of each pair's peaks, A/B
    Spread cpuA, cpuB;       // CPU time, milliseconds
    Spread cpuRatio;         // of each pair's CPU times, A/B
    Spread faultsA, faultsB; // page faults
    std::vector<RunResult> lastA, lastB;  // every run of each side, for figures of its own
};

// One warm-up pair (not counted: it brings the files into the page cache),
// then `pairs` pairs, A first in each.
PairedResult RunPaired(const Command& a, const Command& b, int pairs);

// True when an executable of that name is in PATH.
bool InPath(const std::string& name);
