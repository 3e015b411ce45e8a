// What the model view shows: shared by the drawing, the mouse handlers and
// the commands. The selection is the document's.
#pragma once

#include "selection.h"

#include <cstdint>

// Three doubles in view space.
struct TPanOffset {
    double x = 0;
    double y = 0;
    double z = 0;
};

enum TViewMode : std::uint8_t { vmSide = 1, vmTop = 2, vmFront = 3, vmPerspective = 4 };

struct TViewState {
    std::uint8_t ViewMode = vmSide;
    float Zoom = 2.0f;  // width of the orthographic view volume in metres
    TPanOffset PanOffset;
    float TiltAngle = -0.31415927f;  // perspective view: about the view z axis
    float TurnAngle = 2.0420353f;    // perspective view: about the tilted vertical axis
};
