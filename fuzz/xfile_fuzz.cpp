// The .x file services on any bytes from memory, every object walked (type,
// name, data, children, references resolved), and every mesh loaded, its
// data given up and the mesh optimised as `kestrix xinfo` does.
#include "d3dx9mesh.h"
#include "dxfile.h"

#include <cstdint>
#include <cstring>

namespace {

template <class T>
void Release(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

void LoadMesh(IDirectXFileData* object)
{
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    ID3DXBuffer* effects = nullptr;
    ID3DXMesh* mesh = nullptr;
    DWORD count = 0;
    if (SUCCEEDED(D3DXLoadMeshFromXof(object, D3DXMESH_SYSTEMMEM, nullptr, &adjacency, &materials, &effects, &count,
                                      &mesh))) {
        // As the editor does once a mesh is built; a second load from what
        // is left must fail cleanly.
        DirectXFileReleaseData(object);
        ID3DXMesh* again = nullptr;
        if (SUCCEEDED(D3DXLoadMeshFromXof(object, D3DXMESH_SYSTEMMEM, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          &again)))
            (void)again->GetNumFaces();
        Release(again);
        mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                              static_cast<const DWORD*>(adjacency->GetBufferPointer()), nullptr, nullptr, nullptr);
        const auto* records = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
        for (DWORD i = 0; i < count; ++i)
            if (records[i].pTextureFilename)
                (void)std::strlen(records[i].pTextureFilename);
    }
    Release(mesh);
    Release(adjacency);
    Release(materials);
    Release(effects);
}

void Walk(IDirectXFileData* object, int depth)
{
    const GUID* type = nullptr;
    DWORD size = 0;
    void* data = nullptr;
    char name[64];
    DWORD length = sizeof name;
    object->GetName(name, &length);
    if (FAILED(object->GetType(&type)) || FAILED(object->GetData(nullptr, &size, &data)))
        return;
    if (*type == TID_D3DRMMesh) {
        LoadMesh(object);
        return;
    }
    for (;;) {
        IDirectXFileObject* child = nullptr;
        if (object->GetNextObject(&child) != DXFILE_OK)
            break;
        IDirectXFileData* childData = nullptr;
        IDirectXFileDataReference* reference = nullptr;
        if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&childData)))) {
            Walk(childData, depth + 1);
        } else if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileDataReference,
                                                   reinterpret_cast<void**>(&reference)))) {
            // A reference is followed one step only: it may point back up.
            IDirectXFileData* target = nullptr;
            if (SUCCEEDED(reference->Resolve(&target)) && target->GetData(nullptr, &size, &data) == DXFILE_OK)
                (void)size;
            Release(target);
        }
        Release(reference);
        Release(childData);
        Release(child);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    IDirectXFile* file = nullptr;
    if (FAILED(DirectXFileCreate(&file)))
        return 0;
    file->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES);
    DXFILELOADMEMORY memory{const_cast<std::uint8_t*>(bytes), static_cast<DWORD>(size)};
    IDirectXFileEnumObject* objects = nullptr;
    if (SUCCEEDED(file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, &objects))) {
        for (;;) {
            IDirectXFileData* object = nullptr;
            if (objects->GetNextDataObject(&object) != DXFILE_OK)
                break;
            Walk(object, 0);
            Release(object);
        }
    }
    Release(objects);
    Release(file);
    return 0;
}
