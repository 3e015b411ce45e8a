// Where model points land in the orthographic views, which marker lies under
// the mouse, and the model coordinates under the mouse: the arithmetic of
// selecting, dragging and panning, free of any window.
#pragma once

#include "model_data.h"
#include "view_state.h"

#include <string>
#include <vector>

struct TViewGeometry {
    double Width = 0;   // host control, pixels
    double Height = 0;
    double Zoom = 2;    // view width in metres
    TPanOffset Pan;
};

struct TScreenPoint {
    double x = 0;
    double y = 0;
};

// The screen position of a model point in view mode 1, 2 or 3.
TScreenPoint ScreenPosition(int viewMode, const Vector3d& p, const TViewGeometry& g);

// Whether the marker at p lies under the mouse (its square of half-size
// 0.015 of the view width). Never in the perspective view.
bool MarkerHit(int viewMode, const Vector3d& p, double mouseX, double mouseY, const TViewGeometry& g);

// The element under the mouse as a left click selects it: the last hit in the
// order motors, wings, fuselages, drag elements, collision points, wheels,
// then the hook (which keeps the index of the last hit before it).
TSelection PickElement(const TModelData& m, int viewMode, double mouseX, double mouseY, const TViewGeometry& g);

// Every element hit, in that order, for a double click: (kind, index) pairs.
std::vector<TSelection> HitElements(const TModelData& m, int viewMode, double mouseX, double mouseY,
                                    const TViewGeometry& g);

// The status panel's text for the mouse position; empty in the perspective view.
std::string MouseStatusText(int viewMode, double mouseX, double mouseY, const TViewGeometry& g);

// The position of the selected element (kinds 1 to 7), or nullptr when the
// selection names no element of the list.
const Vector3d* SelectedPosition(const TModelData& m, const TSelection& selection);
inline Vector3d* SelectedPosition(TModelData& m, const TSelection& selection)
{
    return const_cast<Vector3d*>(SelectedPosition(static_cast<const TModelData&>(m), selection));
}

// The pan of a right-button drag by (dx, dy) pixels from where it started
// (start), at scale metres per pixel; the perspective view pans as the side view.
TPanOffset PannedOffset(int viewMode, const TPanOffset& start, double dx, double dy, double scale);

// Where a left-button drag by (dx, dy) pixels (dy upward) moves an element
// that lay at origin, in the plane of view mode 1, 2 or 3.
Vector3d DraggedPosition(int viewMode, const Vector3d& origin, double dx, double dy, double scale);

// The pan after zooming from zoomBefore to g.Zoom that keeps the model point
// under the mouse in place (the inverse of the status panel's mapping).
TPanOffset PanKeepingPoint(int viewMode, double zoomBefore, double mouseX, double mouseY, const TViewGeometry& g);
