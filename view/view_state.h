// What the model view shows and which element is selected: shared by the
// drawing, the mouse handlers, the commands and the undo history.
#pragma once

#include <cstdint>

// Three doubles in view space.
struct TPanOffset {
    double x = 0;
    double y = 0;
    double z = 0;
};

struct TSelection {
    std::uint8_t Kind = 0;   // an ElementKind; 0 when nothing is selected
    std::int32_t Index = 0;  // 0-based within that kind's list; unused for kinds 0 and 7
};

enum TViewMode : std::uint8_t { vmSide = 1, vmTop = 2, vmFront = 3, vmPerspective = 4 };

struct TViewState {
    std::uint8_t ViewMode = vmSide;
    float Zoom = 2.0f;  // width of the orthographic view volume in metres
    TPanOffset PanOffset;
    float TiltAngle = -0.31415927f;  // perspective view: about the view z axis
    float TurnAngle = 2.0420353f;    // perspective view: about the tilted vertical axis
};
