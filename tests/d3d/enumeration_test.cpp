#include "d3d_enumeration.h"
#include "d3d_error.h"
#include "d3d_fake_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Settings {
    bool useDepthBuffer = true;
    int minDepthBits = 16;
    int minStencilBits = 0;
};

std::unique_ptr<TD3DDeviceList> Enumerate(FakeD3D9& fake, Settings settings = {})
{
    IDirect3D9* direct3D = fake.createDirect3D();
    auto list = std::make_unique<TD3DDeviceList>();
    try {
        EnumerateDevices(direct3D, *list, settings.useDepthBuffer, settings.minDepthBits, settings.minStencilBits);
    } catch (...) {
        direct3D->Release();
        throw;
    }
    direct3D->Release();
    return list;
}

std::vector<std::string> ModeNames(const TD3DDeviceInfo& device)
{
    std::vector<std::string> names;
    for (const auto& mode : device.Modes)
        names.push_back(ModeName(*mode));
    return names;
}

FakeAdapter AdapterWith(std::vector<D3DDISPLAYMODE> modes, const std::string& description = "Fake display adapter")
{
    FakeAdapter adapter;
    adapter.description = description;
    adapter.modes = std::move(modes);
    return adapter;
}

// --- depth/stencil choice ----------------------------------------------------

struct DepthCase {
    const char* name;
    std::set<D3DFORMAT> supported;
    std::set<std::pair<D3DFORMAT, D3DFORMAT>> mismatches;
    int minDepthBits;
    int minStencilBits;
    D3DFORMAT expected;
};

// Test names show the case name, not the bytes of the case.
void PrintTo(const DepthCase& c, std::ostream* os)
{
    *os << c.name;
}

class PickDepthStencil : public testing::TestWithParam<DepthCase> {};

TEST_P(PickDepthStencil, TakesFirstCandidateMeetingBitsAndChecks)
{
    const DepthCase& c = GetParam();
    FakeD3D9 fake;
    fake.adapters()[0].depthFormats = c.supported;
    fake.adapters()[0].depthMismatches = c.mismatches;
    IDirect3D9* direct3D = fake.createDirect3D();
    EXPECT_EQ(PickDepthStencilFormat(direct3D, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.minDepthBits, c.minStencilBits),
              c.expected);
    direct3D->Release();
}

const std::set<D3DFORMAT> AllDepthFormats = {D3DFMT_D16,   D3DFMT_D15S1,   D3DFMT_D24X8,
                                             D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32};

INSTANTIATE_TEST_SUITE_P(
    Cases, PickDepthStencil,
    testing::Values(
        DepthCase{"D16FirstWithoutStencil", AllDepthFormats, {}, 16, 0, D3DFMT_D16},
        DepthCase{"StencilOnePrefersD24S8", AllDepthFormats, {}, 16, 1, D3DFMT_D24S8},
        DepthCase{"StencilOneSkipsD15S1ForItsDepth", {D3DFMT_D15S1, D3DFMT_D24X4S4}, {}, 16, 1, D3DFMT_D24X4S4},
        DepthCase{"StencilOneNeverTakesStencilLessFormats",
                  {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D32}, {}, 16, 1, D3DFMT_UNKNOWN},
        DepthCase{"MismatchWithBackBufferMovesOn",
                  {D3DFMT_D16, D3DFMT_D24X8},
                  {{D3DFMT_X8R8G8B8, D3DFMT_D16}},
                  16, 0, D3DFMT_D24X8},
        DepthCase{"DepthBitsAboveSixteen", AllDepthFormats, {}, 24, 0, D3DFMT_D24X8},
        DepthCase{"NothingSupported", {}, {}, 16, 0, D3DFMT_UNKNOWN}),
    [](const testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });

TEST(EnumerateDevices, ModesCarryDepthFormatAndNoneWithoutDepthBuffer)
{
    FakeD3D9 fake;
    fake.adapters()[0].depthFormats = AllDepthFormats;
    auto withStencil = Enumerate(fake, {true, 16, 1});
    for (const auto& mode : withStencil->Adapters[0]->Devices[0]->Modes)
        EXPECT_EQ(mode->DepthStencilFormat, D3DFMT_D24S8);

    auto withoutDepth = Enumerate(fake, {false, 16, 0});
    for (const auto& mode : withoutDepth->Adapters[0]->Devices[0]->Modes)
        EXPECT_EQ(mode->DepthStencilFormat, D3DFMT_UNKNOWN);
}

// --- modes, order and starting mode --------------------------------------------

struct ModeCase {
    const char* name;
    std::vector<D3DDISPLAYMODE> modes;
    std::vector<std::string> expectedModes;  // sorted
    std::string expectedStart;
};

// Test names show the case name, not the bytes of the case.
void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class EnumeratedModes : public testing::TestWithParam<ModeCase> {};

TEST_P(EnumeratedModes, AreFilteredSortedAndStartAsExpected)
{
    const ModeCase& c = GetParam();
    FakeD3D9 fake;
    fake.adapters()[0].modes = c.modes;
    auto list = Enumerate(fake);
    ASSERT_EQ(list->Adapters.size(), 1u);
    const TD3DDeviceInfo& device = *list->Adapters[0]->Devices[0];
    EXPECT_EQ(ModeNames(device), c.expectedModes);
    for (std::size_t i = 0; i < device.Modes.size(); ++i)
        EXPECT_EQ(device.Modes[i]->Index, static_cast<int>(i));
    ASSERT_NE(device.ChosenMode, nullptr);
    EXPECT_EQ(ModeName(*device.ChosenMode), c.expectedStart);
}

// Format values: X8R8G8B8 22, A8R8G8B8 21, R5G6B5 23, X1R5G5B5 24, A2B10G10R10 31.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnumeratedModes,
    testing::Values(
        ModeCase{"SmallModesAreLeftOut",
                 {Mode(640, 400, D3DFMT_X8R8G8B8), Mode(600, 800, D3DFMT_X8R8G8B8), Mode(639, 480, D3DFMT_X8R8G8B8),
                  Mode(640, 399, D3DFMT_X8R8G8B8), Mode(640, 480, D3DFMT_X8R8G8B8)},
                 {"640x400/22", "640x480/22"},
                 "640x480/22"},
        ModeCase{"RefreshRatesFold",
                 {Mode(800, 600, D3DFMT_X8R8G8B8, 60), Mode(800, 600, D3DFMT_X8R8G8B8, 75),
                  Mode(640, 480, D3DFMT_X8R8G8B8, 85)},
                 {"640x480/22", "800x600/22"},
                 "640x480/22"},
        ModeCase{"SortedByWidthHeightThenLargerFormatFirst",
                 {Mode(1024, 768, D3DFMT_X8R8G8B8), Mode(800, 600, D3DFMT_X8R8G8B8), Mode(800, 500, D3DFMT_R5G6B5),
                  Mode(800, 600, D3DFMT_R5G6B5), Mode(640, 480, D3DFMT_X8R8G8B8)},
                 {"640x480/22", "800x500/23", "800x600/23", "800x600/22", "1024x768/22"},
                 "640x480/22"},
        ModeCase{"SixteenBitStartWins",
                 {Mode(640, 480, D3DFMT_X8R8G8B8), Mode(640, 480, D3DFMT_R5G6B5)},
                 {"640x480/23", "640x480/22"},
                 "640x480/23"},
        ModeCase{"FirstSixteenBitInFormatOrderWins",
                 {Mode(640, 480, D3DFMT_R5G6B5), Mode(640, 480, D3DFMT_X1R5G5B5), Mode(640, 480, D3DFMT_X8R8G8B8)},
                 {"640x480/24", "640x480/23", "640x480/22"},
                 "640x480/24"},
        ModeCase{"AllThirtyTwoBitTakesLastInFormatOrder",
                 {Mode(640, 480, D3DFMT_A8R8G8B8), Mode(640, 480, D3DFMT_A2B10G10R10), Mode(640, 480, D3DFMT_X8R8G8B8)},
                 {"640x480/31", "640x480/22", "640x480/21"},
                 "640x480/31"},
        ModeCase{"WithoutSixForEightyStartsOnFirstDesktopFormatMode",
                 {Mode(1024, 768, D3DFMT_X8R8G8B8), Mode(800, 600, D3DFMT_R5G6B5), Mode(800, 600, D3DFMT_X8R8G8B8)},
                 {"800x600/23", "800x600/22", "1024x768/22"},
                 "800x600/22"}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(EnumerateDevices, KeepsAtMost120ModesPerAdapter)
{
    FakeD3D9 fake;
    std::vector<D3DDISPLAYMODE> modes;
    for (UINT i = 0; i < 130; ++i)
        modes.push_back(Mode(640 + i, 480, D3DFMT_X8R8G8B8));
    fake.adapters()[0].modes = modes;
    auto list = Enumerate(fake);
    const TD3DDeviceInfo& device = *list->Adapters[0]->Devices[0];
    ASSERT_EQ(device.Modes.size(), MaxModesPerAdapter);
    EXPECT_EQ(device.Modes.back()->Width, 640u + 119u);
}

TEST(EnumerateDevices, BehaviourFlagsFollowTheCaps)
{
    struct Case {
        DWORD devCaps;
        DWORD flags;
    };
    for (const Case& c : {Case{D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE,
                               D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE},
                          Case{D3DDEVCAPS_HWTRANSFORMANDLIGHT, D3DCREATE_HARDWARE_VERTEXPROCESSING},
                          Case{D3DDEVCAPS_PUREDEVICE, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
                          Case{0, D3DCREATE_SOFTWARE_VERTEXPROCESSING}}) {
        FakeD3D9 fake;
        fake.adapters()[0].devCaps = c.devCaps;
        auto list = Enumerate(fake);
        for (const auto& mode : list->Adapters[0]->Devices[0]->Modes)
            EXPECT_EQ(mode->BehaviorFlags, c.flags) << "caps " << c.devCaps;
    }
}

// --- devices and adapters ------------------------------------------------------

TEST(EnumerateDevices, ListsHalThenRefAndDropsUnavailableTypes)
{
    FakeD3D9 fake;
    fake.adapters()[0].deviceTypes = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF};
    auto both = Enumerate(fake);
    const auto& devices = both->Adapters[0]->Devices;
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->Name, "HAL");
    EXPECT_EQ(devices[0]->DeviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(devices[1]->Name, "REF");
    EXPECT_EQ(devices[1]->Index, 1);
    EXPECT_EQ(devices[1]->MultiSampleType, D3DMULTISAMPLE_NONE);

    fake.adapters()[0].deviceTypes = {D3DDEVTYPE_REF};
    auto refOnly = Enumerate(fake);
    ASSERT_EQ(refOnly->Adapters[0]->Devices.size(), 1u);
    EXPECT_EQ(refOnly->Adapters[0]->Devices[0]->Name, "REF");
    EXPECT_EQ(refOnly->Adapters[0]->Devices[0]->Index, 0);
}

TEST(EnumerateDevices, DeviceFailingItsDesktopFormatIsListedButNeverStarts)
{
    FakeD3D9 fake;
    FakeAdapter failing = AdapterWith({Mode(640, 480, D3DFMT_X8R8G8B8), Mode(640, 480, D3DFMT_R5G6B5)}, "first");
    failing.unusableFormats = {{D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8}};
    fake.adapters() = {failing, AdapterWith({Mode(800, 600, D3DFMT_X8R8G8B8)}, "second")};

    auto list = Enumerate(fake);
    ASSERT_EQ(list->Adapters.size(), 2u);
    const TD3DAdapterInfo& first = *list->Adapters[0];
    ASSERT_EQ(first.Devices.size(), 1u);
    EXPECT_FALSE(first.Devices[0]->WindowedCapable);
    EXPECT_EQ(ModeNames(*first.Devices[0]), std::vector<std::string>{"640x480/23"});
    EXPECT_EQ(first.ChosenDevice, nullptr);
    EXPECT_EQ(list->ChosenAdapter, list->Adapters[1].get());
    EXPECT_EQ(list->ChosenAdapter->ChosenDevice, list->Adapters[1]->Devices[0].get());
    EXPECT_TRUE(list->ChosenAdapter->ChosenDevice->WindowedCapable);
}

TEST(EnumerateDevices, AdapterWithoutUsableModeIsLeftOutAndLaterIndicesShift)
{
    FakeD3D9 fake;
    FakeAdapter noDepth = AdapterWith({Mode(640, 480, D3DFMT_X8R8G8B8)}, "middle");
    noDepth.depthFormats = {};
    fake.adapters() = {AdapterWith({Mode(640, 480, D3DFMT_X8R8G8B8)}, "first"), noDepth,
                       AdapterWith({Mode(640, 480, D3DFMT_X8R8G8B8)}, "third")};

    auto list = Enumerate(fake);
    ASSERT_EQ(list->Adapters.size(), 2u);
    EXPECT_STREQ(list->Adapters[0]->Identifier.Description, "first");
    EXPECT_EQ(list->Adapters[0]->Index, 0);
    EXPECT_STREQ(list->Adapters[1]->Identifier.Description, "third");
    EXPECT_EQ(list->Adapters[1]->Index, 1);
    // Each adapter's own modes were asked of its runtime number.
    EXPECT_FALSE(fake.callTexts({"GetAdapterModeCount"}).empty());
    EXPECT_EQ(fake.callTexts({"GetAdapterDisplayMode"}),
              (std::vector<std::string>{"GetAdapterDisplayMode(0)", "GetAdapterDisplayMode(1)",
                                        "GetAdapterDisplayMode(2)"}));
}

struct FailureCase {
    const char* name;
    std::vector<FakeAdapter> adapters;
    const char* message;
};

// Test names show the case name, not the bytes of the case.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class EnumerationFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(EnumerationFailure, RaisesItsMessage)
{
    FakeD3D9 fake;
    fake.adapters() = GetParam().adapters;
    try {
        Enumerate(fake);
        FAIL() << "no error raised";
    } catch (const EDirectXError& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
    EXPECT_EQ(fake.liveObjects(), 0);
}

FakeAdapter WithoutWindowedFormat()
{
    FakeAdapter adapter = AdapterWith({Mode(640, 480, D3DFMT_R5G6B5)});
    adapter.unusableFormats = {{D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8}};
    return adapter;
}

FakeAdapter WithoutDevices()
{
    FakeAdapter adapter = AdapterWith({Mode(640, 480, D3DFMT_X8R8G8B8)});
    adapter.deviceTypes = {};
    return adapter;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnumerationFailure,
    testing::Values(FailureCase{"NoAdapters", {}, "No compatible devices were found."},
                    FailureCase{"OnlySmallModes", {AdapterWith({Mode(600, 800, D3DFMT_X8R8G8B8)})},
                                "No compatible devices were found."},
                    FailureCase{"NoDeviceTypes", {WithoutDevices()}, "No compatible devices were found."},
                    FailureCase{"NoWindowableDevice", {WithoutWindowedFormat(), WithoutWindowedFormat()},
                                "No windowable devices were found."}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

} // namespace
