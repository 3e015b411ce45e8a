#include "mesh_bounds.h"

#include "d3d_mesh_geometry.h"

#include <functional>

namespace {

using TMeshVisit = std::function<void(const TD3DMesh& mesh, const D3DXMATRIX& world)>;

// The mesh of the frame with its world matrix (the frame's own placed by
// world), then its children below it, the way the view's drawing walks them.
void VisitFrame(const TD3DFrame& frame, const D3DXMATRIX& world, const TMeshVisit& visit)
{
    if (frame.Mesh)
        visit(*frame.Mesh, world);
    for (const TD3DFrame* child = frame.FirstChild.get(); child; child = child->NextSibling.get()) {
        D3DXMATRIX placed;
        D3DXMatrixMultiply(&placed, &child->Transform, &world);
        VisitFrame(*child, placed, visit);
    }
}

void IncludeMesh(ID3DXMesh* mesh, const D3DXMATRIX& world, std::optional<TModelBox>& box)
{
    void* locked = nullptr;
    if (!mesh || FAILED(mesh->LockVertexBuffer(0, &locked)))
        return;
    const auto* bytes = static_cast<const unsigned char*>(locked);
    const DWORD stride = D3DXGetFVFVertexSize(mesh->GetFVF());
    for (DWORD i = 0; i < mesh->GetNumVertices(); ++i) {
        D3DXVECTOR3 placed;
        D3DXVec3TransformCoord(&placed, reinterpret_cast<const D3DXVECTOR3*>(bytes + i * stride), &world);
        IncludePoint(box, ModelPointOfMeshVertex(placed.x, placed.y, placed.z));
    }
    mesh->UnlockVertexBuffer();
}

}  // namespace

std::optional<TModelBox> FrameTreeBounds(const TD3DFrame& root)
{
    std::optional<TModelBox> box;
    VisitFrame(root, root.Transform, [&box](const TD3DMesh& mesh, const D3DXMATRIX& world) {
        IncludeMesh(mesh.SourceMesh, world, box);
    });
    return box;
}

std::vector<TTriangle> FrameTreeTriangles(const TD3DFrame& root)
{
    TMeshGeometry geometry;
    // Once on the device, a mesh is read from its device copy.
    VisitFrame(root, root.Transform, [&geometry](const TD3DMesh& mesh, const D3DXMATRIX& world) {
        AppendMeshGeometry(mesh.SourceMesh ? mesh.SourceMesh : mesh.DrawMesh, world, geometry, true);
    });
    return ModelTriangles(geometry);
}
