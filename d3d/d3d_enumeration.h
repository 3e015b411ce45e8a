// The adapters, device types and full-screen modes a Direct3D object offers,
// and the choice of the adapter, device and mode to start with.
#pragma once

#include "d3d9.h"

#include <memory>
#include <string>
#include <vector>

// One full-screen display mode of one device.
class TD3DModeInfo {
public:
    UINT Width = 0;
    UINT Height = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    DWORD BehaviorFlags = 0;                         // vertex processing for device creation
    D3DFORMAT DepthStencilFormat = D3DFMT_UNKNOWN;   // 0 without a depth buffer
    int Index = 0;                                   // position in the device's sorted Modes
};

// One device type on one adapter.
class TD3DDeviceInfo {
public:
    D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
    D3DCAPS9 Caps{};
    std::string Name;                                // "HAL" or "REF"
    bool WindowedCapable = false;                    // renders with the adapter's desktop format
    std::vector<std::unique_ptr<TD3DModeInfo>> Modes;
    TD3DModeInfo* ChosenMode = nullptr;              // the starting mode
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    int Index = 0;                                   // position in the adapter's Devices
};

// One adapter.
class TD3DAdapterInfo {
public:
    D3DADAPTER_IDENTIFIER9 Identifier{};
    D3DDISPLAYMODE DesktopDisplayMode{};
    std::vector<std::unique_ptr<TD3DDeviceInfo>> Devices;
    TD3DDeviceInfo* ChosenDevice = nullptr;          // the starting device
    int Index = 0;                                   // position in Adapters; the runtime's adapter number
};

class TD3DDeviceList {
public:
    std::vector<std::unique_ptr<TD3DAdapterInfo>> Adapters;
    TD3DAdapterInfo* ChosenAdapter = nullptr;
};

// Modes kept per adapter; modes found after that many are dropped.
constexpr std::size_t MaxModesPerAdapter = 120;

// Fills list (which must be empty) from direct3D and chooses the starting
// adapter, device and mode. Raises EDirectXError "No compatible devices were
// found." when no adapter has a usable device, and "No windowable devices
// were found." when no device renders with its desktop format.
//
// Every kept device has a ChosenMode: its first 16-bit 640 x 480 mode, else
// its last 640 x 480 mode, else (a device without 640 x 480) the first of its
// sorted modes in the desktop format, else its first sorted mode, so that
// device creation and the device dialog always have a mode to read.
void EnumerateDevices(IDirect3D9* direct3D, TD3DDeviceList& list, bool useDepthBuffer, int minDepthBits,
                      int minStencilBits);

// The first depth/stencil format with at least the given bits that the device
// can use with back buffers of format; D3DFMT_UNKNOWN when there is none.
D3DFORMAT PickDepthStencilFormat(IDirect3D9* direct3D, UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT format,
                                 int minDepthBits, int minStencilBits);
