// `kestrix xinfo FILE.x...`: what the editor would load from `.x` files.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Walks each file's frames and meshes the way the editor's scene loader does
// (stopping where it stops), loads and optimises each mesh in system memory
// without any device, and prints one JSON array with an object per file:
// File, and Meshes with Frame (frame names from the root, '/'-separated),
// Name, Vertices, Triangles, Subsets and Materials (Diffuse [r, g, b, a],
// Power, Texture as the file gives it, TextureFound). Meshes are listed in
// file order. A file that fails to open or whose walk stops at an error is
// still listed with what was read before, and the error's name goes to err.
// Returns 0, 1 when any file had an error, 2 without files.
int RunXInfo(const std::vector<std::string>& files, std::ostream& out, std::ostream& err);
