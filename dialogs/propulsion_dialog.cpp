#include "propulsion_dialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <iterator>

namespace {

const TField<Motor> MotorFields[] = {
    Vector("Position", "[m]", &Motor::Position),
    // A thrust direction keeps its length: it is stored as typed.
    Vector("Direction of thrust", "[-]", &Motor::Direction),
    Float("Diameter:", "[m]", &Motor::PropDiameter),
    Float("Pitch:", "[m]", &Motor::PropPitch),
    Integer("Number of blades:", "[-]", &Motor::BladeCount),
    Float("Mean chord:", "[m]", &Motor::BladeChord),
    // The propeller's turning sense is read here.
    Float("Moment of inertia of the propeller and the engine:", "[kg m^2]", &Motor::Inertia),
    Integer("Chanal", "[-]", &Motor::Channel),
    // The motor type is read here.
    Float("Cylinder capacity:", "[cm^3]", &Motor::Displacement),
    Float("Fuel consumption at full throttle:", "[g/s]", &Motor::FuelConsumption),
    Float("Friction constant of the engine:", "[Pa]", &Motor::FrictionConstant),
    Float("Friction constant of the engine:", "[Pa s^2]", &Motor::FrictionConstant2),
    Float("Tank size: (0 = never empty)", "[ml]", &Motor::TankSize),
    Float("Nominal voltage:", "[V]", &Motor::NominalVoltage),
    Float("Idling speed:", "[rpm]", &Motor::IdleSpeed),
    Float("No-load current:", "[A]", &Motor::IdleCurrent),
    Float("Blocking current:", "[A]", &Motor::StallCurrent),
    Float("Gear ratio:", "[-]", &Motor::GearRatio),
    Float("Gear efficiency:", "[-]", &Motor::GearEfficiency),
    // A battery may be given in fractions of a cell: a floating-point number.
    Float("Number of cells:", "[-]", &Motor::CellCount),
    Float("Capacity:", "[mAh]", &Motor::BatteryCapacity),
    Float("Internal resistance:", "[mOhm]", &Motor::InternalResistance),
};

// Where the runs of the table begin that the choices interrupt.
constexpr std::size_t PropellerFields = 6;  // then the turning sense
constexpr std::size_t ChannelFields = 2;    // then the motor type
constexpr std::size_t CombustionFirst = PropellerFields + ChannelFields;
constexpr std::size_t CombustionFields = 5;
constexpr std::size_t ElectricFirst = CombustionFirst + CombustionFields;
constexpr std::size_t ElectricFields = 9;
static_assert(ElectricFirst + ElectricFields == std::size(MotorFields));
constexpr int ElectricMotorRows = 6;  // the motor's rows, before the battery's
// The electric group's two columns of rows share the window's width: its
// edits are no wider than the widest number needs.
constexpr int MotorEditWidth = 54;

}  // namespace

TForm2::TForm2(QWidget* parent, TModelData& model)
    : TElementDialog(parent, model, &TModelData::Motors, ekMotor, QStringLiteral("Form2"),
                     QStringLiteral("Propulsion"), true, MotorFields, EnglishCoordinates, MotorEditWidth)
{
    // Controls are made in reading order, which is also the tab order.
    auto* position = dialog_rows::NewRowGrid();
    auto* direction = dialog_rows::NewRowGrid();
    Fields.AddRows(this, position, 1);
    Fields.AddRows(this, direction, 1);

    // The propeller's four values in two columns, its turning sense below.
    auto* propellerRows = new QVBoxLayout;
    auto* propeller = dialog_rows::NewGroup(this, QStringLiteral("Propeller"), propellerRows);
    auto* sizes = dialog_rows::NewRowGrid();
    auto* blades = dialog_rows::NewRowGrid();
    propellerRows->addLayout(dialog_rows::Columns({sizes, blades}));
    Fields.AddRows(propeller, sizes, 2);
    Fields.AddRows(propeller, blades, 2);
    RadioButton4 = new QRadioButton(QStringLiteral("clockwise rotating propeller"), propeller);
    RadioButton3 = new QRadioButton(QStringLiteral("counter clockwise rotating propeller"), propeller);
    RadioButton4->setChecked(true);
    // Explicit groups: radio buttons left to themselves would pair across
    // the propeller's group box with the engine choice.
    auto* turning = new QButtonGroup(this);
    turning->addButton(RadioButton4);
    turning->addButton(RadioButton3);
    auto* sense = new QHBoxLayout;
    sense->setSpacing(2);
    sense->addWidget(RadioButton4);
    sense->addWidget(RadioButton3);
    sense->addStretch(1);
    propellerRows->addLayout(sense);

    auto* motorRows = dialog_rows::NewRowGrid();
    Fields.AddRows(this, motorRows, ChannelFields);

    RadioButton1 = new QRadioButton(QStringLiteral("Combustion engine"), this);
    RadioButton2 = new QRadioButton(QStringLiteral("Electric motor"), this);
    RadioButton1->setChecked(true);
    auto* engineType = new QButtonGroup(this);
    engineType->addButton(RadioButton1);
    engineType->addButton(RadioButton2);
    connect(RadioButton1, &QRadioButton::clicked, this, &TForm2::RadioButton1Click);
    connect(RadioButton2, &QRadioButton::clicked, this, &TForm2::RadioButton1Click);

    auto* combustionRows = dialog_rows::NewRowGrid();
    CombustionGroup = dialog_rows::NewGroup(this, QStringLiteral("Engine"), combustionRows);
    Fields.AddRows(CombustionGroup, combustionRows, CombustionFields);

    auto* electricMotor = dialog_rows::NewRowGrid();
    auto* battery = dialog_rows::NewRowGrid();
    ElectricGroup =
        dialog_rows::NewGroup(this, QStringLiteral("Engine"), dialog_rows::Columns({electricMotor, battery}));
    Fields.AddRows(ElectricGroup, electricMotor, ElectricMotorRows);
    battery->addWidget(new QLabel(QStringLiteral("Accu:"), ElectricGroup), 0, 0, 1, 3);
    Fields.AddRows(ElectricGroup, battery, ElectricFields - ElectricMotorRows);
    auto* engineChoice = new QHBoxLayout;
    engineChoice->addWidget(RadioButton1);
    engineChoice->addWidget(RadioButton2);
    engineChoice->addStretch(1);

    // Both engine groups share one place; only one is ever shown.
    auto* engine = new QGridLayout;
    engine->addWidget(CombustionGroup, 0, 0);
    engine->addWidget(ElectricGroup, 0, 0);

    auto* content = new QVBoxLayout;
    content->setSpacing(4);
    content->addLayout(engineChoice);
    content->addLayout(dialog_rows::Columns({position, direction}));
    content->addWidget(propeller);
    content->addLayout(motorRows);
    content->addLayout(engine);
    // Both engine groups are laid out before either is hidden, so that the
    // window takes the room the larger needs.
    FinishLayout(content, QSize(433, 449));
    CombustionGroup->hide();
    ElectricGroup->hide();
}

void TForm2::FormActivate()
{
    setWindowTitle(QStringLiteral("Propulsion No. %1").arg(static_cast<long long>(ElementIndex) + 1));
    TElementDialog::FormActivate();
}


void TForm2::RadioButton1Click() { ShowEngineGroup(RadioButton1->isChecked()); }

void TForm2::ShowEngineGroup(bool combustion)
{
    CombustionGroup->setVisible(combustion);
    ElectricGroup->setVisible(!combustion);
}

void TForm2::FillControls(const Motor& r)
{
    Fields.Fill(r, 0, PropellerFields);
    (r.RightHanded ? RadioButton4 : RadioButton3)->setChecked(true);
    Fields.Fill(r, PropellerFields, ChannelFields);
    // Only the motor type's group is filled; the other keeps its texts.
    const bool combustion = r.MotorType == mtCombustion;
    (combustion ? RadioButton1 : RadioButton2)->setChecked(true);
    ShowEngineGroup(combustion);
    if (combustion)
        Fields.Fill(r, CombustionFirst, CombustionFields);
    else
        Fields.Fill(r, ElectricFirst, ElectricFields);
}

void TForm2::ReadControls(Motor& r)
{
    Fields.Read(r, 0, PropellerFields);
    r.RightHanded = RadioButton4->isChecked();
    Fields.Read(r, PropellerFields, ChannelFields);
    r.MotorType = RadioButton1->isChecked() ? mtCombustion : mtElectro;
    // Both groups are read, the hidden one with whatever it shows.
    Fields.Read(r, CombustionFirst, CombustionFields + ElectricFields);
}
