#include "mesh_bounds.h"

#include "d3dx9mesh.h"
#include "d3d_mesh_geometry.h"
#include "dxerr.h"
#include "dxfile.h"

#include <cstring>
#include <vector>

namespace {

struct ReadFailed {
    HRESULT hr;
};

void Check(HRESULT hr)
{
    if (FAILED(hr))
        throw ReadFailed{hr};
}

// A frame's vertices in its own coordinates. A frame's matrix may follow its
// meshes and children in the file, so points are placed by it only once the
// frame has been read.
struct Frame {
    D3DXMATRIX transform;
    TMeshGeometry geometry;
    bool hasMesh = false;

    Frame() { D3DXMatrixIdentity(&transform); }

    void MoveInto(Frame& parent)
    {
        parent.geometry.AppendPlaced(geometry, transform);
        geometry = {};
    }
};

void ReadMesh(IDirectXFileData* data, Frame& frame, bool withFaces)
{
    // The editor takes one mesh per frame and stops at a second.
    if (frame.hasMesh)
        Check(E_FAIL);
    frame.hasMesh = true;
    // No adjacency, as in the editor: nothing here uses it.
    Ref<ID3DXBuffer> materials, effects;
    Ref<ID3DXMesh> mesh;
    DWORD count = 0;
    Check(D3DXLoadMeshFromXof(data, D3DXMESH_SYSTEMMEM, nullptr, nullptr, materials.Out(), effects.Out(), &count,
                              mesh.Out()));
    // As the editor does: the optimiser may have the memory of the mesh's data.
    DirectXFileReleaseData(data);
    // Vertices that no face uses are dropped by the editor's optimising too.
    Check(mesh.get()->OptimizeInplace(D3DXMESHOPT_COMPACT, nullptr, nullptr, nullptr, nullptr));
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    Check(AppendMeshGeometry(mesh.get(), identity, frame.geometry, withFaces));
}

void ReadObject(IDirectXFileData* data, Frame& parent, bool withFaces)
{
    const GUID* type = nullptr;
    Check(data->GetType(&type));
    if (!type)
        Check(DXFILEERR_BADVALUE);
    if (*type == TID_D3DRMMesh) {
        ReadMesh(data, parent, withFaces);
    } else if (*type == TID_D3DRMFrameTransformMatrix) {
        DWORD size = 0;
        void* matrix = nullptr;
        Check(data->GetData(nullptr, &size, &matrix));
        if (size < sizeof(D3DMATRIX))
            Check(DXFILEERR_BADVALUE);
        std::memcpy(&parent.transform, matrix, sizeof(D3DMATRIX));
    } else if (*type == TID_D3DRMFrame) {
        Frame frame;
        try {
            for (;;) {
                Ref<IDirectXFileObject> child;
                if (FAILED(data->GetNextObject(child.Out())) || !child.get())
                    break;
                Ref<IDirectXFileData> childData;
                Check(child.get()->QueryInterface(IID_IDirectXFileData, childData.OutVoid()));
                ReadObject(childData.get(), frame, withFaces);
            }
        } catch (const ReadFailed&) {
            frame.MoveInto(parent);  // what was read before the failure stays, as in the editor
            throw;
        }
        frame.MoveInto(parent);
    }
}

}  // namespace

std::optional<TMeshGeometry> MeshFileGeometry(const std::string& path, bool withFaces, std::string& error)
{
    Ref<IDirectXFile> file;
    Ref<IDirectXFileEnumObject> objects;
    HRESULT hr = DirectXFileCreate(file.Out());
    if (SUCCEEDED(hr))
        hr = file.get()->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES);
    if (SUCCEEDED(hr))
        hr = file.get()->CreateEnumObject(const_cast<char*>(path.c_str()), DXFILELOAD_FROMFILE, objects.Out());
    if (FAILED(hr)) {
        error = std::string("the mesh could not be opened (") + DXGetErrorString9A(hr) + ")";
        return std::nullopt;
    }
    Frame root;
    for (;;) {
        Ref<IDirectXFileData> object;
        if (FAILED(objects.get()->GetNextDataObject(object.Out())) || !object.get())
            break;
        try {
            ReadObject(object.get(), root, withFaces);
        } catch (const ReadFailed&) {
            break;  // the rest of the file is dropped; what was read stays
        }
    }
    if (DirectXFileChanged(objects.get())) {
        error = std::string("the mesh changed while it was being read (") + DXGetErrorString9A(DXFILEERR_FILECHANGED) +
                ")";
        return std::nullopt;
    }
    TMeshGeometry placed;
    placed.AppendPlaced(root.geometry, root.transform);
    return placed;
}

std::optional<TModelBox> MeshFileBounds(const std::string& path, std::string& error)
{
    const std::optional<TMeshGeometry> geometry = MeshFileGeometry(path, false, error);
    if (!geometry)
        return std::nullopt;
    std::optional<TModelBox> box;
    for (const D3DXVECTOR3& p : geometry->Points)
        IncludePoint(box, ModelPointOfMeshVertex(p.x, p.y, p.z));
    if (!box)
        error = "the mesh holds no vertex";
    return box;
}
