// Load time of a .x mesh against its triangle count for two shapes: a fan
// of triangles all on one edge (the worst case for the adjacency) and a
// regular grid (the usual case). Both must grow linearly: the time per
// triangle stays about the same from row to row. The load is the editor's:
// parse, build the mesh with its adjacency, optimise.
//
//   xfile_shapes_bench [--dir DIR] [--max TRIANGLES]
#include "xfile_bench_gen.h"
#include "xfile_load.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Binary .x: triangles (0, 1, k) for k = 2 .. n + 1, all on the edge 0-1.
bool WriteFanOnOneEdge(const std::string& path, long n)
{
    std::string b = "xof 0303bin 0032";
    const auto word = [&](std::uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    const auto dword = [&](std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    const auto real = [&](float v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    word(1);
    dword(4);
    b += "Mesh";
    word(10);
    word(6);
    dword(1);
    dword(static_cast<std::uint32_t>(n + 2));
    word(7);
    dword(static_cast<std::uint32_t>((n + 2) * 3));
    real(0), real(0), real(0), real(1), real(0), real(0);
    for (long k = 0; k < n; ++k)
        real(0.5f), real(static_cast<float>(k + 1) / static_cast<float>(n)), real(static_cast<float>(k % 7));
    word(6);
    dword(static_cast<std::uint32_t>(1 + n * 4));
    dword(static_cast<std::uint32_t>(n));
    for (long k = 0; k < n; ++k)
        dword(3), dword(0), dword(1), dword(static_cast<std::uint32_t>(k + 2));
    word(11);
    std::ofstream out(path, std::ios::binary);
    out << b;
    return static_cast<bool>(out);
}

// Seconds for the editor's load of the file, adjacency included, or -1.
double Load(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    const bool ok = LoadLikeEditor(path, true) > 0;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return ok ? took.count() : -1;
}

double Best(const std::string& path)
{
    double best = -1;
    for (int run = 0; run < 3; ++run) {
        const double s = Load(path);
        if (s < 0)
            return -1;
        best = best < 0 ? s : std::min(best, s);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path();
    long most = 1000000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--dir"))
            dir = argv[i + 1];
        else if (!std::strcmp(argv[i], "--max"))
            most = std::atol(argv[i + 1]);
    }
    const std::string fan = (dir / "kestrix_shapes_fan.x").string();
    const std::string grid = (dir / "kestrix_shapes_grid.x").string();
    std::printf("%10s | %24s | %24s\n", "triangles", "fan on one edge", "regular grid");
    std::printf("%10s | %10s %13s | %10s %13s\n", "", "ms", "ns/triangle", "ms", "ns/triangle");
    for (long n = most / 8; n <= most; n *= 2) {
        if (!WriteFanOnOneEdge(fan, n) || !WriteGridMesh(grid, n, true)) {
            std::fprintf(stderr, "xfile_shapes_bench: cannot write the meshes into %s\n", dir.string().c_str());
            return 1;
        }
        const double f = Best(fan);
        const double g = Best(grid);
        std::printf("%10ld | %10.1f %13.1f | %10.1f %13.1f\n", n, f * 1e3, f * 1e9 / static_cast<double>(n), g * 1e3,
                    g * 1e9 / static_cast<double>(n));
    }
    std::filesystem::remove(fan);
    std::filesystem::remove(grid);
    return 0;
}
