// The editor's load of a `.x` file, in process: the file services, every mesh
// of the frame tree built and optimised in system memory, as the scene loader
// does it. For profiling and for comparing the meshes two builds make.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LoadedMeshDigest {
    std::string name;
    std::uint32_t vertices = 0;
    std::uint32_t triangles = 0;
    std::uint64_t hash = 0;  // of every buffer the mesh and the loader hand out
};

// Loads every mesh of the file as the editor does; with adjacency the loader
// is asked for it, as the editor once did. Returns the triangles loaded, or -1
// when the file does not open. With digests, one entry per mesh.
long LoadLikeEditor(const std::string& path, bool adjacency, std::vector<LoadedMeshDigest>* digests = nullptr);

// The first mesh of the file as the editor holds it after loading: vertices
// of stride bytes (position first, then the normal when hasNormal), three
// 32-bit indices per triangle. False when there is none.
struct MeshArrays {
    std::vector<std::uint8_t> vertices;
    std::uint32_t stride = 0;
    bool hasNormal = false;
    std::vector<std::uint32_t> indices;
};
bool LoadFirstMesh(const std::string& path, MeshArrays& out);
