// The bounding box and the faces of the loaded mesh in model coordinates,
// for the model check's test of elements placed far from the aircraft and
// the estimate of the model's inertia.
#pragma once

#include "d3d_file.h"
#include "inertia/mass_properties.h"
#include "model_check.h"

#include <optional>
#include <vector>

// Every vertex of the frame tree below root (root's own matrix included),
// placed by the frames' matrices as the view draws them; nothing when the
// tree holds no vertex.
std::optional<TModelBox> FrameTreeBounds(const TD3DFrame& root);

// Every face of the frame tree below root, placed as FrameTreeBounds places
// its vertices, whether the meshes are in system memory or on the device.
std::vector<TTriangle> FrameTreeTriangles(const TD3DFrame& root);
