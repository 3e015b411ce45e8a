#include "d3d_primitive.h"

#include "d3d_error.h"

TPrimitiveBatches::TPrimitiveBatches(UINT batchSize, UINT bufferSize)
    : BatchSize(batchSize), BufferSize(bufferSize), BatchStart(bufferSize)
{
}

void TPrimitiveBatches::Restore(IDirect3DDevice9* device)
{
    SafeRelease(VertexBuffer);
    if (FAILED(device->CreateVertexBuffer(BufferSize * sizeof(PrimitiveVertex),
                                          D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS, PrimitiveFVF,
                                          D3DPOOL_DEFAULT, &VertexBuffer, nullptr)))
        VertexBuffer = nullptr;
}

void TPrimitiveBatches::Invalidate()
{
    SafeRelease(VertexBuffer);
}

void TPrimitiveBatches::BeginRender(IDirect3DDevice9* device, const D3DXCOLOR& color, bool bindTexture,
                                    IDirect3DBaseTexture9* texture)
{
    D3DMATERIAL9 material{};
    material.Ambient = {2.0f * color.r, 2.0f * color.g, 2.0f * color.b, 0.0f};

    device->SetFVF(PrimitiveFVF);
    device->SetStreamSource(0, VertexBuffer, 0, sizeof(PrimitiveVertex));
    if (bindTexture)
        device->SetTexture(0, texture);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetMaterial(&material);
}

PrimitiveVertex* TPrimitiveBatches::StartBatch()
{
    BatchStart += BatchSize;
    if (BatchStart >= BufferSize)
        BatchStart = 0;
    void* data = nullptr;
    CheckDirectX(VertexBuffer->Lock(BatchStart * sizeof(PrimitiveVertex), BatchSize * sizeof(PrimitiveVertex), &data,
                                    BatchStart == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE));
    return static_cast<PrimitiveVertex*>(data);
}

void TPrimitiveBatches::DrawBatch(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, UINT vertices,
                                  UINT verticesPerPrimitive)
{
    VertexBuffer->Unlock();
    if (vertices > 0)
        CheckDirectX(device->DrawPrimitive(type, BatchStart, vertices / verticesPerPrimitive));
}

void TPrimitiveBatches::EndRender(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, UINT vertices,
                                  UINT verticesPerPrimitive)
{
    DrawBatch(device, type, vertices, verticesPerPrimitive);
    device->SetTexture(0, nullptr);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}
