#include "mesh_bounds.h"

namespace {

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

// A frame placed by world, and its children below it, the way the view's
// drawing walks them.
void IncludeFrame(const TD3DFrame& frame, const D3DXMATRIX& world, std::optional<TModelBox>& box)
{
    if (frame.Mesh)
        IncludeMesh(frame.Mesh->SourceMesh, world, box);
    for (const TD3DFrame* child = frame.FirstChild.get(); child; child = child->NextSibling.get()) {
        D3DXMATRIX placed;
        D3DXMatrixMultiply(&placed, &child->Transform, &world);
        IncludeFrame(*child, placed, box);
    }
}

}  // namespace

std::optional<TModelBox> FrameTreeBounds(const TD3DFrame& root)
{
    std::optional<TModelBox> box;
    IncludeFrame(root, root.Transform, box);
    return box;
}
