#include "d3d_device_dialog.h"

#include "d3d_modal.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <cstring>

namespace {

template <class T>
T* ItemObject(const QComboBox* box)
{
    const int index = box->currentIndex();
    if (index < 0)
        return nullptr;
    return static_cast<T*>(box->itemData(index).value<void*>());
}

QVariant AsItemObject(void* object)
{
    return QVariant::fromValue(object);
}

} // namespace

QString ModeText(const TD3DModeInfo& mode)
{
    const bool thirtyTwo =
        mode.Format == D3DFMT_R8G8B8 || mode.Format == D3DFMT_A8R8G8B8 || mode.Format == D3DFMT_X8R8G8B8;
    return QStringLiteral("%1 x %2 x %3").arg(mode.Width).arg(mode.Height).arg(thirtyTwo ? 32 : 16);
}

QString DeviceText(const std::string& name)
{
    if (name == "HAL")
        return QStringLiteral("Direct3D HAL (Hardware)");
    if (name == "REF")
        return QStringLiteral("Direct3D REF (Software)");
    return QString::fromStdString(name);
}

TD3DDeviceDialog::TD3DDeviceDialog(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("D3DDeviceDialog"));
    setFixedSize(291, 227);

    gbDevice = new QGroupBox(QStringLiteral("Rendering device"), this);
    gbDevice->setGeometry(8, 8, 275, 81);
    lbAdapter = new QLabel(QStringLiteral("Adapter"), gbDevice);
    lbAdapter->setGeometry(10, 24, 60, 16);
    cbAdapter = new QComboBox(gbDevice);
    cbAdapter->setGeometry(72, 20, 193, 22);
    lbDevice = new QLabel(QStringLiteral("Device"), gbDevice);
    lbDevice->setGeometry(10, 52, 60, 16);
    cbDevice = new QComboBox(gbDevice);
    cbDevice->setGeometry(72, 48, 193, 22);

    gbMode = new QGroupBox(QStringLiteral("Rendering Mode"), this);
    gbMode->setGeometry(8, 96, 275, 89);
    rbWindow = new QRadioButton(QStringLiteral("Use Desktop Window"), gbMode);
    rbWindow->setGeometry(10, 22, 200, 18);
    rbWindow->setChecked(true);
    rbFullscreen = new QRadioButton(QStringLiteral("Fullscreen:"), gbMode);
    rbFullscreen->setGeometry(10, 52, 84, 18);
    cbMode = new QComboBox(gbMode);
    cbMode->setGeometry(96, 50, 169, 22);
    cbMode->setEnabled(false);

    bOk = new QPushButton(QStringLiteral("Ok"), this);
    bOk->setGeometry(120, 194, 75, 25);
    bOk->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setGeometry(208, 194, 75, 25);

    // Only the user's choice of a device refills the modes; choosing another
    // adapter does not refill the devices.
    connect(cbDevice, &QComboBox::activated, this, [this](int) { cbDeviceChange(); });
    connect(rbWindow, &QRadioButton::clicked, this, [this] { rbWindowClick(); });
    connect(rbFullscreen, &QRadioButton::clicked, this, [this] { rbFullscreenClick(); });
    connect(bOk, &QPushButton::clicked, this, [this] { bOkClick(); });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TD3DDeviceDialog::Execute()
{
    Accepted = false;
    cbAdapter->clear();
    if (DeviceList) {
        for (const auto& adapter : DeviceList->Adapters) {
            const char* description = adapter->Identifier.Description;
            const auto length = strnlen(description, sizeof adapter->Identifier.Description);
            cbAdapter->addItem(QString::fromLocal8Bit(description, static_cast<qsizetype>(length)),
                               AsItemObject(adapter.get()));
        }
    }
    cbAdapter->setCurrentIndex(SelectedAdapter ? SelectedAdapter->Index : -1);
    FillDevices();
    FillModes();
    RunD3DModal(*this);
    return Accepted;
}

void TD3DDeviceDialog::FillDevices()
{
    cbDevice->clear();
    const auto* adapter = ItemObject<TD3DAdapterInfo>(cbAdapter);
    if (!adapter)
        return;
    for (const auto& device : adapter->Devices)
        cbDevice->addItem(DeviceText(device->Name), AsItemObject(device.get()));
    cbDevice->setCurrentIndex(SelectedDevice ? SelectedDevice->Index : -1);
}

void TD3DDeviceDialog::FillModes()
{
    cbMode->clear();
    const auto* device = ItemObject<TD3DDeviceInfo>(cbDevice);
    if (!device)
        return;
    for (const auto& mode : device->Modes)
        cbMode->addItem(ModeText(*mode), AsItemObject(mode.get()));
    cbMode->setCurrentIndex(device->ChosenMode ? device->ChosenMode->Index : -1);
    rbWindow->setEnabled(device->WindowedCapable);
    if (device->WindowedCapable)
        rbWindow->setChecked(true);
    else
        rbFullscreen->setChecked(true);
    UpdateModeList();
}

void TD3DDeviceDialog::cbDeviceChange()
{
    FillModes();
}

void TD3DDeviceDialog::rbWindowClick()
{
    UpdateModeList();
}

void TD3DDeviceDialog::rbFullscreenClick()
{
    UpdateModeList();
}

void TD3DDeviceDialog::bOkClick()
{
    SelectedAdapter = ItemObject<TD3DAdapterInfo>(cbAdapter);
    SelectedDevice = ItemObject<TD3DDeviceInfo>(cbDevice);
    SelectedMode = ItemObject<TD3DModeInfo>(cbMode);
    SelectedWindowed = rbWindow->isChecked();
    Accepted = true;
    accept();
}

void TD3DDeviceDialog::UpdateModeList()
{
    cbMode->setEnabled(!rbWindow->isChecked());
}
