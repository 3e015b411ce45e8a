// The model view inside the main window: its device objects (scene, mesh
// frame, marker sprite, element lines, light, states and camera) and the
// drawing of one frame. The main window forwards its host control's four
// device events and its paint to this class.
#pragma once

#include "d3d_camera.h"
#include "d3d_file.h"
#include "d3d_line.h"
#include "d3d_sprite.h"
#include "model_check.h"
#include "model_data.h"
#include "view_state.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TCustomD3DBase;
class TDocument;

// A model point (x forward, y right, z down) as the view draws it.
D3DXVECTOR3 ViewTransform(const Vector3d& p);

// The model-space end points of the line list drawn for the selected
// element (pairs of points, one segment each); empty for kinds without lines.
std::vector<Vector3d> SelectedElementLines(const TModelData& m, const TSelection& selection);

// The world matrix of a frame for the view state.
D3DXMATRIX ViewWorldMatrix(const TViewState& state);

class TModelView {
public:
    TModelView(TModelData& model, TViewState& state, TSelection& selection);
    ~TModelView();

    void SetHost(TCustomD3DBase* host) { FHost = host; }
    // Draws a frame after every edit of document's parameter set, and asks
    // for one after a new document, for as long as the host lives; the host
    // is set first.
    void Follow(TDocument& document);

    void D3DBaseInitDeviceObjects();
    void D3DBaseRestoreDeviceObjects();
    void D3DBaseInvalidateDeviceObjects();
    void D3DBaseDeleteDeviceObjects();

    // One frame; nothing when the host control cannot render.
    void FormPaint();

    // The projection of the current view mode and zoom for the host
    // control's size.
    void SetProjection();
    // The eye, look-at point and up vector of the current view mode.
    void SetViewForMode();

    // Replaces the mesh frame by a new one loaded from path and restores it.
    // Raises EDirectXError when the file cannot be opened or parsed at all;
    // the new, empty or partly loaded frame then stays.
    void LoadMesh(const std::string& path);

    // The loaded mesh's bounding box in model coordinates; nothing without a
    // mesh or after a load that failed.
    std::optional<TModelBox> MeshBounds;

    // Where the marker texture is loaded from ("Symbol.png" by default).
    std::string SymbolFile = "Symbol.png";

    std::unique_ptr<TD3DCamera> ViewCamera;
    std::unique_ptr<TD3DScene> ViewScene;
    std::unique_ptr<TD3DFile> ModelFrame;
    std::unique_ptr<TD3DLine> ElementLines;
    std::unique_ptr<TD3DSprite> ElementSprite;

private:
    IDirect3DDevice9* Device() const;
    void DrawMarkers(const D3DXMATRIX& world);

    TModelData& FModel;
    TViewState& FState;
    TSelection& FSelection;
    TCustomD3DBase* FHost = nullptr;
};
