// Independent line segments between pairs of points, batched.
#pragma once

#include "d3d_file.h"
#include "d3d_primitive.h"

#include <vector>

class TD3DLine : public TPrimitiveBatches {
public:
    explicit TD3DLine(TD3DScene* scene);
    ~TD3DLine();
    TD3DLine(const TD3DLine&) = delete;
    TD3DLine& operator=(const TD3DLine&) = delete;

    void Restore();
    void Invalidate();
    // Segments from points 0-1, 2-3, ...; an odd last point is ignored. The
    // matrix is not used: the device's current world transform applies.
    // Without a vertex buffer nothing is drawn and no state is touched.
    void Render(const D3DXMATRIX& world, const std::vector<D3DXVECTOR3>& points);

    TD3DScene* Scene;
    D3DXCOLOR Color{0.0f, 0.0f, 0.0f, 1.0f};
};
