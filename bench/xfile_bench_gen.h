// Writes a large `.x` mesh for the load benchmark: a grid of quads, each
// two triangles, with normals, texture coordinates and two materials, inside
// a frame, in the text or the binary encoding.
#pragma once

#include <string>

// About `triangles` triangles (a square grid); false when the file cannot be written.
bool WriteGridMesh(const std::string& path, long triangles, bool binary);
