// The propulsion dialog: a motor's position and thrust direction, its
// propeller, channel and inertia, and the data of either a combustion engine
// or an electric motor with its battery. The two "Engine" groups lie on top
// of each other; only the motor type's group is filled, the other keeps what
// it last showed, and Ok reads both.
#pragma once

#include "element_dialog.h"

class QGroupBox;
class QRadioButton;

class TForm2 : public TElementDialog<Motor> {
public:
    explicit TForm2(QWidget* parent = nullptr, TModelData& model = ModelData);

    // Captions the window with the motor's number, then fills the controls.
    void FormActivate() override;
    // Shows the group of the checked engine type; fills and clears nothing.
    void RadioButton1Click();

    QRadioButton* RadioButton1 = nullptr;  // "Combustion engine"
    QRadioButton* RadioButton2 = nullptr;  // "Electric motor"
    QRadioButton* RadioButton3 = nullptr;  // "counter clockwise rotating propeller"
    QRadioButton* RadioButton4 = nullptr;  // "clockwise rotating propeller"
    QGroupBox* CombustionGroup = nullptr;
    QGroupBox* ElectricGroup = nullptr;

protected:
    void FillControls(const Motor& r) override;
    void ReadControls(Motor& r) override;

private:
    void ShowEngineGroup(bool combustion);
};
