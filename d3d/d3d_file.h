// A `.x` file loaded into a tree of frames with meshes, materials and
// textures, kept in step with the host control's device events and drawn in
// an opaque pass followed by a transparent one.
#pragma once

#include "d3d_camera.h"
#include "d3dx9mesh.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TextureArchive;

// The device binding shared by the frames, meshes and primitives of one
// device. Holds a reference on the device until it is freed.
class TD3DScene {
public:
    explicit TD3DScene(IDirect3DDevice9* device);
    ~TD3DScene();
    TD3DScene(const TD3DScene&) = delete;
    TD3DScene& operator=(const TD3DScene&) = delete;

    IDirect3DDevice9* Device = nullptr;
    D3DCAPS9 Caps{};
    TD3DCamera* Camera = nullptr; // not owned; set by the host
};

class TD3DMesh {
public:
    TD3DMesh(TD3DScene* scene, std::string name);
    ~TD3DMesh();
    TD3DMesh(const TD3DMesh&) = delete;
    TD3DMesh& operator=(const TD3DMesh&) = delete;

    // Loads the Mesh data object. Texture names are looked up beside
    // sourceFile (the `.x` file) or, with an archive, among its members.
    // A texture that cannot be loaded leaves its subsets untextured.
    void Load(IDirectXFileData* data, TextureArchive* archive, const std::filesystem::path& sourceFile = {});
    // DrawMesh, the device copy, exists between Restore and Invalidate;
    // SourceMesh, the system-memory copy, from Load to Restore and again
    // from Invalidate on, so that a large mesh is held once, not twice.
    // Without restoreFollows (the device is being released and the mesh
    // with it) the device copy is dropped without being read back.
    void Restore();
    void Invalidate(bool restoreFollows = true);
    // The opaque pass draws subsets with diffuse alpha of at least 1, the
    // transparent pass (without depth writes) those with alpha other than 1.
    void Render(bool transparent);

    std::string Name;
    TD3DScene* Scene = nullptr;
    ID3DXMesh* SourceMesh = nullptr;
    ID3DXMesh* DrawMesh = nullptr;
    DWORD NumMaterials = 0;
    std::vector<D3DMATERIAL9> Materials;
    std::vector<IDirect3DTexture9*> Textures; // one reference per slot, also when shared
    std::vector<std::string> TextureNames;
    D3DXVECTOR3 BoundingCenter{0.0f, 0.0f, 0.0f};
    float BoundingRadius = 0.0f;

private:
    void ReleaseTextures();
};

class TD3DFrame {
public:
    TD3DFrame(TD3DScene* scene, std::string name);
    // Frees the mesh, then the sibling chain, then the child tree.
    virtual ~TD3DFrame();
    TD3DFrame(const TD3DFrame&) = delete;
    TD3DFrame& operator=(const TD3DFrame&) = delete;

    // This frame's mesh, then the child tree, then the sibling chain.
    void Restore();
    void Invalidate(bool restoreFollows = true);

    std::string Name;
    TD3DScene* Scene = nullptr;
    D3DXMATRIX Transform;
    std::unique_ptr<TD3DMesh> Mesh;
    std::unique_ptr<TD3DFrame> NextSibling;
    std::unique_ptr<TD3DFrame> FirstChild;

    // Draws this frame, its child tree and its siblings in one pass below
    // the parent matrix; the root's Render runs both passes.
    void RenderPass(const D3DXMATRIX& parent, bool transparent);
};

// The root of one loaded file.
class TD3DFile : public TD3DFrame {
public:
    explicit TD3DFile(TD3DScene* scene);

    // Reads the file into the tree below this root. Failures of setting up
    // the load (a missing file, a file that is no `.x` file) raise
    // EDirectXError; a failure inside a top-level object ends the load
    // quietly, keeping everything read before it.
    void Load(const std::string& fileName, TextureArchive* archive = nullptr);
    // Why the last Load ended before the end of the file (S_OK when it read
    // the whole file), so that a partly shown mesh need not go unexplained.
    HRESULT LoadStopError() const { return FLoadStopError; }
    // The line of a text file where that error was found; 0 when unknown.
    long LoadStopLine() const { return FLoadStopLine; }
    // Whether the tree holds at least one mesh.
    bool HasMesh() const;
    // Opaque pass, then transparent pass, with world matrix world.
    void Render(const D3DXMATRIX& world);

    // Runs work to its end. Loads hand their long steps that touch no device
    // (parsing the file, building and optimising a mesh in system memory) to
    // it: by default it runs them at once; a host that keeps painting while a
    // large file loads sets one that runs them on another thread meanwhile.
    using TWorkRunner = std::function<void(const std::function<void()>& work)>;
    static void SetWorkRunner(TWorkRunner runner);
    static void RunWork(const std::function<void()>& work);

private:
    void ReadObject(IDirectXFileData* data, TD3DFrame* parent, TextureArchive* archive);
    void ReadMesh(IDirectXFileData* data, TD3DFrame* parent, TextureArchive* archive);

    std::filesystem::path FSourceFile;
    HRESULT FLoadStopError = S_OK;
    long FLoadStopLine = 0;
};

// The texture parameters of mesh materials and sprites: default size, four
// mip levels, managed pool, default filters, no colour key.
HRESULT LoadMaterialTexture(IDirect3DDevice9* device, const std::string& fileName, TextureArchive* archive,
                            IDirect3DTexture9** texture);
