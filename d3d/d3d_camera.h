// A left-handed view (eye, look-at point, up) with its view matrix, and a
// projection matrix the host may overwrite.
#pragma once

#include "d3dx9math.h"

class TD3DCamera {
public:
    TD3DCamera();

    // The vectors are copied before any field changes, so the camera's own
    // fields may be passed. The projection is left alone.
    void SetView(const D3DXVECTOR3& eye, const D3DXVECTOR3& lookAt, const D3DXVECTOR3& up);
    // View then projection; results are not checked.
    void Apply(IDirect3DDevice9* device) const;

    D3DXVECTOR3 Eye{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 LookAt{0.0f, 0.0f, 1.0f};
    D3DXVECTOR3 Up{0.0f, 1.0f, 0.0f};
    D3DXVECTOR3 ViewDirection{0.0f, 0.0f, 1.0f};
    // Used by the constructor only; the host writes ProjectionMatrix itself.
    double FieldOfView = 0.7853981633974483;
    double AspectRatio = 1.0;
    double NearDistance = 1.0;
    double FarDistance = 1000.0;
    D3DXMATRIX ViewMatrix{};
    D3DXMATRIX ProjectionMatrix{};
};
