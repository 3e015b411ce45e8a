#include "d3d_line.h"

TD3DLine::TD3DLine(TD3DScene* scene) : TPrimitiveBatches(256, 1024), Scene(scene) {}

TD3DLine::~TD3DLine()
{
    Invalidate();
}

void TD3DLine::Restore()
{
    TPrimitiveBatches::Restore(Scene->Device);
}

void TD3DLine::Invalidate()
{
    TPrimitiveBatches::Invalidate();
}

void TD3DLine::Render(const D3DXMATRIX& /*world*/, const std::vector<D3DXVECTOR3>& points)
{
    if (!VertexBuffer)
        return;
    IDirect3DDevice9* device = Scene->Device;
    BeginRender(device, Color, false, nullptr);
    PrimitiveVertex* vertex = StartBatch();
    const D3DCOLOR color = Color;

    UINT written = 0;
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        for (const D3DXVECTOR3& point : {points[i], points[i + 1]})
            vertex[written++] = {point.x, point.y, point.z, color, 0.0f, 0.0f};
        if (written == BatchSize) {
            DrawBatch(device, D3DPT_LINELIST, written, 2);
            vertex = StartBatch();
            written = 0;
        }
    }
    EndRender(device, D3DPT_LINELIST, written, 2);
}
