// Camera-facing textured squares around a list of points, batched.
#pragma once

#include "d3d_file.h"
#include "d3d_primitive.h"

#include <string>
#include <vector>

class TextureArchive;

class TD3DSprite : public TPrimitiveBatches {
public:
    explicit TD3DSprite(TD3DScene* scene);
    ~TD3DSprite();
    TD3DSprite(const TD3DSprite&) = delete;
    TD3DSprite& operator=(const TD3DSprite&) = delete;

    // A texture that cannot be loaded leaves the squares untextured; nothing
    // is reported.
    void LoadTexture(const std::string& fileName, TextureArchive* archive = nullptr);
    void Restore();
    void Invalidate();
    // One square of half-side Size (world units) facing the scene's camera
    // around each point, drawn with world matrix world. Without a vertex
    // buffer (before Restore, or after it failed) nothing is drawn and no
    // state is touched. Without a camera the squares face a camera that
    // looks along +z with y up, as a new camera does.
    void Render(const D3DXMATRIX& world, const std::vector<D3DXVECTOR3>& points);

    TD3DScene* Scene;
    IDirect3DTexture9* Texture = nullptr;
    D3DXCOLOR Color{1.0f, 1.0f, 1.0f, 1.0f};
    double Size = 1.0;
};
