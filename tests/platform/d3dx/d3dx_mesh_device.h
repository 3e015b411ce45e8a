// A minimal recording IDirect3DDevice9 for the mesh tests: it keeps the
// buffers it creates (so a test can read what a mesh uploaded) and records
// the calls DrawSubset makes. Everything else answers D3D_OK.
#pragma once

#include "d3d9.h"

#include <cstring>
#include <string>
#include <vector>

namespace xtest {

template <class Interface, class Desc>
class RecordingBuffer final : public TRefCounted<Interface> {
public:
    RecordingBuffer(UINT length, const Desc& desc) : bytes(length), desc_(desc) {}
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override
    {
        *device = nullptr;
        return D3DERR_INVALIDCALL;
    }
    D3DRESOURCETYPE GetType() override { return desc_.Type; }
    HRESULT Lock(UINT offset, UINT, void** data, DWORD) override
    {
        *data = bytes.data() + offset;
        ++locks;
        return D3D_OK;
    }
    HRESULT Unlock() override { return D3D_OK; }
    HRESULT GetDesc(Desc* desc) override
    {
        *desc = desc_;
        return D3D_OK;
    }
    std::vector<std::uint8_t> bytes;
    int locks = 0;

private:
    Desc desc_;
};

using RecordingVertexBuffer = RecordingBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
using RecordingIndexBuffer = RecordingBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

class RecordingDevice final : public TRefCounted<IDirect3DDevice9> {
public:
    struct Draw {
        INT baseVertex;
        UINT minVertex, numVertices, startIndex, primitiveCount;
    };
    std::vector<std::string> calls;
    std::vector<Draw> draws;
    std::vector<RecordingVertexBuffer*> vertexBuffers;  // not owned: released with their users
    std::vector<RecordingIndexBuffer*> indexBuffers;
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT streamStride = 0;
    IDirect3DIndexBuffer9* indices = nullptr;
    DWORD fvf = 0;

    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    HRESULT GetDirect3D(IDirect3D9**) override { return D3DERR_INVALIDCALL; }
    HRESULT GetDeviceCaps(D3DCAPS9*) override { return D3D_OK; }
    HRESULT GetDisplayMode(UINT, D3DDISPLAYMODE*) override { return D3D_OK; }
    HRESULT Reset(D3DPRESENT_PARAMETERS*) override { return D3D_OK; }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return D3D_OK; }
    HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9**) override { return D3DERR_INVALIDCALL; }
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**, HANDLE*) override
    {
        return D3DERR_INVALIDCALL;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD vfvf, D3DPOOL pool, IDirect3DVertexBuffer9** vb,
                               HANDLE*) override
    {
        calls.push_back("CreateVertexBuffer(" + std::to_string(length) + ", " + std::to_string(usage) + ", " +
                        std::to_string(vfvf) + ", " + std::to_string(pool) + ")");
        auto* b = new RecordingVertexBuffer(length, {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, vfvf});
        vertexBuffers.push_back(b);
        *vb = b;
        return D3D_OK;
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** ib,
                              HANDLE*) override
    {
        calls.push_back("CreateIndexBuffer(" + std::to_string(length) + ", " + std::to_string(usage) + ", " +
                        std::to_string(format) + ", " + std::to_string(pool) + ")");
        auto* b = new RecordingIndexBuffer(length, {format, D3DRTYPE_INDEXBUFFER, usage, pool, length});
        indexBuffers.push_back(b);
        *ib = b;
        return D3D_OK;
    }
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override { return D3D_OK; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return D3D_OK; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3D_OK; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return D3D_OK; }
    HRESULT SetViewport(const D3DVIEWPORT9*) override { return D3D_OK; }
    HRESULT GetViewport(D3DVIEWPORT9*) override { return D3D_OK; }
    HRESULT SetMaterial(const D3DMATERIAL9*) override { return D3D_OK; }
    HRESULT GetMaterial(D3DMATERIAL9*) override { return D3D_OK; }
    HRESULT SetLight(DWORD, const D3DLIGHT9*) override { return D3D_OK; }
    HRESULT GetLight(DWORD, D3DLIGHT9*) override { return D3D_OK; }
    HRESULT LightEnable(DWORD, BOOL) override { return D3D_OK; }
    HRESULT GetLightEnable(DWORD, BOOL*) override { return D3D_OK; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture9**) override { return D3D_OK; }
    HRESULT SetTexture(DWORD, IDirect3DBaseTexture9*) override { return D3D_OK; }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return D3D_OK; }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minVertex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override
    {
        if (type != D3DPT_TRIANGLELIST || !stream || !indices)
            return D3DERR_INVALIDCALL;
        calls.push_back("DrawIndexedPrimitive");
        draws.push_back({baseVertex, minVertex, numVertices, startIndex, primitiveCount});
        return D3D_OK;
    }
    HRESULT SetFVF(DWORD value) override
    {
        fvf = value;
        calls.push_back("SetFVF(" + std::to_string(value) + ")");
        return D3D_OK;
    }
    HRESULT GetFVF(DWORD* value) override
    {
        *value = fvf;
        return D3D_OK;
    }
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer9* data, UINT, UINT stride) override
    {
        stream = data;
        streamStride = stride;
        calls.push_back("SetStreamSource(" + std::to_string(stride) + ")");
        return D3D_OK;
    }
    HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer9**, UINT*, UINT*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetIndices(IDirect3DIndexBuffer9* data) override
    {
        indices = data;
        calls.push_back("SetIndices");
        return D3D_OK;
    }
    HRESULT GetIndices(IDirect3DIndexBuffer9**) override { return D3DERR_INVALIDCALL; }
    HRESULT CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**,
                               HANDLE*) override
    {
        return D3DERR_INVALIDCALL;
    }
    HRESULT CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**,
                                      HANDLE*) override
    {
        return D3DERR_INVALIDCALL;
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9**) override { return D3DERR_INVALIDCALL; }
    HRESULT StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*, D3DTEXTUREFILTERTYPE) override
    {
        return D3DERR_INVALIDCALL;
    }
};

}  // namespace xtest
