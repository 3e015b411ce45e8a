#include "d3d_file.h"

#include "d3d_error.h"
#include "d3d_tar_file.h"
#include "d3dx9tex.h"
#include "texture_path.h"

#include <cstring>
#include <vector>

namespace {

const char* const UnknownError = "Unknown Error.";

// Names longer than the 255 bytes a name may have are cut to that length.
constexpr DWORD NameBufferSize = 256;

std::string ReadName(IDirectXFileData* data)
{
    DWORD length = 0;
    if (FAILED(data->GetName(nullptr, &length)) || length == 0)
        return {};
    std::vector<char> buffer(length);
    if (FAILED(data->GetName(buffer.data(), &length)))
        return {};
    std::string name(buffer.data());
    if (name.size() > NameBufferSize - 1)
        name.resize(NameBufferSize - 1);
    return name;
}

} // namespace

HRESULT LoadMaterialTexture(IDirect3DDevice9* device, const std::string& fileName, TextureArchive* archive,
                            IDirect3DTexture9** texture)
{
    if (archive)
        return LoadTextureFromArchive(device, fileName, archive, D3DX_DEFAULT, D3DX_DEFAULT, 4, 0, D3DFMT_UNKNOWN,
                                      D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
    return D3DXCreateTextureFromFileExA(device, fileName.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 4, 0, D3DFMT_UNKNOWN,
                                        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}

// --- TD3DScene ---------------------------------------------------------------

TD3DScene::TD3DScene(IDirect3DDevice9* device) : Device(device)
{
    if (Device) {
        Device->AddRef();
        Device->GetDeviceCaps(&Caps);
    }
}

TD3DScene::~TD3DScene()
{
    SafeRelease(Device);
}

// --- TD3DMesh ----------------------------------------------------------------

TD3DMesh::TD3DMesh(TD3DScene* scene, std::string name) : Name(std::move(name)), Scene(scene) {}

TD3DMesh::~TD3DMesh()
{
    SafeRelease(DrawMesh);
    ReleaseTextures();
    SafeRelease(SourceMesh);
}

void TD3DMesh::ReleaseTextures()
{
    for (IDirect3DTexture9*& texture : Textures)
        SafeRelease(texture);
}

void TD3DMesh::Load(IDirectXFileData* data, TextureArchive* archive, const std::filesystem::path& sourceFile)
{
    SafeRelease(SourceMesh);
    Ref<ID3DXBuffer> materials;
    Ref<ID3DXBuffer> effects;
    NumMaterials = 0;
    // No adjacency: the optimiser orders the faces for the vertex cache
    // without it and gives none back, so computing it would be a third of a
    // large mesh's load spent for nothing. A system-memory mesh is built
    // without touching the device, so the host may run this meanwhile. The
    // mesh's data in the file is not read again: the optimiser may have its
    // memory.
    HRESULT loaded = E_FAIL, optimised = E_FAIL;
    TD3DFile::RunWork([&] {
        loaded = D3DXLoadMeshFromXof(data, D3DXMESH_SYSTEMMEM, Scene->Device, nullptr, materials.Out(), effects.Out(),
                                     &NumMaterials, &SourceMesh);
        DirectXFileReleaseData(data);
        if (SUCCEEDED(loaded))
            optimised = SourceMesh->OptimizeInplace(
                D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr);
        if (FAILED(optimised))
            return;
        // The bounding sphere; nothing depends on it, so failures are ignored.
        Ref<IDirect3DVertexBuffer9> vertices;
        void* locked = nullptr;
        if (SUCCEEDED(SourceMesh->GetVertexBuffer(vertices.Out())) && vertices.get() &&
            SUCCEEDED(vertices->Lock(0, 0, &locked, 0))) {
            D3DXComputeBoundingSphere(static_cast<const D3DXVECTOR3*>(locked), SourceMesh->GetNumVertices(),
                                      D3DXGetFVFVertexSize(SourceMesh->GetFVF()), &BoundingCenter, &BoundingRadius);
            vertices->Unlock();
        }
    });
    CheckDirectX(loaded);
    CheckDirectX(optimised);

    ReleaseTextures();
    Materials.clear();
    Textures.clear();
    TextureNames.clear();
    if (materials.get() && NumMaterials > 0) {
        Materials.resize(NumMaterials);
        Textures.assign(NumMaterials, nullptr);
        TextureNames.resize(NumMaterials);
        const auto* source = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
        for (DWORD i = 0; i < NumMaterials; ++i) {
            Materials[i] = source[i].MatD3D;
            Materials[i].Ambient = Materials[i].Diffuse;
            TextureNames[i] = source[i].pTextureFilename ? source[i].pTextureFilename : "";
            for (DWORD j = 0; j < i; ++j) {
                if (TextureNames[j] == TextureNames[i]) {
                    SafeRelease(Textures[i]);
                    Textures[i] = Textures[j];
                    if (Textures[i])
                        Textures[i]->AddRef();
                }
            }
            if (!TextureNames[i].empty() && !Textures[i]) {
                // Without an archive the name is found beside the `.x`
                // file, whatever the current folder is.
                std::string file = TextureNames[i];
                if (!archive && !sourceFile.empty()) {
                    const std::filesystem::path found = FindTextureFile(TextureNames[i], sourceFile);
                    if (!found.empty())
                        file = found.string();
                }
                IDirect3DTexture9* texture = nullptr;
                if (SUCCEEDED(LoadMaterialTexture(Scene->Device, file, archive, &texture)))
                    Textures[i] = texture;
                else
                    SafeRelease(texture);
            }
        }
    }
}

void TD3DMesh::Restore()
{
    if (!SourceMesh)
        return;
    SafeRelease(DrawMesh);
    CheckDirectX(SourceMesh->CloneMeshFVF(D3DXMESH_WRITEONLY, SourceMesh->GetFVF(), Scene->Device, &DrawMesh));
    // From here the device copy holds the mesh; a second copy in system
    // memory would double what a large mesh keeps for nothing.
    SafeRelease(SourceMesh);
}

void TD3DMesh::Invalidate(bool restoreFollows)
{
    if (DrawMesh && !SourceMesh && restoreFollows) {
        // Back into system memory before the device copy goes, so that the
        // next Restore has something to copy. Should even that fail, the
        // mesh is not drawn until it is loaded again; nothing else is lost.
        ID3DXMesh* copy = nullptr;
        if (SUCCEEDED(DrawMesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, DrawMesh->GetFVF(), Scene->Device, &copy)))
            SourceMesh = copy;
    }
    SafeRelease(DrawMesh);
}

void TD3DMesh::Render(bool transparent)
{
    if (!DrawMesh)
        return;
    IDirect3DDevice9* device = Scene->Device;
    bool first = true;
    IDirect3DTexture9* bound = nullptr;
    const auto draw = [&](DWORD i) {
        device->SetMaterial(&Materials[i]);
        if (first || Textures[i] != bound) {
            device->SetTexture(0, Textures[i]);
            bound = Textures[i];
            first = false;
        }
        DrawMesh->DrawSubset(i);
    };
    const DWORD subsets = static_cast<DWORD>(Materials.size());
    if (!transparent) {
        for (DWORD i = 0; i < subsets; ++i)
            if (Materials[i].Diffuse.a >= 1.0f)
                draw(i);
        return;
    }
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    for (DWORD i = 0; i < subsets; ++i)
        if (Materials[i].Diffuse.a != 1.0f)
            draw(i);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

// --- TD3DFrame ---------------------------------------------------------------

TD3DFrame::TD3DFrame(TD3DScene* scene, std::string name) : Name(std::move(name)), Scene(scene)
{
    D3DXMatrixIdentity(&Transform);
}

TD3DFrame::~TD3DFrame()
{
    Mesh.reset();
    // Siblings one after the other, so a long chain needs no deep recursion.
    std::unique_ptr<TD3DFrame> sibling = std::move(NextSibling);
    while (sibling) {
        std::unique_ptr<TD3DFrame> after = std::move(sibling->NextSibling);
        sibling.reset();
        sibling = std::move(after);
    }
    FirstChild.reset();
}

void TD3DFrame::Restore()
{
    for (TD3DFrame* frame = this; frame; frame = frame->NextSibling.get()) {
        if (frame->Mesh)
            frame->Mesh->Restore();
        if (frame->FirstChild)
            frame->FirstChild->Restore();
    }
}

void TD3DFrame::Invalidate(bool restoreFollows)
{
    for (TD3DFrame* frame = this; frame; frame = frame->NextSibling.get()) {
        if (frame->Mesh)
            frame->Mesh->Invalidate(restoreFollows);
        if (frame->FirstChild)
            frame->FirstChild->Invalidate(restoreFollows);
    }
}

void TD3DFrame::RenderPass(const D3DXMATRIX& parent, bool transparent)
{
    IDirect3DDevice9* device = Scene->Device;
    for (TD3DFrame* frame = this; frame; frame = frame->NextSibling.get()) {
        D3DXMATRIX world;
        D3DXMatrixMultiply(&world, &frame->Transform, &parent);
        device->SetTransform(D3DTS_WORLD, &world);
        if (frame->Mesh)
            frame->Mesh->Render(transparent);
        if (frame->FirstChild)
            frame->FirstChild->RenderPass(world, transparent);
        device->SetTransform(D3DTS_WORLD, &parent);
    }
}

// --- TD3DFile ----------------------------------------------------------------

TD3DFile::TD3DFile(TD3DScene* scene) : TD3DFrame(scene, "CD3DFile_Root") {}

namespace {

TD3DFile::TWorkRunner& WorkRunner()
{
    static TD3DFile::TWorkRunner runner;
    return runner;
}

}  // namespace

void TD3DFile::SetWorkRunner(TWorkRunner runner) { WorkRunner() = std::move(runner); }

void TD3DFile::RunWork(const std::function<void()>& work)
{
    if (WorkRunner())
        WorkRunner()(work);
    else
        work();
}

void TD3DFile::Load(const std::string& fileName, TextureArchive* archive)
{
    Ref<IDirectXFile> file;
    CheckDirectX(DirectXFileCreate(file.Out()));
    CheckDirectX(file->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES));

    Ref<IDirectXFileEnumObject> objects;
    std::vector<char> buffer;
    if (!archive) {
        HRESULT parsed = E_FAIL;
        RunWork([&] {
            parsed = file->CreateEnumObject(const_cast<char*>(fileName.c_str()), DXFILELOAD_FROMFILE, objects.Out());
        });
        CheckDirectX(parsed);
    } else {
        buffer.resize(static_cast<std::size_t>(archive->FileSize(fileName)));
        const int count = buffer.empty() ? 0 : archive->ReadFile(fileName, buffer.data());
        DXFILELOADMEMORY memory{buffer.data(), static_cast<DWORD>(count)};
        CheckDirectX(file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, objects.Out()));
    }

    FSourceFile = fileName;
    FLoadStopError = S_OK;
    FLoadStopLine = 0;
    for (;;) {
        Ref<IDirectXFileData> object;
        const HRESULT hr = objects->GetNextDataObject(object.Out());
        if (FAILED(hr) || !object.get()) {
            if (hr != DXFILEERR_NOMOREOBJECTS) {
                FLoadStopError = FAILED(hr) ? hr : E_FAIL;
                FLoadStopLine = static_cast<long>(DirectXFileErrorLine(objects.get()));
            }
            break;
        }
        try {
            ReadObject(object.get(), this, archive);
        } catch (const EDirectXError& error) {
            // The rest of the file is dropped; what was read stays.
            FLoadStopError = error.Code;
            break;
        }
    }
    // A file written again while it loaded gave a mix of two files, or zeros
    // where it was cut short: none of it is worth drawing.
    if (DirectXFileChanged(objects.get())) {
        Mesh.reset();
        FirstChild.reset();
        D3DXMatrixIdentity(&Transform);
        FLoadStopError = S_OK;
        RaiseDirectXError(DXFILEERR_FILECHANGED);
    }
}

bool TD3DFile::HasMesh() const
{
    // Depth first over children and siblings, without recursion: a file may
    // nest frames deeply.
    std::vector<const TD3DFrame*> pending{this};
    while (!pending.empty()) {
        const TD3DFrame* frame = pending.back();
        pending.pop_back();
        if (frame->Mesh)
            return true;
        if (frame->FirstChild)
            pending.push_back(frame->FirstChild.get());
        if (frame != this && frame->NextSibling)
            pending.push_back(frame->NextSibling.get());
    }
    return false;
}

void TD3DFile::ReadObject(IDirectXFileData* data, TD3DFrame* parent, TextureArchive* archive)
{
    const GUID* type = nullptr;
    CheckDirectX(data->GetType(&type));
    if (*type == TID_D3DRMMesh) {
        ReadMesh(data, parent, archive);
    } else if (*type == TID_D3DRMFrameTransformMatrix) {
        DWORD size = 0;
        void* bytes = nullptr;
        CheckDirectX(data->GetData(nullptr, &size, &bytes));
        if (size < sizeof(D3DMATRIX))
            RaiseDirectXError(DXFILEERR_BADVALUE);
        std::memcpy(&parent->Transform, bytes, sizeof(D3DMATRIX));
    } else if (*type == TID_D3DRMFrame) {
        auto created = std::make_unique<TD3DFrame>(Scene, ReadName(data));
        created->NextSibling = std::move(parent->FirstChild);
        parent->FirstChild = std::move(created);
        TD3DFrame* frame = parent->FirstChild.get();
        for (;;) {
            Ref<IDirectXFileObject> child;
            if (FAILED(data->GetNextObject(child.Out())) || !child.get())
                break;
            Ref<IDirectXFileData> childData;
            CheckDirectX(child->QueryInterface(IID_IDirectXFileData, childData.OutVoid()));
            ReadObject(childData.get(), frame, archive);
        }
    }
    // Objects of any other type are skipped with their children.
}

void TD3DFile::ReadMesh(IDirectXFileData* data, TD3DFrame* parent, TextureArchive* archive)
{
    if (parent->Mesh)
        throw EDirectXError(UnknownError);
    parent->Mesh = std::make_unique<TD3DMesh>(Scene, ReadName(data));
    parent->Mesh->Load(data, archive, archive ? std::filesystem::path() : FSourceFile);
}

void TD3DFile::Render(const D3DXMATRIX& world)
{
    IDirect3DDevice9* device = Scene->Device;
    D3DXMATRIX root;
    D3DXMatrixMultiply(&root, &Transform, &world);
    device->SetTransform(D3DTS_WORLD, &root);
    for (const bool transparent : {false, true}) {
        // The root draws its children before its own mesh.
        if (FirstChild)
            FirstChild->RenderPass(root, transparent);
        if (Mesh)
            Mesh->Render(transparent);
    }
    device->SetTransform(D3DTS_WORLD, &world);
}
