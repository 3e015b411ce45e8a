// The faces of loaded meshes as the view places them, turned into model
// coordinates: what the inertia estimate weighs. Needs no window, so the
// command-line tool reads files with it too.
#pragma once

#include "d3dx9mesh.h"
#include "inertia/mass_properties.h"

#include <array>
#include <vector>

// Vertices in view coordinates and faces as indices into them.
struct TMeshGeometry {
    std::vector<D3DXVECTOR3> Points;
    std::vector<std::array<DWORD, 3>> Faces;

    // Appends other's points placed by transform, and its faces after them.
    void AppendPlaced(const TMeshGeometry& other, const D3DXMATRIX& transform);
};

// Appends the vertices of mesh placed by world (as the view draws them) to
// geometry, and with withFaces its faces; reads the system copy or the
// device copy alike and leaves the mesh as it was. Fails with the buffers'
// error, appending nothing.
HRESULT AppendMeshGeometry(ID3DXMesh* mesh, const D3DXMATRIX& world, TMeshGeometry& geometry, bool withFaces);

// The faces of geometry in model coordinates, through the inverse of the
// view's mapping (x, y, z) -> (-y, -z, -x).
std::vector<TTriangle> ModelTriangles(const TMeshGeometry& geometry);
