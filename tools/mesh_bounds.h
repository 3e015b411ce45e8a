// The bounding box of a `.x` mesh in model coordinates, read without any
// device for the command-line tool.
#pragma once

#include "d3d_mesh_geometry.h"
#include "model_check.h"

#include <optional>
#include <string>

// The box of every vertex the editor would draw from the file, placed by its
// frames' matrices the way the editor places them and turned into model
// coordinates. Reading stops where the editor's load stops, keeping what was
// read. Nothing, with the error in words in error, when the file cannot be
// opened or holds no vertex.
std::optional<TModelBox> MeshFileBounds(const std::string& path, std::string& error);

// The vertices the editor would draw from the file, in view coordinates and
// placed by their frames' matrices as the view places them, with withFaces
// their faces too. Reading stops where the editor's load stops, keeping what
// was read; nothing, with the reason in error, when the file cannot be opened.
std::optional<TMeshGeometry> MeshFileGeometry(const std::string& path, bool withFaces, std::string& error);
