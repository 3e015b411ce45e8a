// The mesh's picture, colour and depth, kept on the device between frames
// while nothing it depends on changes: a frame that only moves a marker (a
// drag step, a new selection, an Undo) puts it back and draws the markers on
// top instead of drawing a million triangles again.
#pragma once

#include "d3d9.h"

#include <array>
#include <cstdint>
#include <optional>

class TD3DFrame;

// Everything the mesh's picture depends on, read afresh for every frame and
// compared whole with the key the kept picture was drawn under. Whoever
// changes the camera, the device, the mesh or a state the mesh is drawn with
// need not remember to drop the picture: the next comparison sees it.
struct TMeshPictureKey {
    IDirect3DDevice9* Device = nullptr;
    UINT Width = 0;  // back buffer, pixels
    UINT Height = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DVIEWPORT9 Viewport{};
    D3DMATRIX World{};
    D3DMATRIX View{};
    D3DMATRIX Projection{};
    D3DCOLOR Background = 0;
    int ViewMode = 0;
    // The mesh: its root, a number its owner changes with every load or
    // restore (a new root may reuse the old one's address), and a digest of
    // what draws it (frame matrices, materials, textures, device meshes).
    const TD3DFrame* Mesh = nullptr;
    std::uint64_t MeshSerial = 0;
    std::uint64_t MeshLook = 0;
    std::array<DWORD, 26> RenderStates{};
    std::array<DWORD, 12> StageStates{};
    std::array<DWORD, 5> SamplerStates{};
    D3DLIGHT9 Light{};
    BOOL LightEnabled = FALSE;

    // Equal bit for bit (a matrix entry of -0 against 0 counts as a change:
    // one frame too many drawn whole, never a stale one).
    bool operator==(const TMeshPictureKey& other) const;
};

// The key of a frame of mesh drawn on device with world, over background, in
// view mode; the camera and the states are read from the device.
TMeshPictureKey MeshPictureKeyOf(IDirect3DDevice9* device, const D3DMATRIX& world, D3DCOLOR background,
                                 int viewMode, const TD3DFrame* mesh, std::uint64_t meshSerial);

// A render target and a depth-stencil surface of the back buffer's size and
// formats holding the mesh's picture, and the key it was drawn under.
//
// A picture is kept only once a second frame is drawn whole under the same
// key: the steps of a pan, a zoom or a turn, each under a key of its own,
// then copy nothing, and the surfaces are not made until a frame repeats (the
// click that selects an element, before it is dragged, is such a frame).
class TKeptPicture {
public:
    TKeptPicture() = default;
    TKeptPicture(const TKeptPicture&) = delete;
    TKeptPicture& operator=(const TKeptPicture&) = delete;
    ~TKeptPicture() { Release(); }

    // Copies the picture kept under key into the device's back buffer and
    // depth-stencil buffer; false, nothing copied, when none was kept or it
    // was kept under another key (the frame must then be drawn whole).
    bool PutBack(IDirect3DDevice9* device, const TMeshPictureKey& key);
    // After a frame drawn whole under key, outside a scene: keeps the back
    // buffer and depth-stencil buffer as the picture of key when the frame
    // drawn whole before it had the same key; keeps nothing when the device
    // cannot make or copy the surfaces (every frame is then drawn whole).
    void Keep(IDirect3DDevice9* device, const TMeshPictureKey& key);
    // Forgets the picture: the next frame is drawn whole (and kept again).
    void Drop() { FKey.reset(); }
    // Forgets the picture and the last key and releases the surfaces, which
    // belong to the device's default pool: before the device is reset or
    // released.
    void Release();

private:
    bool MakeSurfaces(IDirect3DDevice9* device, IDirect3DSurface9* back, IDirect3DSurface9* depth);

    IDirect3DSurface9* FColour = nullptr;
    IDirect3DSurface9* FDepth = nullptr;
    std::optional<TMeshPictureKey> FKey;
    std::optional<TMeshPictureKey> FLastDrawn;  // the key of the last frame drawn whole
};
