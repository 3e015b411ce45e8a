#include "d3d_sprite.h"

#include "d3d_error.h"

#include <array>

TD3DSprite::TD3DSprite(TD3DScene* scene) : TPrimitiveBatches(768, 3072), Scene(scene) {}

TD3DSprite::~TD3DSprite()
{
    Invalidate();
    SafeRelease(Texture);
}

void TD3DSprite::LoadTexture(const std::string& fileName, TextureArchive* archive)
{
    SafeRelease(Texture);
    IDirect3DTexture9* texture = nullptr;
    if (SUCCEEDED(LoadMaterialTexture(Scene->Device, fileName, archive, &texture)))
        Texture = texture;
    else
        SafeRelease(texture);
}

void TD3DSprite::Restore()
{
    TPrimitiveBatches::Restore(Scene->Device);
}

void TD3DSprite::Invalidate()
{
    TPrimitiveBatches::Invalidate();
}

void TD3DSprite::Render(const D3DXMATRIX& world, const std::vector<D3DXVECTOR3>& points)
{
    if (!VertexBuffer)
        return;
    IDirect3DDevice9* device = Scene->Device;
    BeginRender(device, Color, true, Texture);
    PrimitiveVertex* vertex = StartBatch();

    const TD3DCamera fallback;
    const TD3DCamera& camera = Scene->Camera ? *Scene->Camera : fallback;
    D3DXVECTOR3 side;
    D3DXVec3Cross(&side, &camera.ViewDirection, &camera.Up);
    D3DXVec3Normalize(&side, &side);
    D3DXVECTOR3 up;
    D3DXVec3Cross(&up, &side, &camera.ViewDirection);

    // The offsets in model space that become the camera's side and up
    // directions once the world matrix (without its translation) applies.
    D3DXMATRIX rotation = world;
    rotation._41 = rotation._42 = rotation._43 = 0.0f;
    D3DXMATRIX inverse;
    D3DXMatrixIdentity(&inverse);
    D3DXMatrixInverse(&inverse, nullptr, &rotation);
    const D3DXVECTOR3 minusSide = -side;
    const D3DXVECTOR3 minusUp = -up;
    D3DXVECTOR3 left, right, top, bottom;
    D3DXVec3TransformCoord(&left, &minusSide, &inverse);
    D3DXVec3TransformCoord(&right, &side, &inverse);
    D3DXVec3TransformCoord(&top, &up, &inverse);
    D3DXVec3TransformCoord(&bottom, &minusUp, &inverse);

    struct Corner {
        D3DXVECTOR3 offset;
        float u, v;
    };
    const float size = static_cast<float>(Size);
    const std::array<Corner, 4> corners = {{
        {(left + top) * size, 0.0f, 0.0f},
        {(right + top) * size, 1.0f, 0.0f},
        {(left + bottom) * size, 0.0f, 1.0f},
        {(right + bottom) * size, 1.0f, 1.0f},
    }};
    constexpr std::array<int, 6> order = {0, 3, 1, 0, 2, 3};
    const D3DCOLOR color = Color;

    UINT written = 0;
    for (const D3DXVECTOR3& point : points) {
        for (int k : order) {
            const D3DXVECTOR3 at = point + corners[k].offset;
            vertex[written++] = {at.x, at.y, at.z, color, corners[k].u, corners[k].v};
        }
        if (written == BatchSize) {
            DrawBatch(device, D3DPT_TRIANGLELIST, written, 3);
            vertex = StartBatch();
            written = 0;
        }
    }
    EndRender(device, D3DPT_TRIANGLELIST, written, 3);
}
