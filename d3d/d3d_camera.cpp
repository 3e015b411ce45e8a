#include "d3d_camera.h"

TD3DCamera::TD3DCamera()
{
    const D3DXVECTOR3 direction = LookAt - Eye;
    D3DXVec3Normalize(&ViewDirection, &direction);
    D3DXMatrixLookAtLH(&ViewMatrix, &Eye, &LookAt, &Up);
    D3DXMatrixPerspectiveFovLH(&ProjectionMatrix, static_cast<float>(FieldOfView), static_cast<float>(AspectRatio),
                               static_cast<float>(NearDistance), static_cast<float>(FarDistance));
}

void TD3DCamera::SetView(const D3DXVECTOR3& eye, const D3DXVECTOR3& lookAt, const D3DXVECTOR3& up)
{
    const D3DXVECTOR3 newEye = eye;
    const D3DXVECTOR3 newLookAt = lookAt;
    const D3DXVECTOR3 newUp = up;
    Eye = newEye;
    LookAt = newLookAt;
    D3DXVec3Normalize(&Up, &newUp);
    const D3DXVECTOR3 direction = LookAt - Eye;
    D3DXVec3Normalize(&ViewDirection, &direction);
    D3DXMatrixLookAtLH(&ViewMatrix, &Eye, &LookAt, &Up);
}

void TD3DCamera::Apply(IDirect3DDevice9* device) const
{
    device->SetTransform(D3DTS_VIEW, &ViewMatrix);
    device->SetTransform(D3DTS_PROJECTION, &ProjectionMatrix);
}
