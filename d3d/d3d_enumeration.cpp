#include "d3d_enumeration.h"

#include "d3d_error.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<D3DFORMAT, 6> ModeFormats = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A2B10G10R10,
                                                 D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5};

struct DeviceType {
    D3DDEVTYPE type;
    const char* name;
};
constexpr std::array<DeviceType, 2> DeviceTypes = {{{D3DDEVTYPE_HAL, "HAL"}, {D3DDEVTYPE_REF, "REF"}}};

struct DepthStencilCandidate {
    D3DFORMAT format;
    int depthBits;
    int stencilBits;
};
constexpr std::array<DepthStencilCandidate, 6> DepthStencilCandidates = {{
    {D3DFMT_D16, 16, 0},
    {D3DFMT_D15S1, 15, 1},
    {D3DFMT_D24X8, 24, 0},
    {D3DFMT_D24S8, 24, 8},
    {D3DFMT_D24X4S4, 24, 4},
    {D3DFMT_D32, 32, 0},
}};

// What one format of the adapter's format list is good for on one device.
struct FormatUse {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    bool usable = false;
    DWORD behaviorFlags = 0;
    D3DFORMAT depthStencil = D3DFMT_UNKNOWN;
};

bool IsSixteenBit(D3DFORMAT format)
{
    return format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5;
}

DWORD BehaviorFlagsFor(const D3DCAPS9& caps)
{
    const bool transformAndLight = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    const bool pure = (caps.DevCaps & D3DDEVCAPS_PUREDEVICE) != 0;
    if (transformAndLight && pure)
        return D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    if (transformAndLight)
        return D3DCREATE_HARDWARE_VERTEXPROCESSING;
    return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
}

// Full-screen modes of at least 640 x 400 in the formats of ModeFormats,
// refresh rates folded; formats starts with the desktop format and gains
// every format a kept mode has.
std::vector<D3DDISPLAYMODE> KeptModes(IDirect3D9* direct3D, UINT adapter, std::vector<D3DFORMAT>& formats)
{
    std::vector<D3DDISPLAYMODE> kept;
    for (D3DFORMAT format : ModeFormats) {
        const UINT count = direct3D->GetAdapterModeCount(adapter, format);
        for (UINT i = 0; i < count; ++i) {
            D3DDISPLAYMODE mode{};
            direct3D->EnumAdapterModes(adapter, format, i, &mode);
            if (mode.Width < 640 || mode.Height < 400)
                continue;
            const bool known = std::any_of(kept.begin(), kept.end(), [&](const D3DDISPLAYMODE& k) {
                return k.Width == mode.Width && k.Height == mode.Height && k.Format == mode.Format;
            });
            if (known)
                continue;
            if (kept.size() >= MaxModesPerAdapter)
                return kept;
            kept.push_back(mode);
            if (std::find(formats.begin(), formats.end(), mode.Format) == formats.end())
                formats.push_back(mode.Format);
        }
    }
    return kept;
}

std::unique_ptr<TD3DDeviceInfo> EnumerateDevice(IDirect3D9* direct3D, const TD3DAdapterInfo& adapter,
                                                const DeviceType& deviceType,
                                                const std::vector<D3DDISPLAYMODE>& kept,
                                                const std::vector<D3DFORMAT>& formats, bool useDepthBuffer,
                                                int minDepthBits, int minStencilBits)
{
    const UINT number = static_cast<UINT>(adapter.Index);
    auto device = std::make_unique<TD3DDeviceInfo>();
    device->DeviceType = deviceType.type;
    device->Name = deviceType.name;
    direct3D->GetDeviceCaps(number, deviceType.type, &device->Caps);

    std::vector<FormatUse> uses;
    for (D3DFORMAT format : formats) {
        FormatUse use;
        use.format = format;
        if (SUCCEEDED(direct3D->CheckDeviceType(number, deviceType.type, format, format, FALSE))) {
            use.usable = true;
            use.behaviorFlags = BehaviorFlagsFor(device->Caps);
            if (useDepthBuffer) {
                use.depthStencil =
                    PickDepthStencilFormat(direct3D, number, deviceType.type, format, minDepthBits, minStencilBits);
                use.usable = use.depthStencil != D3DFMT_UNKNOWN;
            }
        }
        uses.push_back(use);
    }

    for (const D3DDISPLAYMODE& mode : kept) {
        for (const FormatUse& use : uses) {
            if (!use.usable || use.format != mode.Format)
                continue;
            auto info = std::make_unique<TD3DModeInfo>();
            info->Width = mode.Width;
            info->Height = mode.Height;
            info->Format = mode.Format;
            info->BehaviorFlags = use.behaviorFlags;
            info->DepthStencilFormat = use.depthStencil;
            device->Modes.push_back(std::move(info));
        }
    }

    for (const auto& mode : device->Modes) {
        if (mode->Width == 640 && mode->Height == 480) {
            device->ChosenMode = mode.get();
            if (IsSixteenBit(mode->Format))
                break;
        }
    }

    device->WindowedCapable = !uses.empty() && uses.front().usable;

    std::stable_sort(device->Modes.begin(), device->Modes.end(), [](const auto& a, const auto& b) {
        if (a->Width != b->Width)
            return a->Width < b->Width;
        if (a->Height != b->Height)
            return a->Height < b->Height;
        return a->Format > b->Format;
    });
    for (std::size_t i = 0; i < device->Modes.size(); ++i)
        device->Modes[i]->Index = static_cast<int>(i);

    // Without a 640 x 480 mode the device still needs a mode for its depth
    // buffer and behaviour flags: prefer one in the desktop format, since
    // windowed rendering uses that format.
    if (!device->ChosenMode && !device->Modes.empty()) {
        const auto desktop = std::find_if(device->Modes.begin(), device->Modes.end(), [&](const auto& m) {
            return m->Format == formats.front();
        });
        device->ChosenMode = desktop != device->Modes.end() ? desktop->get() : device->Modes.front().get();
    }
    return device;
}

} // namespace

D3DFORMAT PickDepthStencilFormat(IDirect3D9* direct3D, UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT format,
                                 int minDepthBits, int minStencilBits)
{
    for (const DepthStencilCandidate& candidate : DepthStencilCandidates) {
        if (candidate.depthBits < minDepthBits || candidate.stencilBits < minStencilBits)
            continue;
        if (SUCCEEDED(direct3D->CheckDeviceFormat(adapter, deviceType, format, D3DUSAGE_DEPTHSTENCIL,
                                                  D3DRTYPE_SURFACE, candidate.format)) &&
            SUCCEEDED(direct3D->CheckDepthStencilMatch(adapter, deviceType, format, format, candidate.format)))
            return candidate.format;
    }
    return D3DFMT_UNKNOWN;
}

void EnumerateDevices(IDirect3D9* direct3D, TD3DDeviceList& list, bool useDepthBuffer, int minDepthBits,
                      int minStencilBits)
{
    const UINT adapterCount = direct3D->GetAdapterCount();
    for (UINT number = 0; number < adapterCount; ++number) {
        auto adapter = std::make_unique<TD3DAdapterInfo>();
        // Until the adapter is listed its Index is the runtime's number; it
        // becomes the list position (which is passed back to the runtime).
        adapter->Index = static_cast<int>(number);
        direct3D->GetAdapterIdentifier(number, 0, &adapter->Identifier);
        direct3D->GetAdapterDisplayMode(number, &adapter->DesktopDisplayMode);

        std::vector<D3DFORMAT> formats{adapter->DesktopDisplayMode.Format};
        const std::vector<D3DDISPLAYMODE> kept = KeptModes(direct3D, number, formats);

        for (const DeviceType& type : DeviceTypes) {
            auto device =
                EnumerateDevice(direct3D, *adapter, type, kept, formats, useDepthBuffer, minDepthBits, minStencilBits);
            if (device->Modes.empty())
                continue;
            device->Index = static_cast<int>(adapter->Devices.size());
            adapter->Devices.push_back(std::move(device));
        }
        if (adapter->Devices.empty())
            continue;
        adapter->Index = static_cast<int>(list.Adapters.size());
        list.Adapters.push_back(std::move(adapter));
    }

    if (list.Adapters.empty())
        throw EDirectXError("No compatible devices were found.");
    for (const auto& adapter : list.Adapters) {
        for (const auto& device : adapter->Devices) {
            if (device->WindowedCapable) {
                adapter->ChosenDevice = device.get();
                list.ChosenAdapter = adapter.get();
                return;
            }
        }
    }
    throw EDirectXError("No windowable devices were found.");
}
