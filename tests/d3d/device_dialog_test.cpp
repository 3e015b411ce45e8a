#include "d3d_device_dialog.h"
#include "d3d_fake_support.h"
#include "d3d_modal.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <memory>

namespace {

QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Two adapters; the first has a HAL device that renders windowed and a REF
// device that cannot (its desktop format fails).
class DeviceDialog : public testing::Test {
protected:
    void SetUp() override
    {
        FakeAdapter first;
        first.description = "First adapter";
        first.deviceTypes = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF};
        first.unusableFormats = {{D3DDEVTYPE_REF, D3DFMT_X8R8G8B8}};
        first.modes = {Mode(640, 480, D3DFMT_X8R8G8B8), Mode(640, 480, D3DFMT_R5G6B5), Mode(800, 600, D3DFMT_A8R8G8B8),
                       Mode(1024, 768, D3DFMT_R5G6B5)};
        FakeAdapter second;
        second.description = "Second adapter";
        second.modes = {Mode(800, 600, D3DFMT_X8R8G8B8)};
        fake.adapters() = {first, second};
        IDirect3D9* direct3D = fake.createDirect3D();
        EnumerateDevices(direct3D, list, true, 16, 0);
        direct3D->Release();

        dialog.DeviceList = &list;
        dialog.SelectedAdapter = list.Adapters[0].get();
        dialog.SelectedDevice = list.Adapters[0]->Devices[0].get();
        dialog.SelectedMode = dialog.SelectedDevice->ChosenMode;
    }
    void TearDown() override { UseFailingSeams(); }

    // Executes the dialog; user acts on it while it is shown and answers the
    // modal result.
    bool Execute(std::function<int(TD3DDeviceDialog&)> user)
    {
        SetD3DModalRunner([&](QDialog& shown) {
            EXPECT_EQ(&shown, &dialog);
            return user(dialog);
        });
        return dialog.Execute();
    }

    TD3DDeviceInfo* Device(int adapter, int device) { return list.Adapters[adapter]->Devices[device].get(); }

    FakeD3D9 fake;
    TD3DDeviceList list;
    TD3DDeviceDialog dialog;
};

TEST_F(DeviceDialog, ShowsTheDeviceListWithItsTexts)
{
    EXPECT_EQ(dialog.windowTitle(), "D3DDeviceDialog");
    EXPECT_EQ(dialog.size(), QSize(291, 227));
    EXPECT_EQ(dialog.gbDevice->title(), "Rendering device");
    EXPECT_EQ(dialog.lbAdapter->text(), "Adapter");
    EXPECT_EQ(dialog.lbDevice->text(), "Device");
    EXPECT_EQ(dialog.gbMode->title(), "Rendering Mode");
    EXPECT_EQ(dialog.rbWindow->text(), "Use Desktop Window");
    EXPECT_EQ(dialog.rbFullscreen->text(), "Fullscreen:");
    EXPECT_EQ(dialog.bOk->text(), "Ok");
    EXPECT_EQ(dialog.bCancel->text(), "Cancel");

    Execute([](TD3DDeviceDialog& d) {
        EXPECT_EQ(Items(d.cbAdapter), (QStringList{"First adapter", "Second adapter"}));
        EXPECT_EQ(d.cbAdapter->currentIndex(), 0);
        EXPECT_EQ(Items(d.cbDevice), (QStringList{"Direct3D HAL (Hardware)", "Direct3D REF (Software)"}));
        EXPECT_EQ(d.cbDevice->currentIndex(), 0);
        EXPECT_EQ(Items(d.cbMode),
                  (QStringList{"640 x 480 x 16", "640 x 480 x 32", "800 x 600 x 32", "1024 x 768 x 16"}));
        EXPECT_EQ(d.cbMode->currentText(), "640 x 480 x 16"); // the device's starting mode
        EXPECT_TRUE(d.rbWindow->isEnabled());
        EXPECT_TRUE(d.rbWindow->isChecked());
        EXPECT_FALSE(d.cbMode->isEnabled());
        return static_cast<int>(QDialog::Rejected);
    });
}

TEST(DeviceDialogTexts, DeviceNamesAndModeBits)
{
    EXPECT_EQ(DeviceText("HAL"), "Direct3D HAL (Hardware)");
    EXPECT_EQ(DeviceText("REF"), "Direct3D REF (Software)");
    EXPECT_EQ(DeviceText("hal"), "hal");
    EXPECT_EQ(DeviceText("SW"), "SW");

    struct Case {
        D3DFORMAT format;
        const char* text;
    };
    for (const Case& c : {Case{D3DFMT_R8G8B8, "800 x 600 x 32"}, Case{D3DFMT_A8R8G8B8, "800 x 600 x 32"},
                          Case{D3DFMT_X8R8G8B8, "800 x 600 x 32"}, Case{D3DFMT_R5G6B5, "800 x 600 x 16"},
                          Case{D3DFMT_A2B10G10R10, "800 x 600 x 16"}, Case{D3DFMT_X1R5G5B5, "800 x 600 x 16"}}) {
        TD3DModeInfo mode;
        mode.Width = 800;
        mode.Height = 600;
        mode.Format = c.format;
        EXPECT_EQ(ModeText(mode), c.text) << c.format;
    }
}

TEST_F(DeviceDialog, OkTakesTheSelectedItems)
{
    const bool accepted = Execute([](TD3DDeviceDialog& d) {
        d.rbFullscreen->click();
        EXPECT_TRUE(d.cbMode->isEnabled());
        d.cbMode->setCurrentIndex(2);
        d.bOk->click();
        return d.result();
    });
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(dialog.Accepted);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.SelectedAdapter, list.Adapters[0].get());
    EXPECT_EQ(dialog.SelectedDevice, Device(0, 0));
    EXPECT_EQ(dialog.SelectedMode, Device(0, 0)->Modes[2].get());
    EXPECT_FALSE(dialog.SelectedWindowed);
}

TEST_F(DeviceDialog, CancelIsNotAccepted)
{
    EXPECT_FALSE(Execute([](TD3DDeviceDialog& d) {
        d.bCancel->click();
        return d.result();
    }));
    EXPECT_FALSE(dialog.Accepted);
}

// The incoming windowed choice is not shown: a device that can render
// windowed opens on "Use Desktop Window", so Ok switches back to windowed.
TEST_F(DeviceDialog, OpensOnWindowedForAWindowableDeviceWhateverWasChosen)
{
    dialog.SelectedWindowed = false;
    dialog.SelectedMode = Device(0, 0)->Modes[3].get();
    Execute([](TD3DDeviceDialog& d) {
        EXPECT_TRUE(d.rbWindow->isChecked());
        EXPECT_EQ(d.cbMode->currentIndex(), 0);
        d.bOk->click();
        return d.result();
    });
    EXPECT_TRUE(dialog.SelectedWindowed);
    EXPECT_EQ(dialog.SelectedMode, Device(0, 0)->ChosenMode);
}

TEST_F(DeviceDialog, ChoosingADeviceRefillsModesAndDisablesWindowedWhereItCannot)
{
    Execute([this](TD3DDeviceDialog& d) {
        d.cbDevice->setCurrentIndex(1);
        d.cbDeviceChange();
        const TD3DDeviceInfo* ref = Device(0, 1);
        EXPECT_EQ(d.cbMode->count(), static_cast<int>(ref->Modes.size()));
        EXPECT_EQ(d.cbMode->currentIndex(), ref->ChosenMode->Index);
        EXPECT_FALSE(d.rbWindow->isEnabled());
        EXPECT_TRUE(d.rbFullscreen->isChecked());
        EXPECT_TRUE(d.cbMode->isEnabled());

        d.cbDevice->setCurrentIndex(0);
        d.cbDeviceChange();
        EXPECT_TRUE(d.rbWindow->isEnabled());
        EXPECT_TRUE(d.rbWindow->isChecked());
        EXPECT_FALSE(d.cbMode->isEnabled());
        d.rbFullscreen->click();
        EXPECT_TRUE(d.cbMode->isEnabled());
        d.rbWindow->click();
        EXPECT_FALSE(d.cbMode->isEnabled());
        return static_cast<int>(QDialog::Rejected);
    });
}

TEST_F(DeviceDialog, ChoosingAnotherAdapterKeepsTheDeviceList)
{
    Execute([](TD3DDeviceDialog& d) {
        const QStringList devices = Items(d.cbDevice);
        d.cbAdapter->setCurrentIndex(1);
        emit d.cbAdapter->activated(1);
        EXPECT_EQ(Items(d.cbDevice), devices);
        d.bOk->click();
        return d.result();
    });
    EXPECT_EQ(dialog.SelectedAdapter, list.Adapters[1].get());
    EXPECT_EQ(dialog.SelectedDevice, Device(0, 0));
}

} // namespace
