// The dialog that picks another adapter, device and rendering mode from the
// host control's device list.
#pragma once

#include "d3d_enumeration.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TD3DDeviceDialog : public QDialog {
public:
    explicit TD3DDeviceDialog(QWidget* owner = nullptr);

    // Fills the lists, shows the dialog modally and answers Accepted.
    bool Execute();

    void FillDevices();
    void FillModes();
    void cbDeviceChange();
    void rbWindowClick();
    void rbFullscreenClick();
    void bOkClick();

    QGroupBox* gbDevice;
    QLabel* lbAdapter;
    QComboBox* cbAdapter;
    QLabel* lbDevice;
    QComboBox* cbDevice;
    QGroupBox* gbMode;
    QRadioButton* rbWindow;
    QRadioButton* rbFullscreen;
    QComboBox* cbMode;
    QPushButton* bOk;
    QPushButton* bCancel;

    // Set by the caller before Execute and read after it. The incoming mode
    // and windowed choice are not shown: the lists open on the device's own
    // starting mode and on whether it can render windowed.
    TD3DDeviceList* DeviceList = nullptr;
    TD3DAdapterInfo* SelectedAdapter = nullptr;
    TD3DDeviceInfo* SelectedDevice = nullptr;
    TD3DModeInfo* SelectedMode = nullptr;
    bool SelectedWindowed = true;
    bool Accepted = false;

private:
    void UpdateModeList();
};

// The text of one full-screen mode in the mode list: "640 x 480 x 16".
QString ModeText(const TD3DModeInfo& mode);
// The device name as the dialog shows it.
QString DeviceText(const std::string& name);
