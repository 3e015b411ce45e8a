// Not part of Direct3D 9: how the mesh library hands a default-pool vertex
// or index buffer memory it has already filled, so that a large mesh reaches
// the device without being copied. Where OpenGL can read memory where it lies
// (pinned memory), the buffer draws from that memory itself; elsewhere the
// buffer refuses and the caller copies as before.
#pragma once

#include "d3d9.h"

#include <memory>

// {A0C2B60C-1938-478B-B46F-BCFAD87C51A7}
inline constexpr IID IID_IKestrixGivenMemory = {0xA0C2B60C, 0x1938, 0x478B, {0xB4, 0x6F, 0xBC, 0xFA, 0xD8, 0x7C, 0x51, 0xA7}};

struct IKestrixGivenMemory : IUnknown {
    // Makes bytes, which owner keeps alive, the buffer's storage and its
    // contents the buffer's: page-aligned and at least the buffer's size.
    // Whoever else holds owner may still read the bytes; the buffer writes
    // to them only once it holds owner alone, and copies them for itself
    // before a write otherwise. D3DERR_NOTAVAILABLE where the device cannot
    // draw from memory where it lies, or for a dynamic buffer, one outside
    // the default pool, or one locked or written before.
    virtual HRESULT TakeMemory(std::shared_ptr<void> owner, void* bytes) = 0;
};
