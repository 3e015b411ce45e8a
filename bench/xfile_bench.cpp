// Loads a mesh of about a million triangles, written as text and as binary
// `.x`, the way the editor does (parse, build the mesh, optimise it), and
// beside it, when the build found Assimp, Assimp's import of the same file.
// Each load runs in a child process of its own so that its peak memory is
// measured alone.
//
//   xfile_bench [--triangles N] [--runs R] [--dir DIR]
#include "d3dx9mesh.h"
#include "dxfile.h"
#include "xfile_bench_gen.h"

#ifdef KESTRIX_BENCH_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Sample {
    double seconds = 0;
    long triangles = 0;
};

template <class T>
void Release(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// The editor's load of the first mesh: file services, D3DX mesh, optimisation.
long LoadOurs(const std::string& path)
{
    IDirectXFile* file = nullptr;
    IDirectXFileEnumObject* objects = nullptr;
    long triangles = -1;
    if (FAILED(DirectXFileCreate(&file)) ||
        FAILED(file->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES)) ||
        FAILED(file->CreateEnumObject(const_cast<char*>(path.c_str()), DXFILELOAD_FROMFILE, &objects))) {
        Release(file);
        return -1;
    }
    IDirectXFileData* top = nullptr;
    while (triangles < 0 && SUCCEEDED(objects->GetNextDataObject(&top))) {
        const GUID* type = nullptr;
        top->GetType(&type);
        if (*type == TID_D3DRMFrame) {
            IDirectXFileObject* child = nullptr;
            while (triangles < 0 && SUCCEEDED(top->GetNextObject(&child))) {
                IDirectXFileData* data = nullptr;
                const GUID* childType = nullptr;
                if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&data))) &&
                    SUCCEEDED(data->GetType(&childType)) && *childType == TID_D3DRMMesh) {
                    ID3DXMesh* mesh = nullptr;
                    ID3DXBuffer *adjacency = nullptr, *materials = nullptr, *effects = nullptr;
                    DWORD count = 0;
                    if (SUCCEEDED(D3DXLoadMeshFromXof(data, D3DXMESH_SYSTEMMEM, nullptr, &adjacency, &materials,
                                                      &effects, &count, &mesh)) &&
                        SUCCEEDED(mesh->OptimizeInplace(
                            D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                            static_cast<DWORD*>(adjacency->GetBufferPointer()), nullptr, nullptr, nullptr)))
                        triangles = mesh->GetNumFaces();
                    Release(mesh);
                    Release(adjacency);
                    Release(materials);
                    Release(effects);
                }
                Release(data);
                Release(child);
            }
        }
        Release(top);
    }
    Release(objects);
    Release(file);
    return triangles;
}

#ifdef KESTRIX_BENCH_ASSIMP
long LoadAssimp(const std::string& path)
{
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene)
        return -1;
    long triangles = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
        triangles += scene->mMeshes[i]->mNumFaces;
    return triangles;
}
#endif

struct Result {
    bool ok = false;
    double best = 0;
    double median = 0;
    long triangles = 0;
    double peakMiB = 0;
};

// Runs load `runs` times in a child process; the child reports its times
// through a pipe, and its peak resident size comes from wait4.
Result Measure(long (*load)(const std::string&), const std::string& path, int runs)
{
    Result r;
    int fds[2];
    if (pipe(fds) != 0)
        return r;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::vector<Sample> samples;
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const long triangles = load(path);
            const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
            samples.push_back({d.count(), triangles});
        }
        const ssize_t n = write(fds[1], samples.data(), samples.size() * sizeof(Sample));
        _exit(n == static_cast<ssize_t>(samples.size() * sizeof(Sample)) ? 0 : 1);
    }
    close(fds[1]);
    std::vector<Sample> samples(static_cast<std::size_t>(runs));
    std::size_t got = 0;
    while (got < samples.size() * sizeof(Sample)) {
        const ssize_t n = read(fds[0], reinterpret_cast<char*>(samples.data()) + got, samples.size() * sizeof(Sample) - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (got != samples.size() * sizeof(Sample) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return r;
    std::vector<double> times;
    for (const Sample& s : samples)
        times.push_back(s.seconds);
    std::sort(times.begin(), times.end());
    r.ok = samples.front().triangles > 0;
    r.best = times.front();
    r.median = times[times.size() / 2];
    r.triangles = samples.front().triangles;
    r.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    return r;
}

void Print(const char* file, const char* loader, const Result& r)
{
    if (!r.ok) {
        std::printf("%-8s %-8s failed\n", file, loader);
        return;
    }
    std::printf("%-8s %-8s %8ld triangles  best %8.1f ms  median %8.1f ms  peak %7.1f MiB\n", file, loader,
                r.triangles, r.best * 1e3, r.median * 1e3, r.peakMiB);
}

}  // namespace

int main(int argc, char** argv)
{
    long triangles = 1000000;
    int runs = 3;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrix_xfile_bench";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--triangles"))
            triangles = std::atol(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--dir"))
            dir = argv[i + 1];
    }
    std::filesystem::create_directories(dir);
    const std::string text = (dir / "grid_text.x").string();
    const std::string binary = (dir / "grid_binary.x").string();
    if (!WriteGridMesh(text, triangles, false) || !WriteGridMesh(binary, triangles, true)) {
        std::fprintf(stderr, "xfile_bench: cannot write the meshes into %s\n", dir.string().c_str());
        return 1;
    }
    std::printf("text file %.1f MB, binary file %.1f MB, %d runs each\n",
                static_cast<double>(std::filesystem::file_size(text)) / 1e6,
                static_cast<double>(std::filesystem::file_size(binary)) / 1e6, runs);

    int failures = 0;
    for (const auto& [label, path] : {std::pair{"text", text}, std::pair{"binary", binary}}) {
        const Result ours = Measure(LoadOurs, path, runs);
        Print(label, "kestrix", ours);
        failures += !ours.ok;
#ifdef KESTRIX_BENCH_ASSIMP
        const Result theirs = Measure(LoadAssimp, path, runs);
        Print(label, "assimp", theirs);
        if (ours.ok && theirs.ok)
            std::printf("%-8s time %.2f of Assimp's (goal at most 0.50), peak memory %.2f of Assimp's (goal below 1)\n",
                        label, ours.best / theirs.best, ours.peakMiB / theirs.peakMiB);
#endif
    }
#ifndef KESTRIX_BENCH_ASSIMP
    std::printf("Assimp was not found when building: its comparison is skipped\n");
#endif
    return failures ? 1 : 0;
}
