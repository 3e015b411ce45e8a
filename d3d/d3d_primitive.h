// What the sprite and line primitives share: their vertex format, material
// and states, and the batch ring in one dynamic vertex buffer.
#pragma once

#include "d3dx9math.h"

#include <cstddef>

struct PrimitiveVertex {
    float x, y, z;     // model space
    D3DCOLOR diffuse;
    float u, v;
};
static_assert(sizeof(PrimitiveVertex) == 24);
static_assert(offsetof(PrimitiveVertex, diffuse) == 12);
static_assert(offsetof(PrimitiveVertex, u) == 16);

constexpr DWORD PrimitiveFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(PrimitiveFVF == 0x142);

// One dynamic vertex buffer written batch by batch, wrapping around; the
// buffer is discarded only when a batch starts at vertex 0, so the device may
// go on reading the batches written before.
class TPrimitiveBatches {
public:
    TPrimitiveBatches(UINT batchSize, UINT bufferSize);

    // (Re)creates the buffer in the default pool; a failure leaves none.
    void Restore(IDirect3DDevice9* device);
    void Invalidate();

    IDirect3DVertexBuffer9* VertexBuffer = nullptr;
    UINT BatchSize;   // vertices
    UINT BufferSize;  // vertices
    UINT BatchStart;  // first vertex of the current batch

protected:
    // The material from the primitive's colour, then the vertex format,
    // stream and states; the texture only when bindTexture is set.
    void BeginRender(IDirect3DDevice9* device, const D3DXCOLOR& color, bool bindTexture,
                     IDirect3DBaseTexture9* texture);
    // Moves to the next batch and locks it.
    PrimitiveVertex* StartBatch();
    // Unlocks and draws what the current batch holds.
    void DrawBatch(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, UINT vertices, UINT verticesPerPrimitive);
    void EndRender(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, UINT vertices, UINT verticesPerPrimitive);
};
