#include "kept_picture.h"

#include "d3d_file.h"

#include <cstring>
#include <vector>

namespace {

template <class T>
bool SameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// FNV-1a over bytes, continued from h.
std::uint64_t Digest(std::uint64_t h, const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

template <class T>
std::uint64_t Digest(std::uint64_t h, const T& value)
{
    return Digest(h, &value, sizeof value);
}

// What draws the tree below root: a few dozen bytes a frame, not the mesh's
// vertices, which only a load or a restore replaces.
std::uint64_t MeshLookOf(const TD3DFrame* root)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    std::vector<const TD3DFrame*> pending;
    if (root)
        pending.push_back(root);
    while (!pending.empty()) {
        const TD3DFrame* frame = pending.back();
        pending.pop_back();
        h = Digest(h, frame->Transform);
        if (const TD3DMesh* mesh = frame->Mesh.get()) {
            h = Digest(h, mesh->DrawMesh);
            h = Digest(h, mesh->Materials.data(), mesh->Materials.size() * sizeof(D3DMATERIAL9));
            h = Digest(h, mesh->Textures.data(), mesh->Textures.size() * sizeof(IDirect3DTexture9*));
        }
        if (frame->NextSibling)
            pending.push_back(frame->NextSibling.get());
        if (frame->FirstChild)
            pending.push_back(frame->FirstChild.get());
    }
    return h;
}

// The states that change how the mesh's triangles come out.
constexpr D3DRENDERSTATETYPE MeshRenderStates[] = {
    D3DRS_ZENABLE,          D3DRS_FILLMODE,         D3DRS_SHADEMODE,           D3DRS_ZWRITEENABLE,
    D3DRS_ALPHATESTENABLE,  D3DRS_SRCBLEND,         D3DRS_DESTBLEND,           D3DRS_CULLMODE,
    D3DRS_ZFUNC,            D3DRS_ALPHAREF,         D3DRS_ALPHAFUNC,           D3DRS_ALPHABLENDENABLE,
    D3DRS_SPECULARENABLE,   D3DRS_TEXTUREFACTOR,    D3DRS_LIGHTING,            D3DRS_AMBIENT,
    D3DRS_COLORVERTEX,      D3DRS_LOCALVIEWER,      D3DRS_NORMALIZENORMALS,    D3DRS_DIFFUSEMATERIALSOURCE,
    D3DRS_SPECULARMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE,
    D3DRS_COLORWRITEENABLE, D3DRS_BLENDOP,          D3DRS_FOGENABLE,
};
constexpr D3DTEXTURESTAGESTATETYPE MeshStageStates[] = {
    D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2,
};
constexpr D3DSAMPLERSTATETYPE MeshSamplerStates[] = {
    D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER,
};
static_assert(std::size(MeshRenderStates) == std::tuple_size_v<decltype(TMeshPictureKey::RenderStates)>);
static_assert(2 * std::size(MeshStageStates) == std::tuple_size_v<decltype(TMeshPictureKey::StageStates)>);
static_assert(std::size(MeshSamplerStates) == std::tuple_size_v<decltype(TMeshPictureKey::SamplerStates)>);

bool SameSurface(IDirect3DSurface9* surface, const D3DSURFACE_DESC& wanted)
{
    D3DSURFACE_DESC desc{};
    return surface && SUCCEEDED(surface->GetDesc(&desc)) && desc.Width == wanted.Width &&
           desc.Height == wanted.Height && desc.Format == wanted.Format;
}

// The device's back buffer and depth-stencil surface, released when it goes.
struct TFrameSurfaces {
    explicit TFrameSurfaces(IDirect3DDevice9* device)
    {
        if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &Back)) ||
            FAILED(device->GetDepthStencilSurface(&Depth)))
            SafeRelease(Back);
    }
    ~TFrameSurfaces()
    {
        SafeRelease(Back);
        SafeRelease(Depth);
    }
    TFrameSurfaces(const TFrameSurfaces&) = delete;
    TFrameSurfaces& operator=(const TFrameSurfaces&) = delete;
    bool Valid() const { return Back && Depth; }

    IDirect3DSurface9* Back = nullptr;
    IDirect3DSurface9* Depth = nullptr;
};

}  // namespace

bool TMeshPictureKey::operator==(const TMeshPictureKey& o) const
{
    return Device == o.Device && Width == o.Width && Height == o.Height && Format == o.Format &&
           SameBytes(Viewport, o.Viewport) && SameBytes(World, o.World) && SameBytes(View, o.View) &&
           SameBytes(Projection, o.Projection) && Background == o.Background && ViewMode == o.ViewMode &&
           Mesh == o.Mesh && MeshSerial == o.MeshSerial && MeshLook == o.MeshLook &&
           RenderStates == o.RenderStates && StageStates == o.StageStates && SamplerStates == o.SamplerStates &&
           SameBytes(Light, o.Light) && LightEnabled == o.LightEnabled;
}

TMeshPictureKey MeshPictureKeyOf(IDirect3DDevice9* device, const D3DMATRIX& world, D3DCOLOR background,
                                 int viewMode, const TD3DFrame* mesh, std::uint64_t meshSerial)
{
    TMeshPictureKey key;
    key.Device = device;
    IDirect3DSurface9* back = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
        D3DSURFACE_DESC desc{};
        if (SUCCEEDED(back->GetDesc(&desc)))
            key.Width = desc.Width, key.Height = desc.Height, key.Format = desc.Format;
        back->Release();
    }
    device->GetViewport(&key.Viewport);
    key.World = world;
    device->GetTransform(D3DTS_VIEW, &key.View);
    device->GetTransform(D3DTS_PROJECTION, &key.Projection);
    key.Background = background;
    key.ViewMode = viewMode;
    key.Mesh = mesh;
    key.MeshSerial = meshSerial;
    key.MeshLook = MeshLookOf(mesh);
    for (std::size_t i = 0; i < std::size(MeshRenderStates); ++i)
        device->GetRenderState(MeshRenderStates[i], &key.RenderStates[i]);
    for (DWORD stage = 0; stage < 2; ++stage)
        for (std::size_t i = 0; i < std::size(MeshStageStates); ++i)
            device->GetTextureStageState(stage, MeshStageStates[i],
                                         &key.StageStates[stage * std::size(MeshStageStates) + i]);
    for (std::size_t i = 0; i < std::size(MeshSamplerStates); ++i)
        device->GetSamplerState(0, MeshSamplerStates[i], &key.SamplerStates[i]);
    device->GetLight(0, &key.Light);
    device->GetLightEnable(0, &key.LightEnabled);
    return key;
}

bool TKeptPicture::PutBack(IDirect3DDevice9* device, const TMeshPictureKey& key)
{
    if (!FKey || !(*FKey == key))
        return false;
    const TFrameSurfaces frame(device);
    return frame.Valid() && SUCCEEDED(device->StretchRect(FColour, nullptr, frame.Back, nullptr, D3DTEXF_NONE)) &&
           SUCCEEDED(device->StretchRect(FDepth, nullptr, frame.Depth, nullptr, D3DTEXF_NONE));
}

bool TKeptPicture::MakeSurfaces(IDirect3DDevice9* device, IDirect3DSurface9* back, IDirect3DSurface9* depth)
{
    D3DSURFACE_DESC backDesc{}, depthDesc{};
    if (FAILED(back->GetDesc(&backDesc)) || FAILED(depth->GetDesc(&depthDesc)))
        return false;
    if (!SameSurface(FColour, backDesc)) {
        SafeRelease(FColour);
        if (FAILED(device->CreateRenderTarget(backDesc.Width, backDesc.Height, backDesc.Format, D3DMULTISAMPLE_NONE,
                                              0, FALSE, &FColour, nullptr)))
            return false;
    }
    if (!SameSurface(FDepth, depthDesc)) {
        SafeRelease(FDepth);
        if (FAILED(device->CreateDepthStencilSurface(depthDesc.Width, depthDesc.Height, depthDesc.Format,
                                                     D3DMULTISAMPLE_NONE, 0, FALSE, &FDepth, nullptr)))
            return false;
    }
    return true;
}

void TKeptPicture::Keep(IDirect3DDevice9* device, const TMeshPictureKey& key)
{
    FKey.reset();
    const bool repeated = FLastDrawn && *FLastDrawn == key;
    FLastDrawn = key;
    if (!repeated)
        return;
    const TFrameSurfaces frame(device);
    if (!frame.Valid() || !MakeSurfaces(device, frame.Back, frame.Depth) ||
        FAILED(device->StretchRect(frame.Back, nullptr, FColour, nullptr, D3DTEXF_NONE)) ||
        FAILED(device->StretchRect(frame.Depth, nullptr, FDepth, nullptr, D3DTEXF_NONE))) {
        SafeRelease(FColour);
        SafeRelease(FDepth);
        return;
    }
    FKey = key;
}

void TKeptPicture::Release()
{
    FKey.reset();
    FLastDrawn.reset();
    SafeRelease(FColour);
    SafeRelease(FDepth);
}
