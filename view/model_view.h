// The model view inside the main window: its device objects (scene, mesh
// frame, marker sprite, element lines, light, states and camera) and the
// drawing of one frame. The main window forwards its host control's four
// device events and its paint to this class.
#pragma once

#include "d3d_camera.h"
#include "d3d_file.h"
#include "d3d_line.h"
#include "d3d_sprite.h"
#include "flight/flight_analysis.h"
#include "kept_picture.h"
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

// What View > Fit model shows: the mesh's box with every element (a wing
// with its tips); nothing when there is neither.
std::optional<TModelBox> ModelExtent(const TModelData& m, const std::optional<TModelBox>& meshBounds);

// Zooms and pans state so that box fills a view of width x height pixels in
// the current view mode, with a margin, its centre in the middle; the
// perspective view frames the box's bounding sphere as turned.
void FitView(TViewState& state, const TModelBox& box, int width, int height);

// A wing strip's lift as the view draws it: from the strip's quarter-chord
// middle along its lift direction, as long as its c·cl in proportion to the
// others, coloured by how near it is to its stall.
struct TLiftBar {
    Vector3d From, To;
    TStallColour Colour;
};

// The bars of the analysis at a row of its table, the longest a quarter of
// the reference span long; none for fins, nor when the row has no strips.
std::vector<TLiftBar> LiftBars(const TFlightAnalysis& a, int row);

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

    // One frame; nothing when the host control cannot render. The mesh is
    // drawn whole when no picture of it is kept under this frame's key
    // (camera, back buffer, device, mesh and states), and its picture kept
    // from the second such frame on; otherwise the kept picture is put back
    // and only the markers, lines and bars are drawn over it.
    void FormPaint();
    // Forgets the mesh's kept picture: the next frame draws the mesh whole.
    void DropMeshPicture() { FMeshPicture.Drop(); }
    // How many frames drew the mesh whole, for tests and benchmarks.
    std::uint64_t MeshDraws() const { return FMeshDraws; }

    // The projection of the current view mode and zoom for the host
    // control's size.
    void SetProjection();
    // The eye, look-at point and up vector of the current view mode.
    void SetViewForMode();
    // Fits the view to the mesh and the elements (FitView); false, nothing
    // changed, when there is neither.
    bool FitModel();

    // Replaces the mesh frame by a new one loaded from path and restores it.
    // Raises EDirectXError when the file cannot be opened or parsed at all;
    // the new, empty or partly loaded frame then stays.
    void LoadMesh(const std::string& path);

    // The loaded mesh's bounding box in model coordinates; nothing without a
    // mesh or after a load that failed.
    std::optional<TModelBox> MeshBounds;

    // The lift bars drawn over the model (View > Lift bars); empty: none.
    std::vector<TLiftBar> Lift;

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
    void DrawLift(const D3DXMATRIX& world);

    TModelData& FModel;
    TViewState& FState;
    TSelection& FSelection;
    TCustomD3DBase* FHost = nullptr;
    TKeptPicture FMeshPicture;
    // Changed with every load and restore of the mesh: a new root frame may
    // take the old one's address.
    std::uint64_t FMeshSerial = 0;
    std::uint64_t FMeshDraws = 0;
};
