// Throughput of reading and writing a parameter file at full capacity, and the
// floor that reading is measured against: one pass that only cuts the same
// bytes into tokens.
#include "model_data.h"
#include "par_reader.h"
#include "par_writer.h"
#include "par_capacity.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Large blocks live in static storage, never on the stack.
TModelData MaxModel;
TModelData ReadTarget;

struct Files {
    fs::path dir;
    std::string maxPar;    // the full-capacity file every read benchmark uses
    std::string writePar;  // scratch target of the write benchmark
    std::uint64_t maxBytes = 0;
};
Files Paths;

std::size_t TokenizeFloorOnce() {
    return TokenizeParOnce(Paths.maxPar);
}

bool ReadOnce() {
    return ReadParFile(Paths.maxPar, ReadTarget, [](const std::string&, ParMessageKind) {}) == ParReadResult::Read;
}

void BM_ReadParFile(benchmark::State& state) {
    for (auto _ : state) {
        if (!ReadOnce()) {
            state.SkipWithError("the full-capacity file did not read");
            break;
        }
        benchmark::DoNotOptimize(ReadTarget.WingCount);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Paths.maxBytes));
}
BENCHMARK(BM_ReadParFile)->Unit(benchmark::kMillisecond);

void BM_TokenizeFloor(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(TokenizeFloorOnce());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Paths.maxBytes));
}
BENCHMARK(BM_TokenizeFloor)->Unit(benchmark::kMillisecond);

void BM_WriteParFile(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(WriteParFile(Paths.writePar, MaxModel));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Paths.maxBytes));
}
BENCHMARK(BM_WriteParFile)->Unit(benchmark::kMillisecond);

void BM_ParFileText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ParFileText(MaxModel));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Paths.maxBytes));
}
BENCHMARK(BM_ParFileText)->Unit(benchmark::kMillisecond);

// Best of several rounds of about 0.1 s each, in seconds per call.
template <typename F>
double SecondsPerCall(F&& f) {
    using Clock = std::chrono::steady_clock;
    f();
    double best = 1e300;
    for (int round = 0; round < 7; ++round) {
        int calls = 0;
        const auto start = Clock::now();
        std::chrono::duration<double> elapsed{};
        do {
            benchmark::DoNotOptimize(f());
            ++calls;
            elapsed = Clock::now() - start;
        } while (elapsed.count() < 0.1);
        best = std::min(best, elapsed.count() / calls);
    }
    return best;
}

bool Prepare() {
    Paths.dir = fs::temp_directory_path() / ("par_bench_" + std::to_string(::getpid()));
    fs::create_directories(Paths.dir);
    Paths.maxPar = (Paths.dir / "max.par").string();
    Paths.writePar = (Paths.dir / "write.par").string();
    FillToCapacity(MaxModel);
    WriteParFile(Paths.maxPar, MaxModel);
    Paths.maxBytes = fs::file_size(Paths.maxPar);

    std::string messages;
    const ParReadResult result = ReadParFile(Paths.maxPar, ReadTarget, [&](const std::string& text, ParMessageKind) {
        messages += text + "\n";
    });
    if (result != ParReadResult::Read || !messages.empty()) {
        std::cerr << "par_bench: the full-capacity file does not read cleanly:\n" << messages;
        return false;
    }
    std::cout << "full-capacity file: " << Paths.maxBytes << " bytes, " << TokenizeFloorOnce() << " tokens\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int code = 0;
    try {
        if (Prepare()) {
            benchmark::RunSpecifiedBenchmarks();
            const double read = SecondsPerCall(ReadOnce);
            const double floor = SecondsPerCall(TokenizeFloorOnce);
            std::printf("read %.3f ms, tokenize floor %.3f ms\n", read * 1e3, floor * 1e3);
            std::printf("read/tokenize-floor ratio: %.2f (goal: <= 3)\n", read / floor);
        } else {
            code = 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "par_bench: " << e.what() << '\n';
        code = 1;
    }
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(Paths.dir, ignored);
    return code;
}
