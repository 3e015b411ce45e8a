// The element, main data and hook dialogs: what every one of them does with
// its fields (one table over all seven), then each dialog's own rules.
// Dialogs are shown offscreen; error boxes go to the scripted modal seam.
#include "collision_point_dialog.h"
#include "drag_dialog.h"
#include "fuselage_dialog.h"
#include "hook_dialog.h"
#include "main_data_dialog.h"
#include "propulsion_dialog.h"
#include "scripted_modal.h"
#include "wheel_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>
#include <variant>

namespace {

using FieldPtr = std::variant<double*, std::int32_t*>;
using FieldPtrs = std::vector<FieldPtr>;

// One dialog of the table: how to make it, and the fields of the record it
// edits, edit by edit in reading order, written out here independently of
// the dialogs' own tables.
struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<TDialogForm>(TModelData&)> make;
    std::function<FieldPtrs(TModelData&)> fields;
    std::vector<int> unitVectors;  // 0-based edit of each vector's x that is made unit length
    bool undoable;
};

FieldPtrs Vec(Vector3d& v) { return {&v.x, &v.y, &v.z}; }

FieldPtrs Join(std::initializer_list<FieldPtrs> parts)
{
    FieldPtrs all;
    for (const FieldPtrs& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The edited element is the second of its list, so that the index matters.
constexpr int Index = 1;

const DialogCase kDialogs[] = {
    {"Propulsion", [](TModelData& m) -> std::unique_ptr<TDialogForm> { return std::make_unique<TForm2>(nullptr, m); },
     [](TModelData& m) {
         Motor& r = m.Motors[Index];
         return Join({Vec(r.Position), Vec(r.Direction),
                      {&r.PropDiameter, &r.PropPitch, &r.BladeCount, &r.BladeChord, &r.Inertia, &r.Channel,
                       &r.Displacement, &r.FuelConsumption, &r.FrictionConstant, &r.FrictionConstant2, &r.TankSize,
                       &r.NominalVoltage, &r.IdleSpeed, &r.IdleCurrent, &r.StallCurrent, &r.GearRatio,
                       &r.GearEfficiency, &r.CellCount, &r.BatteryCapacity, &r.InternalResistance}});
     },
     {}, true},
    {"Fuselage", [](TModelData& m) -> std::unique_ptr<TDialogForm> { return std::make_unique<TForm4>(nullptr, m); },
     [](TModelData& m) {
         Fuselage& r = m.Fuselages[Index];
         return Join({Vec(r.Position), Vec(r.YDirection),
                      {&r.PolarNumber, &r.ReferenceArea, &r.ReferenceLength, &r.PropwashMotor}});
     },
     {3}, true},
    {"Drag", [](TModelData& m) -> std::unique_ptr<TDialogForm> { return std::make_unique<TForm5>(nullptr, m); },
     [](TModelData& m) {
         DragElement& r = m.DragElements[Index];
         return Join({Vec(r.Position), {&r.ReferenceArea, &r.DragCoefficient, &r.Channel}});
     },
     {}, true},
    {"CollisionPoint",
     [](TModelData& m) -> std::unique_ptr<TDialogForm> { return std::make_unique<TForm6>(nullptr, m); },
     [](TModelData& m) {
         CollisionPoint& r = m.CollisionPoints[Index];
         return Join({Vec(r.Position), {&r.SpringConstant, &r.Damping, &r.BreakingForce, &r.Friction}});
     },
     {}, true},
    {"Wheel", [](TModelData& m) -> std::unique_ptr<TDialogForm> { return std::make_unique<TForm7>(nullptr, m); },
     [](TModelData& m) {
         Wheel& r = m.Wheels[Index];
         return Join({Vec(r.Position), Vec(r.Axis),
                      {&r.SpringConstant, &r.Damping, &r.BreakingForce, &r.FrictionAlong, &r.FrictionAcross,
                       &r.Channel, &r.MaxDeflection}});
     },
     {3}, true},
    {"Main", [](TModelData& m) -> std::unique_ptr<TDialogForm> { return std::make_unique<TForm10>(nullptr, m); },
     [](TModelData& m) {
         return FieldPtrs{&m.Mass, &m.Ixx, &m.Iyy, &m.Izz, &m.ProductOfInertia, &m.GroundHeight};
     },
     {}, false},
    {"Hook", [](TModelData& m) -> std::unique_ptr<TDialogForm> { return std::make_unique<TForm11>(nullptr, m); },
     [](TModelData& m) { return Vec(m.Hook.Position); }, {}, false},
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

double Value(const FieldPtr& f)
{
    return std::holds_alternative<double*>(f) ? *std::get<double*>(f) : *std::get<std::int32_t*>(f);
}

std::vector<double> Values(const FieldPtrs& fields)
{
    std::vector<double> v;
    for (const FieldPtr& f : fields)
        v.push_back(Value(f));
    return v;
}

QLineEdit* EditOf(const QDialog& d, int n)
{
    return d.findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(n));
}

class Dialogs : public ::testing::TestWithParam<DialogCase> {
protected:
    void SetUp() override
    {
        m->MotorCount = m->FuselageCount = m->DragCount = m->PointCount = m->WheelCount = 2;
        dialog = GetParam().make(*m);
        if (auto* element = dynamic_cast<TElementForm*>(dialog.get())) {
            element->ElementIndex = Index;
            element->Document = &document;
        }
        fields = GetParam().fields(*m);
        // Distinct values: i + 1.25 for floats, i + 1 for integers.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (auto* d = std::get_if<double*>(&fields[i]))
                **d = static_cast<double>(i) + 1.25;
            else
                *std::get<std::int32_t*>(fields[i]) = static_cast<std::int32_t>(i) + 1;
        }
        seeded = Values(fields);
    }

    // Texts that differ from the seed: i + 0.5, i + 2, and unit vectors 0.6, 0, 0.8.
    std::vector<double> TypeNewValues()
    {
        std::vector<double> typed;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            double v = std::holds_alternative<double*>(fields[i]) ? static_cast<double>(i) + 0.5
                                                                  : static_cast<double>(i) + 2;
            for (int first : GetParam().unitVectors)
                if (static_cast<int>(i) >= first && static_cast<int>(i) < first + 3)
                    v = (static_cast<int>(i) - first == 0) ? 0.6 : (static_cast<int>(i) - first == 1 ? 0 : 0.8);
            typed.push_back(v);
            EditOf(*dialog, static_cast<int>(i) + 1)->setText(FloatToStr(v));
        }
        return typed;
    }

    void Undo()
    {
        TSelection selection;
        history.UndoLast(*m, selection);
    }

    std::unique_ptr<TModelData> m = std::make_unique<TModelData>();
    TScriptedModal modal;
    TDocument document{*m};
    TUndoHistory& history = document.UndoHistory;
    std::unique_ptr<TDialogForm> dialog;
    FieldPtrs fields;
    std::vector<double> seeded;
};

TEST_P(Dialogs, ShowsEveryFieldAndOkStoresWhatWasTyped)
{
    dialog->show();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        QLineEdit* edit = EditOf(*dialog, static_cast<int>(i) + 1);
        ASSERT_NE(edit, nullptr) << i;
        // A hidden engine group is not filled: it keeps its design text.
        const QString expected = edit->isVisibleTo(dialog.get())
                                     ? (std::holds_alternative<double*>(fields[i]) ? FloatToStr(seeded[i])
                                                                                   : IntToStr(static_cast<long long>(seeded[i])))
                                     : QStringLiteral("0");
        EXPECT_EQ(edit->text(), expected) << "edit " << i + 1;
    }
    EXPECT_EQ(EditOf(*dialog, static_cast<int>(fields.size()) + 1), nullptr);

    const std::vector<double> typed = TypeNewValues();
    dialog->OkBtn->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Values(fields), typed);
    EXPECT_TRUE(modal.Errors.isEmpty());
    EXPECT_EQ(history.Count(), GetParam().undoable ? 1u : 0u);
}

TEST_P(Dialogs, CancelAndClosingChangeNothingAndRecordNothing)
{
    for (bool closeBox : {false, true}) {
        dialog->show();
        TypeNewValues();
        if (closeBox)
            dialog->close();
        else
            dialog->CancelBtn->click();
        EXPECT_EQ(dialog->result(), QDialog::Rejected) << closeBox;
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(Values(fields), seeded) << closeBox;
        EXPECT_TRUE(history.Empty()) << closeBox;
    }
}

TEST_P(Dialogs, OkWithoutChangeIsOneUndoStepBackToTheSameElement)
{
    dialog->show();
    dialog->OkBtn->click();
    if (!GetParam().undoable) {
        EXPECT_TRUE(history.Empty());
        EXPECT_EQ(Values(fields), seeded);
        return;
    }
    ASSERT_EQ(history.Count(), 1u);
    EXPECT_EQ(history.Last().Action, UndoEdit);
    EXPECT_EQ(history.Last().Index, Index);
    Undo();
    EXPECT_EQ(Values(fields), seeded);
}

TEST_P(Dialogs, TextThatIsNoNumberStopsOkAtItsField)
{
    dialog->show();
    const std::vector<double> typed = TypeNewValues();
    EditOf(*dialog, 2)->setText(QStringLiteral("abc"));
    dialog->OkBtn->click();
    EXPECT_EQ(modal.Errors, QStringList{QStringLiteral("'abc' is not a valid floating point value")});
    // The dialog still closes as after Ok.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    std::vector<double> expected = seeded;
    expected[0] = typed[0];
    EXPECT_EQ(Values(fields), expected);
    if (GetParam().undoable) {
        Undo();
        EXPECT_EQ(Values(fields), seeded);
    } else {
        EXPECT_TRUE(history.Empty());
    }
}

TEST_P(Dialogs, WindowIsFixedAndEveryCaptionFits)
{
    dialog->show();
    QApplication::processEvents();  // the layout settles as in the event loop
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    const QRect client = dialog->rect();
    for (const QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(dialog.get()))
            continue;
        const QRect inDialog(w->mapTo(dialog.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(client.contains(inDialog)) << GetParam().name << ": " << w->metaObject()->className();
        if (qobject_cast<const QLabel*>(w) || qobject_cast<const QRadioButton*>(w) ||
            qobject_cast<const QCheckBox*>(w) || qobject_cast<const QGroupBox*>(w)) {
            EXPECT_GE(w->width(), w->sizeHint().width()) << GetParam().name << ": cut off";
        }
    }
    QPushButton* ok = dialog->OkBtn;
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(dialog->focusWidget(), EditOf(*dialog, 1));
    EXPECT_EQ(EditOf(*dialog, 1)->selectedText(), EditOf(*dialog, 1)->text());
#ifdef KESTRIX_PICTURE_DIR
    dialog->grab().save(QStringLiteral(KESTRIX_PICTURE_DIR "/dialog_%1.png").arg(QString::fromLatin1(GetParam().name)));
#endif
}

TEST_P(Dialogs, KeyboardTabsInReadingOrderEnterIsOkEscapeIsCancel)
{
    dialog->show();
    // The edits come in reading order along the focus chain.
    std::vector<QLineEdit*> chain;
    const QWidget* w = EditOf(*dialog, 1);
    do {
        if (auto* edit = qobject_cast<QLineEdit*>(const_cast<QWidget*>(w)))
            chain.push_back(edit);
        w = w->nextInFocusChain();
    } while (w != EditOf(*dialog, 1));
    ASSERT_EQ(chain.size(), fields.size());
    for (std::size_t i = 0; i < chain.size(); ++i)
        EXPECT_EQ(chain[i], EditOf(*dialog, static_cast<int>(i) + 1)) << i;

    auto press = [](QWidget* target, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    TypeNewValues();
    press(EditOf(*dialog, 1), Qt::Key_Escape);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(Values(fields), seeded);

    dialog->show();
    const std::vector<double> typed = TypeNewValues();
    press(EditOf(*dialog, 2), Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Values(fields), typed);
}

INSTANTIATE_TEST_SUITE_P(AllSeven, Dialogs, ::testing::ValuesIn(kDialogs),
                         [](const ::testing::TestParamInfo<DialogCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- the dialogs' own rules

class DialogFixture : public ::testing::Test {
protected:
    template <class Form>
    std::unique_ptr<Form> Make(int index = 0)
    {
        auto form = std::make_unique<Form>(nullptr, *m);
        if constexpr (std::is_base_of_v<TElementForm, Form>) {
            form->ElementIndex = index;
            form->Document = &document;
        }
        return form;
    }
    static void Type(const QDialog& d, std::initializer_list<std::pair<int, const char*>> texts)
    {
        for (const auto& [n, text] : texts)
            EditOf(d, n)->setText(QString::fromUtf8(text));
    }
    void Undo()
    {
        TSelection selection;
        history.UndoLast(*m, selection);
    }

    std::unique_ptr<TModelData> m = std::make_unique<TModelData>();
    TScriptedModal modal;
    TDocument document{*m};
    TUndoHistory& history = document.UndoHistory;
};

TEST_F(DialogFixture, NumbersShowInGeneralFormatWithFiveDigits)
{
    m->WheelCount = 1;
    m->Wheels[0].SpringConstant = 123456;
    m->Wheels[0].Damping = 0.00005;
    m->Wheels[0].BreakingForce = 0.5;
    auto form = Make<TForm7>();
    form->show();
    EXPECT_EQ(form->Edit(7)->text(), QStringLiteral("1.2346E5"));
    EXPECT_EQ(form->Edit(8)->text(), QStringLiteral("5E-5"));
    EXPECT_EQ(form->Edit(9)->text(), QStringLiteral("0.5"));
}

TEST_F(DialogFixture, DirectionVectorsAreMadeUnitLengthWhereTheDialogSaysSo)
{
    struct Case {
        const char* name;
        const char* x;
        const char* y;
        const char* z;
        Vector3d stored;
    };
    const Case cases[] = {
        {"zero stays zero", "0", "0", "0", {0, 0, 0}},
        {"three-four", "0", "3", "4", {0, 0.6, 0.8}},
        {"along z", "0", "0", "2", {0, 0, 1}},
    };
    m->WheelCount = 1;
    m->FuselageCount = 1;
    m->MotorCount = 1;
    auto wheel = Make<TForm7>();
    auto fuselage = Make<TForm4>();
    auto motor = Make<TForm2>();
    for (const Case& c : cases) {
        for (QDialog* d : {static_cast<QDialog*>(wheel.get()), static_cast<QDialog*>(fuselage.get()),
                           static_cast<QDialog*>(motor.get())}) {
            d->show();
            Type(*d, {{4, c.x}, {5, c.y}, {6, c.z}});
            d->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
        }
        EXPECT_EQ(m->Wheels[0].Axis, c.stored) << c.name;
        EXPECT_EQ(m->Fuselages[0].YDirection, c.stored) << c.name;
        // A thrust direction is stored as typed.
        EXPECT_EQ(m->Motors[0].Direction.z, std::atof(c.z)) << c.name;
    }
    // The fuselage's "[m]" rows are a direction all the same: 3, 0, 0 is 1, 0, 0.
    fuselage->show();
    Type(*fuselage, {{4, "3"}, {5, "0"}, {6, "0"}});
    fuselage->OkBtn->click();
    EXPECT_EQ(m->Fuselages[0].YDirection, (Vector3d{1, 0, 0}));
    // The stored unit axis shows the next time.
    wheel->show();
    EXPECT_EQ(wheel->Edit(6)->text(), QStringLiteral("1"));
}

TEST_F(DialogFixture, AFailureInsideAVectorLeavesItAsTypedAndNotNormalised)
{
    m->WheelCount = 1;
    m->Wheels[0].Axis = {0, 1, 0};
    auto wheel = Make<TForm7>();
    wheel->show();
    Type(*wheel, {{4, "2"}, {5, "2"}, {6, "x"}});
    wheel->OkBtn->click();
    EXPECT_EQ(m->Wheels[0].Axis, (Vector3d{2, 2, 0}));
    EXPECT_EQ(modal.Errors, QStringList{QStringLiteral("'x' is not a valid floating point value")});
}

TEST_F(DialogFixture, IntegerFieldsRefuseFractionsAfterStoringTheFieldsBefore)
{
    m->DragCount = 1;
    auto drag = Make<TForm5>();
    drag->show();
    Type(*drag, {{1, "0.1"}, {2, "0.2"}, {3, "0.3"}, {4, "0.04"}, {5, "0.9"}, {6, "2.5"}});
    drag->OkBtn->click();
    EXPECT_EQ(modal.Errors, QStringList{QStringLiteral("'2.5' is not a valid integer value")});
    const DragElement& d = m->DragElements[0];
    EXPECT_EQ(d.Position, (Vector3d{0.1, 0.2, 0.3}));
    EXPECT_EQ(d.ReferenceArea, 0.04);
    EXPECT_EQ(d.DragCoefficient, 0.9);
    EXPECT_EQ(d.Channel, 0);
}

TEST_F(DialogFixture, NumbersOfOtherElementsAreStoredAsTyped)
{
    m->FuselageCount = 1;
    m->PolarCount = 1;
    auto fuselage = Make<TForm4>();
    fuselage->show();
    Type(*fuselage, {{7, "99"}, {10, "7"}});
    fuselage->OkBtn->click();
    EXPECT_TRUE(modal.Errors.isEmpty());
    EXPECT_EQ(m->Fuselages[0].PolarNumber, 99);
    EXPECT_EQ(m->Fuselages[0].PropwashMotor, 7);
}

TEST_F(DialogFixture, CopyInOneWheelPastesIntoAnother)
{
    m->WheelCount = 2;
    Wheel& first = m->Wheels[0];
    first.Position = {0.1, -0.2, 0.3};
    first.Axis = {0, 1, 0};
    first.SpringConstant = 900;
    first.Damping = 12;
    first.BreakingForce = 80;
    first.FrictionAlong = 0.3;
    first.FrictionAcross = 1.1;
    first.Channel = 5;
    first.MaxDeflection = 25;
    m->Wheels[1] = Wheel{};
    auto form = Make<TForm7>();
    EXPECT_FALSE(form->Paste1->isEnabled());

    form->show();
    form->Copy1->trigger();
    EXPECT_TRUE(form->Paste1->isEnabled());
    form->CancelBtn->click();

    form->ElementIndex = 1;
    form->show();
    EXPECT_EQ(form->Edit(1)->text(), QStringLiteral("0"));
    form->Paste1->trigger();
    EXPECT_EQ(m->Wheels[1].Position.x, 0);  // nothing stored before Ok
    form->OkBtn->click();
    const Wheel& second = m->Wheels[1];
    EXPECT_EQ(second.Position, first.Position);
    EXPECT_EQ(second.Axis, first.Axis);
    EXPECT_EQ(second.SpringConstant, 900);
    EXPECT_EQ(second.Damping, 12);
    EXPECT_EQ(second.BreakingForce, 80);
    EXPECT_EQ(second.FrictionAlong, 0.3);
    EXPECT_EQ(second.FrictionAcross, 1.1);
    EXPECT_EQ(second.Channel, 5);
    EXPECT_EQ(second.MaxDeflection, 25);
    ASSERT_EQ(history.Count(), 1u);
    EXPECT_EQ(history.Last().Index, 1);
}

TEST_F(DialogFixture, CopyMakesTheAxisUnitLengthAndAFailedCopyEnablesNothing)
{
    m->WheelCount = 1;
    auto form = Make<TForm7>();
    form->show();
    Type(*form, {{4, "0"}, {5, "0"}, {6, "2"}, {7, "abc"}});
    form->Copy1->trigger();
    EXPECT_EQ(modal.Errors, QStringList{QStringLiteral("'abc' is not a valid floating point value")});
    EXPECT_FALSE(form->Paste1->isEnabled());
    EXPECT_TRUE(form->isVisible());  // Copy does not close the dialog

    Type(*form, {{7, "1000"}});
    form->Copy1->trigger();
    Type(*form, {{4, "9"}, {5, "9"}, {6, "9"}});
    form->Paste1->trigger();
    EXPECT_EQ(form->Edit(4)->text(), QStringLiteral("0"));
    EXPECT_EQ(form->Edit(6)->text(), QStringLiteral("1"));
    EXPECT_TRUE(history.Empty());
}

TEST_F(DialogFixture, MainDataFailureChangesNothingAndTheHookFlagIsStoredLast)
{
    m->Mass = 1.5;
    m->Hook = {false, {0.2, 0, -0.1}};
    auto form = Make<TForm10>();
    form->show();
    EXPECT_FALSE(form->CheckBox1->isChecked());
    Type(*form, {{1, "abc"}, {2, "0.5"}});
    form->CheckBox1->setChecked(true);
    form->OkBtn->click();
    EXPECT_EQ(modal.Errors, QStringList{QStringLiteral("'abc' is not a valid floating point value")});
    EXPECT_EQ(m->Mass, 1.5);
    EXPECT_NE(m->Ixx, 0.5);
    EXPECT_FALSE(m->Hook.Present);

    form->show();
    form->CheckBox1->setChecked(true);
    Type(*form, {{1, "-2"}});
    form->OkBtn->click();
    EXPECT_EQ(m->Mass, -2);  // nothing is validated
    EXPECT_TRUE(m->Hook.Present);
    EXPECT_EQ(m->Hook.Position, (Vector3d{0.2, 0, -0.1}));  // the flag brings the hook back where it was
}

TEST_F(DialogFixture, HookPositionIsStoredExactly)
{
    auto form = Make<TForm11>();
    form->show();
    Type(*form, {{1, "0.1"}, {2, "0"}, {3, "-0.05"}});
    form->OkBtn->click();
    EXPECT_EQ(m->Hook.Position, (Vector3d{0.1, 0, -0.05}));
}

// ---------------------------------------------------------------- propulsion

class PropulsionTest : public DialogFixture {
protected:
    void SetUp() override
    {
        m->MotorCount = 3;
        for (Motor& motor : m->Motors)
            SetInsertDefaults(motor);
        form = Make<TForm2>(0);
        QObject::connect(&document, &TDocument::Changed, [this](const TChange& change) {
            EXPECT_EQ(change.Part, TChangePart::Element);
            EXPECT_EQ(change.Kind, ekMotor);
            ++changes;
        });
    }
    std::unique_ptr<TForm2> form;
    int changes = 0;  // what the model view and the model check hear of
};

TEST_F(PropulsionTest, CaptionNamesTheMotorCountingFromOne)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Propulsion"));
    form->ElementIndex = 2;
    form->show();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Propulsion No. 3"));
}

TEST_F(PropulsionTest, HiddenEngineEditsCarryWhatTheyLastShowed)
{
    // Right after start the combustion edits hold their design text 0.
    form->show();
    EXPECT_TRUE(form->RadioButton2->isChecked());
    EXPECT_FALSE(form->CombustionGroup->isVisibleTo(form.get()));
    form->OkBtn->click();
    EXPECT_EQ(m->Motors[0].Displacement, 0);
    EXPECT_EQ(m->Motors[0].TankSize, 0);
    EXPECT_EQ(m->Motors[0].NominalVoltage, 7.2);
    EXPECT_EQ(changes, 1);

    // After a combustion motor whose capacity showed 10, an electric motor takes it.
    m->Motors[1].MotorType = mtCombustion;
    m->Motors[1].Displacement = 10;
    m->Motors[1].NominalVoltage = 3;
    form->ElementIndex = 1;
    form->show();
    EXPECT_TRUE(form->RadioButton1->isChecked());
    EXPECT_TRUE(form->CombustionGroup->isVisibleTo(form.get()));
    EXPECT_FALSE(form->ElectricGroup->isVisibleTo(form.get()));
    form->CancelBtn->click();
    form->ElementIndex = 2;
    form->show();
    form->OkBtn->click();
    EXPECT_EQ(m->Motors[2].Displacement, 10);
    EXPECT_EQ(m->Motors[2].MotorType, mtElectro);
}

TEST_F(PropulsionTest, SwitchingToCombustionStoresTheShownGroup)
{
    form->show();
    form->RadioButton1->click();
    EXPECT_TRUE(form->CombustionGroup->isVisibleTo(form.get()));
    EXPECT_FALSE(form->ElectricGroup->isVisibleTo(form.get()));
    EXPECT_EQ(form->Edit(13)->text(), QStringLiteral("0"));  // switching fills nothing
    Type(*form, {{13, "6.5"}, {17, "250"}});
    form->RadioButton3->setChecked(true);
    form->OkBtn->click();
    const Motor& r = m->Motors[0];
    EXPECT_EQ(r.MotorType, mtCombustion);
    EXPECT_EQ(r.Displacement, 6.5);
    EXPECT_EQ(r.TankSize, 250);
    EXPECT_FALSE(r.RightHanded);
    form->RadioButton2->click();
    EXPECT_TRUE(form->ElectricGroup->isVisibleTo(form.get()));
}

TEST_F(PropulsionTest, BladesMustBeWholeButCellsMayNot)
{
    form->show();
    Type(*form, {{24, "2.5"}});
    form->OkBtn->click();
    EXPECT_TRUE(modal.Errors.isEmpty());
    EXPECT_EQ(m->Motors[0].CellCount, 2.5);

    form->show();
    Type(*form, {{1, "0.3"}, {9, "2.5"}});
    form->OkBtn->click();
    EXPECT_EQ(modal.Errors, QStringList{QStringLiteral("'2.5' is not a valid integer value")});
    EXPECT_EQ(m->Motors[0].Position.x, 0.3);
    EXPECT_EQ(m->Motors[0].BladeCount, 2);
    EXPECT_EQ(changes, 2);  // a failed Ok tells of the fields it stored, too
    ASSERT_EQ(history.Count(), 2u);
    Undo();
    EXPECT_EQ(m->Motors[0].Position.x, 0);
}

TEST_F(PropulsionTest, PasteSetsTheChoicesAndOnlyTheBuffersEngineGroup)
{
    m->Motors[1].MotorType = mtCombustion;
    m->Motors[1].Displacement = 12;
    m->Motors[1].RightHanded = false;
    form->ElementIndex = 1;
    form->show();
    form->Copy1->trigger();
    form->CancelBtn->click();

    form->ElementIndex = 0;
    form->show();
    Type(*form, {{18, "99"}});
    form->Paste1->trigger();
    EXPECT_TRUE(form->RadioButton1->isChecked());
    EXPECT_TRUE(form->RadioButton3->isChecked());
    EXPECT_TRUE(form->CombustionGroup->isVisibleTo(form.get()));
    EXPECT_EQ(form->Edit(13)->text(), QStringLiteral("12"));
    EXPECT_EQ(form->Edit(18)->text(), QStringLiteral("99"));  // the hidden group keeps its text
    EXPECT_EQ(m->Motors[0].MotorType, mtElectro);
}

}  // namespace
