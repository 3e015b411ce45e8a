// Which element is selected: one per document, read by the drawing, the
// mouse handlers and Delete, cleared by New, Open and the undo of an insertion.
#pragma once

#include <cstdint>

struct TSelection {
    std::uint8_t Kind = 0;   // an ElementKind; 0 when nothing is selected
    std::int32_t Index = 0;  // 0-based within that kind's list; unused for kinds 0 and 7
};
