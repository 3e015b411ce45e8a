// The wing element dialog on a parameter set of its own: filling, Ok with its
// normalisation and clamping, the two modes, the strip count, Mirror, Copy
// and Paste, the polar list and the planform preview in pixels.
#include "wing_fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <cmath>

namespace {

using WingDialog = WingDialogFixture;

void ExpectNear(const Vector3d& actual, const Vector3d& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-12) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-12) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-12) << what;
}

TEST_F(WingDialog, ShowsEveryFieldOfTheWingAndTheControlsOfItsMode)
{
    Wing& w = W();
    w.Position = {0.1, -0.25, 0.05};
    w.XDirection = {1, 0, 0};
    w.YDirection = {0, 0.6, 0.8};
    w.Span = 1234.567;
    w.ElementCount = 7;
    w.ChordStart = 0.3;
    w.ChordEnd = 0.00012;
    w.AngleOfAttack = -2.5;
    w.FlapChord = 0.04;
    w.FlapStart = 0.2;
    w.FlapEnd = 123456;
    w.MaxDeflection = 25;
    w.Channel = 300;
    w.PolarNumber = 1;
    Open();

    const std::pair<QLineEdit*, const char*> shown[] = {
        {form->Edit1, "0.1"},   {form->Edit2, "-0.25"},  {form->Edit3, "0.05"},     {form->Edit4, "1"},
        {form->Edit5, "0"},     {form->Edit6, "0"},      {form->Edit7, "0"},        {form->Edit8, "0.6"},
        {form->Edit9, "0.8"},   {form->Edit12, "1234.6"}, {form->Edit15, "7"},      {form->Edit13, "0.3"},
        {form->Edit14, "0.00012"}, {form->Edit10, "-2.5"}, {form->Edit16, "0.04"}, {form->Edit17, "0.2"},
        {form->Edit18, "1.2346E5"}, {form->Edit19, "25"}, {form->Edit20, "300"},
    };
    for (const auto& [edit, text] : shown)
        EXPECT_EQ(edit->text(), QString::fromLatin1(text)) << text;
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Wing element"));
    EXPECT_TRUE(form->RadioButton1->isChecked());
    EXPECT_TRUE(form->Edit13->isVisible());
    EXPECT_FALSE(form->SpeedButton4->isVisible());
    EXPECT_FALSE(form->Paste1->isEnabled());
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("1"));
    EXPECT_EQ(form->ComboBox1->count(), 1);
    // The designed 435 x 411, wider where the font's widest number needs wider edits.
    EXPECT_GE(form->Client->width(), 435);
    EXPECT_EQ(form->Client->height(), 411);
}

TEST_F(WingDialog, EditableWingShowsTheGridButtonInPlaceOfTheAutomaticGroup)
{
    SetStrips(0, {{0, 0.2}, {0.5, 0.1}});
    Open();
    EXPECT_TRUE(form->RadioButton2->isChecked());
    EXPECT_TRUE(form->SpeedButton4->isVisible());
    for (QWidget* hidden : {static_cast<QWidget*>(form->Edit13), static_cast<QWidget*>(form->Edit14),
                            static_cast<QWidget*>(form->Edit10), static_cast<QWidget*>(form->GroupBox4)})
        EXPECT_FALSE(hidden->isVisible());
    EXPECT_EQ(form->WorkCount, 2);
    EXPECT_EQ(form->FilledCount, 2);
    EXPECT_EQ(form->WorkElements[1].RelativeStart, 0.5);
}

TEST_F(WingDialog, WithoutPolarsOpeningCreatesOneAndTheWingUsesIt)
{
    model->PolarCount = 0;
    W().PolarNumber = 4;
    Open();
    EXPECT_EQ(model->PolarCount, 1);
    EXPECT_EQ(model->Polars[0].RowCount, 20);
    EXPECT_EQ(W().PolarNumber, 1);
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("1"));
}

struct DirectionCase {
    const char* name;
    const char* x[3];
    const char* y[3];
    const char* angle;
    Vector3d expectedX, expectedY, expectedChord;
};

const DirectionCase kDirectionCases[] = {
    {"y loses its part along x; 90 degrees turns the chord up",
     {"2", "0", "0"}, {"1", "1", "0"}, "90", {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    {"a perpendicular y is only made unit length",
     {"1", "0", "0"}, {"0", "3", "4"}, "0", {1, 0, 0}, {0, 0.6, 0.8}, {1, 0, 0}},
};

TEST_F(WingDialog, OkStoresUnitPerpendicularDirectionsAndTheChordDirections)
{
    SetStrips(0, {{0, 0.2}, {0.5, 0.1}});
    for (const DirectionCase& c : kDirectionCases) {
        SCOPED_TRACE(c.name);
        Open();
        QLineEdit* xs[] = {form->Edit4, form->Edit5, form->Edit6};
        QLineEdit* ys[] = {form->Edit7, form->Edit8, form->Edit9};
        for (int k = 0; k < 3; ++k) {
            xs[k]->setText(QString::fromLatin1(c.x[k]));
            ys[k]->setText(QString::fromLatin1(c.y[k]));
        }
        form->Edit10->setText(QString::fromLatin1(c.angle));
        form->OkBtn->click();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), QDialog::Accepted);
        ExpectNear(W().XDirection, c.expectedX, "x");
        ExpectNear(W().YDirection, c.expectedY, "y");
        ExpectNear(W().ChordDirection, c.expectedChord, "chord");
        // Each strip's chord direction follows its own angle (1.5 degrees).
        ExpectNear(W().Elements[1].ChordDirection, ChordDirectionFor(c.expectedX, c.expectedY, 1.5), "strip");
    }
}

struct FlapCase {
    const char* name;
    const char* span;
    const char* start;
    const char* end;
    double storedStart, storedEnd;
};

const FlapCase kFlapCases[] = {
    {"both ends pulled onto the wing", "0.8", "-0.1", "0.9", 0, 0.8},
    {"an end before the start is kept", "1", "0.3", "0.1", 0.3, 0.1},
    {"start past the span, end below zero", "0.5", "0.6", "-2", 0.5, 0},
};

TEST_F(WingDialog, OkKeepsTheFlapOnTheSpan)
{
    for (const FlapCase& c : kFlapCases) {
        SCOPED_TRACE(c.name);
        Open();
        form->Edit12->setText(QString::fromLatin1(c.span));
        form->Edit17->setText(QString::fromLatin1(c.start));
        form->Edit18->setText(QString::fromLatin1(c.end));
        form->OkBtn->click();
        EXPECT_EQ(W().FlapStart, c.storedStart);
        EXPECT_EQ(W().FlapEnd, c.storedEnd);
    }
}

TEST_F(WingDialog, OkRecordsTheWingAsItWasSoOneUndoRestoresIt)
{
    SetStrips(0, {{0, 0.2}, {0.4, 0.15}, {0.7, 0.1}});
    const Wing before = W();
    Open();
    form->Edit1->setText(QStringLiteral("0.75"));
    form->Edit15->setText(QStringLiteral("2"));
    form->RadioButton1->click();
    form->OkBtn->click();
    EXPECT_EQ(W().Position.x, 0.75);
    EXPECT_EQ(W().ElementCount, 2);
    EXPECT_TRUE(W().AutoElements);
    ASSERT_EQ(history.Count(), 1u);
    EXPECT_EQ(history.Last().Action, UndoEdit);
    EXPECT_EQ(history.Last().Kind, ekWing);
    EXPECT_EQ(history.Last().Index, 0);
    TSelection selection;
    history.UndoLast(*model, selection);
    EXPECT_TRUE(SameBytes(W(), before));
}

TEST_F(WingDialog, AnUnreadableFieldStopsOkThereAndTheDialogStillCloses)
{
    const Wing before = W();
    Open();
    form->Edit1->setText(QStringLiteral("0.5"));
    form->Edit2->setText(QStringLiteral("abc"));
    form->Edit3->setText(QStringLiteral("0.3"));
    form->Edit12->setText(QStringLiteral("2"));
    form->OkBtn->click();
    EXPECT_EQ(modal.Errors, QStringList{QStringLiteral("'abc' is not a valid floating point value")});
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(W().Position.x, 0.5);
    EXPECT_EQ(W().Position.z, 0);
    EXPECT_EQ(W().Span, 0.5);
    ASSERT_EQ(history.Count(), 1u);
    TSelection selection;
    history.UndoLast(*model, selection);
    EXPECT_TRUE(SameBytes(W(), before));
}

TEST_F(WingDialog, CancelLeavesTheWingAndTheHistoryAlone)
{
    SetStrips(0, {{0, 0.2}, {0.5, 0.1}});
    const Wing before = W();
    Open();
    form->Edit1->setText(QStringLiteral("3"));
    form->Edit15->setText(QStringLiteral("5"));
    form->Mirror1->trigger();
    form->RadioButton1->click();
    form->CancelBtn->click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_TRUE(SameBytes(W(), before));
    EXPECT_TRUE(history.Empty());
    // The next showing starts from the wing again.
    Open();
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("0"));
    EXPECT_EQ(form->WorkCount, 2);
    EXPECT_TRUE(form->RadioButton2->isChecked());
}

TEST_F(WingDialog, SwitchingToEditableGeneratesStripsFromTheStoredWing)
{
    Wing& w = W();
    w.ChordStart = 0.3;
    w.ChordEnd = 0.1;
    w.ElementCount = 4;
    w.Span = 1;
    w.AngleOfAttack = 2;
    w.ChordDirection = ChordDirectionFor(w.XDirection, w.YDirection, 2);
    // The flap ends where the third strip begins: that strip has none.
    w.FlapStart = 0.1;
    w.FlapEnd = 0.5;
    w.FlapChord = 0.05;
    w.MaxDeflection = 20;
    w.Channel = 300;
    Open();
    form->Edit13->setText(QStringLiteral("9"));  // typed values take no part
    form->RadioButton2->click();
    EXPECT_FALSE(form->Edit13->isVisible());
    EXPECT_TRUE(form->SpeedButton4->isVisible());
    ASSERT_EQ(form->WorkCount, 4);
    const double starts[] = {0, 0.25, 0.5, 0.75};
    const double chords[] = {0.275, 0.225, 0.175, 0.125};
    for (int i = 0; i < 4; ++i) {
        const WingElement& e = form->WorkElements[i];
        const bool flap = i < 2;
        EXPECT_DOUBLE_EQ(e.RelativeStart, starts[i]) << i;
        EXPECT_DOUBLE_EQ(e.Chord, chords[i]) << i;
        EXPECT_EQ(e.AngleOfAttack, 2) << i;
        EXPECT_EQ(e.FlapChord, flap ? 0.05 : 0) << i;
        EXPECT_EQ(e.MaxDeflection, flap ? 20 : 0) << i;
        EXPECT_EQ(e.Channel, flap ? 44 : 0) << i;
        EXPECT_EQ(e.ChordDirection, w.ChordDirection) << i;
    }
    // Back to automatic mode: the strips stay as generated.
    form->RadioButton1->click();
    EXPECT_TRUE(form->Edit13->isVisible());
    EXPECT_FALSE(form->SpeedButton4->isVisible());
    EXPECT_DOUBLE_EQ(form->WorkElements[3].Chord, 0.125);
}

TEST_F(WingDialog, SwitchingWithAnUnreadableCountSaysSoAndGeneratesNothing)
{
    SetStrips(0, {{0, 0.2}, {0.5, 0.1}});
    W().AutoElements = true;
    Open();
    form->Edit15->setText(QStringLiteral("x"));
    form->RadioButton2->click();
    EXPECT_EQ(modal.Errors, QStringList{QStringLiteral("'x' is not a valid integer value")});
    EXPECT_TRUE(form->SpeedButton4->isVisible());
    EXPECT_EQ(form->WorkCount, 2);
    EXPECT_EQ(form->WorkElements[1].Chord, 0.1);
}

TEST_F(WingDialog, RaisingTheCountSplitsTheLastStripAndLoweringKeepsTheStrips)
{
    SetStrips(0, {{0, 0.4, 0.1, 10, 3}, {0.2, 0.3}, {0.4, 0.2}, {0.6, 0.1, 0.02, -7, 5}});
    Open();
    form->Edit15->setText(QStringLiteral("6"));
    ASSERT_EQ(form->WorkCount, 6);
    EXPECT_EQ(form->FilledCount, 6);
    EXPECT_NEAR(form->WorkElements[4].RelativeStart, 0.7333333333333333, 1e-15);
    EXPECT_NEAR(form->WorkElements[5].RelativeStart, 0.8666666666666667, 1e-15);
    for (int k = 4; k < 6; ++k) {
        const WingElement& e = form->WorkElements[k];
        EXPECT_EQ(e.Chord, 0.1);
        EXPECT_EQ(e.FlapChord, 0.02);
        EXPECT_EQ(e.MaxDeflection, -7);
        EXPECT_EQ(e.Channel, 5);
        EXPECT_EQ(e.AngleOfAttack, 1.5);
    }
    const WingElement third = form->WorkElements[2];
    const WingElement fourth = form->WorkElements[3];
    form->Edit15->setText(QStringLiteral("2"));
    EXPECT_EQ(form->WorkCount, 2);
    EXPECT_EQ(form->FilledCount, 6);
    form->Edit15->setText(QStringLiteral("4"));
    EXPECT_EQ(std::memcmp(&form->WorkElements[2], &third, sizeof third), 0);
    EXPECT_EQ(std::memcmp(&form->WorkElements[3], &fourth, sizeof fourth), 0);
    form->OkBtn->click();
    EXPECT_EQ(W().ElementCount, 4);
    EXPECT_EQ(W().Elements[3].RelativeStart, 0.6);
}

TEST_F(WingDialog, WithoutAValidStripNewStripsStartFromTheAutomaticValues)
{
    SetStrips(0, {});
    Wing& w = W();
    w.ChordStart = 0.25;
    w.AngleOfAttack = 3;
    w.FlapChord = 0.05;
    Open();
    ASSERT_EQ(form->FilledCount, 0);
    form->Edit15->setText(QStringLiteral("2"));
    ASSERT_EQ(form->WorkCount, 2);
    EXPECT_EQ(form->WorkElements[0].RelativeStart, 0);
    EXPECT_EQ(form->WorkElements[1].RelativeStart, 0.5);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(form->WorkElements[k].Chord, 0.25);
        EXPECT_EQ(form->WorkElements[k].AngleOfAttack, 3);
        EXPECT_EQ(form->WorkElements[k].FlapChord, 0);
    }
}

struct CountCase {
    const char* typed;
    bool refused;
};

TEST_F(WingDialog, CountsOutsideTheStripArrayAreRefusedAndTheFieldKeepsTheLastGoodOne)
{
    const CountCase cases[] = {{"81", true}, {"-1", true}, {"0", true}, {"", false}, {"-", false}, {"80", false}};
    SetStrips(0, {{0, 0.2}, {0.5, 0.1}});
    Open();
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.typed);
        modal.Errors.clear();
        form->Edit15->setText(QStringLiteral("2"));
        form->Edit15->setText(QString::fromLatin1(c.typed));
        if (c.refused) {
            EXPECT_EQ(modal.Errors, QStringList{QStringLiteral("The number of elements must lie between 1 and 80.")});
            EXPECT_EQ(form->Edit15->text(), QStringLiteral("2"));
        } else {
            EXPECT_TRUE(modal.Errors.isEmpty());
            EXPECT_EQ(form->Edit15->text(), QString::fromLatin1(c.typed));
        }
        EXPECT_EQ(form->WorkCount, std::string(c.typed) == "80" ? 80 : 2);
    }
    EXPECT_EQ(form->FilledCount, 80);
}

struct RefusedOk {
    const char* name;
    const char* x[3];
    const char* y[3];
    int strips;  // -1: as stored
    const char* message;
};

const RefusedOk kRefusedOks[] = {
    {"y along x", {"1", "0", "0"}, {"2", "0", "0"}, -1,
     "The y-direction vector (2, 0, 0) lies along the x-direction vector (1, 0, 0), so the wing has no plane to "
     "lift from. Give a y-direction across the x-direction."},
    {"y against x", {"0", "0.5", "0"}, {"0", "-3", "0"}, -1,
     "The y-direction vector (0, -3, 0) lies along the x-direction vector (0, 0.5, 0), so the wing has no plane "
     "to lift from. Give a y-direction across the x-direction."},
    {"no strip", {"1", "0", "0"}, {"0", "1", "0"}, 0, "The number of elements must lie between 1 and 80."},
};

// Both gave a wing the file cannot describe: y stored as (0, 0, 0), or one
// strip written for a wing shown with none. Nothing is stored, no undo step
// is made, and the dialog stays open to mend the values.
TEST_F(WingDialog, OkRefusesAWingWithoutPlaneOrStrips)
{
    for (const RefusedOk& c : kRefusedOks) {
        SCOPED_TRACE(c.name);
        if (c.strips >= 0)
            W().ElementCount = c.strips;
        const Wing before = W();
        const std::size_t undoSteps = history.Count();
        modal.Errors.clear();
        Open();
        QLineEdit* edits[] = {form->Edit4, form->Edit5, form->Edit6, form->Edit7, form->Edit8, form->Edit9};
        for (int i = 0; i < 3; ++i) {
            edits[i]->setText(QString::fromLatin1(c.x[i]));
            edits[i + 3]->setText(QString::fromLatin1(c.y[i]));
        }
        form->Edit12->setText(QStringLiteral("0.75"));
        form->OkBtn->click();
        EXPECT_EQ(modal.Errors, QStringList{QString::fromLatin1(c.message)});
        EXPECT_TRUE(SameBytes(W(), before));
        EXPECT_EQ(history.Count(), undoSteps);
        EXPECT_TRUE(form->isVisible());
        form->CancelBtn->click();
        SetInsertDefaults(W());
    }
}

TEST_F(WingDialog, MirrorTurnsTheWingOverInTheControlsAndTheStrips)
{
    SetStrips(0, {{0, 0.3, 0.05, 10, 1}, {0.2, 0.2, 0, 0, 2}, {0.5, 0.1, 0.02, -5, 3}});
    Wing& w = W();
    w.Position = {0.1, 0.25, 0.05};
    w.XDirection = {0.8, 0.6, 0};
    w.YDirection = {0.6, -0.8, 0.1};
    w.Span = 1;
    w.ChordStart = 0.3;
    w.ChordEnd = 0.1;
    w.FlapStart = 0.1;
    w.FlapEnd = 0.3;
    Open();
    form->Mirror1->trigger();
    const std::pair<QLineEdit*, const char*> shown[] = {
        {form->Edit1, "0.1"},  {form->Edit2, "-0.25"}, {form->Edit3, "0.05"}, {form->Edit4, "0.8"},
        {form->Edit5, "-0.6"}, {form->Edit6, "0"},     {form->Edit7, "-0.6"}, {form->Edit8, "-0.8"},
        {form->Edit9, "-0.1"}, {form->Edit13, "0.1"},  {form->Edit14, "0.3"}, {form->Edit17, "0.7"},
        {form->Edit18, "0.9"},
    };
    for (const auto& [edit, text] : shown)
        EXPECT_EQ(edit->text(), QString::fromLatin1(text)) << text;
    const StripValues mirrored[] = {{0, 0.1, 0.02, 5, 3}, {0.5, 0.2, 0, 0, 2}, {0.8, 0.3, 0.05, -10, 1}};
    for (int k = 0; k < 3; ++k) {
        const WingElement& e = form->WorkElements[k];
        EXPECT_DOUBLE_EQ(e.RelativeStart, mirrored[k].start) << k;
        EXPECT_EQ(e.Chord, mirrored[k].chord) << k;
        EXPECT_EQ(e.FlapChord, mirrored[k].flapChord) << k;
        EXPECT_EQ(e.MaxDeflection, mirrored[k].maxDeflection) << k;
        EXPECT_EQ(e.Channel, mirrored[k].channel) << k;
    }
    // Nothing reaches the wing before Ok.
    EXPECT_EQ(W().Elements[0].Chord, 0.3);
}

TEST_F(WingDialog, MirrorStopsAtAnUnreadableField)
{
    SetStrips(0, {{0, 0.3}, {0.2, 0.1}});
    Open();
    form->Edit13->setText(QStringLiteral("wide"));
    form->Mirror1->trigger();
    EXPECT_EQ(modal.Errors, QStringList{QStringLiteral("'wide' is not a valid floating point value")});
    EXPECT_EQ(form->Edit2->text(), QStringLiteral("0"));  // negated before the stop: -0 shows as 0
    EXPECT_EQ(form->WorkElements[0].Chord, 0.3);
}

TEST_F(WingDialog, CopyInOneWingAndPasteInAnotherGivesItEveryValue)
{
    SetStrips(0, {{0, 0.3, 0.05, 10, 1}, {0.4, 0.2, 0, 0, 2}});
    Wing& source = W(0);
    source.Position = {0.1, -0.2, 0.3};
    source.Span = 0.9;
    source.ChordStart = 0.22;
    source.FlapStart = 0.1;
    source.FlapEnd = 0.4;
    source.Channel = 6;
    model->PolarCount = 0;
    InitNewProfil(*model);
    InitNewProfil(*model);
    source.PolarNumber = 2;
    W(1).ElementCount = 5;

    Open(0);
    EXPECT_FALSE(form->Paste1->isEnabled());
    form->Copy1->trigger();
    EXPECT_TRUE(form->Paste1->isEnabled());
    form->CancelBtn->click();
    Open(1);
    form->Paste1->trigger();
    EXPECT_TRUE(form->RadioButton2->isChecked());
    EXPECT_TRUE(form->SpeedButton4->isVisible());
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("2"));
    EXPECT_EQ(form->WorkCount, 2);
    EXPECT_EQ(form->FilledCount, 5);
    form->OkBtn->click();

    const Wing& copy = W(1);
    EXPECT_EQ(copy.Position, source.Position);
    EXPECT_EQ(copy.Span, 0.9);
    EXPECT_EQ(copy.ChordStart, 0.22);
    EXPECT_EQ(copy.FlapStart, 0.1);
    EXPECT_EQ(copy.FlapEnd, 0.4);
    EXPECT_EQ(copy.Channel, 6);
    EXPECT_EQ(copy.PolarNumber, 2);
    EXPECT_FALSE(copy.AutoElements);
    ASSERT_EQ(copy.ElementCount, 2);
    EXPECT_EQ(copy.Elements[1].RelativeStart, 0.4);
    EXPECT_EQ(copy.Elements[0].MaxDeflection, 10);
    EXPECT_EQ(copy.Elements[1].Channel, 2);
}

// ---------------------------------------------------------------- polar list

struct DeleteCase {
    const char* name;
    int polars;
    int wingPolar;  // what the combo box shows on opening
    const char* users;  // the question's second line; wing 2 and fuselage element 1 use polar 3
    bool yes;
    std::vector<double> left;  // UpperStall of the polars left; 14 is a fresh default polar
    const char* comboText;
    int comboItems;
};

const DeleteCase kDeleteCases[] = {
    {"the middle one of three", 3, 2, "Wing 1 uses it.", true, {1, 3}, "2", 2},
    {"the only one is replaced by a default polar", 1, 1, "Wing 1 uses it.", true, {14}, "1", 1},
    {"a number above the count removes the last", 3, 9, "", true, {1, 2}, "2", 2},
    {"answered No", 3, 2, "Wing 1 uses it.", false, {1, 2, 3}, "2", 3},
    {"one used by two wings and a fuselage element", 3, 3, "Wings 1 and 2 and fuselage element 1 use it.", true,
     {1, 2}, "2", 2},
};

TEST_F(WingDialog, DeletePolarAsksAndClosesTheGap)
{
    for (const DeleteCase& c : kDeleteCases) {
        SCOPED_TRACE(c.name);
        model->PolarCount = 0;
        for (int i = 0; i < c.polars; ++i) {
            InitNewProfil(*model);
            model->Polars[i].UpperStall = i + 1;
        }
        W(0).PolarNumber = c.wingPolar;
        W(1).PolarNumber = 3;
        model->FuselageCount = 1;
        model->Fuselages[0].PolarNumber = 3;
        modal.Questions.clear();
        modal.YesNo.push_back(c.yes);
        Open();
        form->SpeedButton2->click();
        const QString users = QString::fromLatin1(c.users);
        EXPECT_EQ(modal.Questions, QStringList{QStringLiteral("Delete polar no. %1 ?").arg(c.wingPolar) +
                                               (users.isEmpty() ? QString() : QLatin1Char('\n') + users)});
        ASSERT_EQ(model->PolarCount, static_cast<int>(c.left.size()));
        for (std::size_t i = 0; i < c.left.size(); ++i)
            EXPECT_EQ(model->Polars[i].UpperStall, c.left[i]) << i;
        EXPECT_EQ(form->ComboBox1->currentText(), QString::fromLatin1(c.comboText));
        EXPECT_EQ(form->ComboBox1->count(), c.comboItems);
        // Numbers stored elsewhere are not renumbered.
        EXPECT_EQ(W(1).PolarNumber, 3);
        EXPECT_EQ(model->Fuselages[0].PolarNumber, 3);
        form->CancelBtn->click();
    }
}

TEST_F(WingDialog, NewPolarOpensThePolarEditorAndStaysAfterCancel)
{
    W().PolarNumber = 1;
    Open();
    form->SpeedButton1->click();
    EXPECT_EQ(model->PolarCount, 2);
    EXPECT_EQ(model->Polars[1].UpperStall, 14);
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("2"));
    EXPECT_EQ(form->ComboBox1->count(), 2);
    EXPECT_EQ(polarsEdited, std::vector<std::int32_t>{1});
    form->CancelBtn->click();
    EXPECT_EQ(model->PolarCount, 2);
    EXPECT_EQ(W().PolarNumber, 1);
    EXPECT_TRUE(history.Empty());
}

TEST_F(WingDialog, The51stPolarIsRefused)
{
    while (model->PolarCount < MaxPolars)
        InitNewProfil(*model);
    model->Polars[MaxPolars - 1].UpperStall = 7;
    Open();
    form->SpeedButton1->click();
    EXPECT_EQ(model->PolarCount, MaxPolars);
    EXPECT_EQ(model->Polars[MaxPolars - 1].UpperStall, 7);
    EXPECT_EQ(modal.Errors,
              QStringList{QStringLiteral("The model already has 50 polars, the most the editor can keep.")});
    EXPECT_TRUE(polarsEdited.empty());
    EXPECT_EQ(form->ComboBox1->count(), MaxPolars);
}

TEST_F(WingDialog, ThePolarNumberTypedStaysWithinTheList)
{
    InitNewProfil(*model);
    InitNewProfil(*model);
    Open();
    const std::pair<const char*, const char*> typed[] = {{"0", "1"}, {"9", "3"}, {"-4", "1"}, {"2", "2"}};
    for (const auto& [text, corrected] : typed) {
        form->ComboBox1->lineEdit()->setText(QString::fromLatin1(text));
        form->ComboBox1Change();
        EXPECT_EQ(form->ComboBox1->currentText(), QString::fromLatin1(corrected)) << text;
    }
    EXPECT_TRUE(modal.Errors.isEmpty());
    form->ComboBox1->lineEdit()->setText(QStringLiteral("x"));
    form->ComboBox1Change();
    EXPECT_EQ(modal.Errors, QStringList{QStringLiteral("'x' is not a valid integer value")});
}

TEST_F(WingDialog, EditPolarOpensTheShownPolarOnlyWhenItExists)
{
    InitNewProfil(*model);
    W().PolarNumber = 2;
    Open();
    form->SpeedButton3->click();
    EXPECT_EQ(polarsEdited, std::vector<std::int32_t>{1});
    form->ComboBox1->setEditText(QStringLiteral("5"));
    form->SpeedButton3->click();
    EXPECT_EQ(modal.Errors, QStringList{QStringLiteral("There is no polar no. 5.")});
    EXPECT_EQ(polarsEdited.size(), 1u);
}

// ---------------------------------------------------------------- preview

class WingPreview : public WingDialogFixture {
protected:
    QImage Picture()
    {
        QApplication::processEvents();
        return form->Client->grab().toImage();
    }
    QColor Face() const { return form->palette().color(QPalette::Window); }
};

TEST_F(WingPreview, TwoStripsWithAFlapAreDrawnWhereTheirNumbersPutThem)
{
    W().Span = 1;
    SetStrips(0, {{0, 0.2, 0.05}, {0.5, 0.1}});
    Open();
    const QImage image = Picture();
    const QColor black = Qt::black;
    const QColor white = Qt::white;
    const QColor grey(128, 128, 128);
    struct Pixel {
        const char* what;
        int x, y;
        QColor colour;
    };
    const Pixel pixels[] = {
        {"sunken border outside, top left", 195, 133, grey},
        {"sunken border inside, top left", 196, 134, white},
        {"sunken border, right", 423, 200, grey},
        {"sunken border outermost right", 424, 200, white},
        {"sunken border, bottom", 300, 314, grey},
        {"sunken border outermost bottom", 300, 315, white},
        {"background", 300, 150, Face()},
        {"first strip, leading edge", 250, 172, black},
        {"first strip, left end", 202, 190, black},
        {"first strip, trailing edge", 250, 214, black},
        {"first strip, below its trailing edge", 250, 215, Face()},
        {"first strip, flap hinge", 250, 203, black},
        {"first strip, above the hinge", 250, 202, Face()},
        {"first strip, hinge reaches the shared border", 309, 203, black},
        {"shared border", 310, 180, black},
        {"second strip, leading edge", 380, 177, black},
        {"second strip, hinge on its trailing edge", 380, 198, black},
        {"second strip, right end", 418, 190, black},
        {"beyond the second strip", 419, 190, Face()},
        {"inside the second strip", 380, 190, Face()},
        {"left of the first strip", 201, 190, Face()},
    };
    for (const Pixel& p : pixels)
        EXPECT_EQ(image.pixelColor(p.x, p.y), p.colour) << p.what;
}

TEST_F(WingPreview, AWideChordIsScaledToAtMost170PixelsAndAZeroSpanDrawsOnlyTheBorder)
{
    W().Span = 0.5;
    SetStrips(0, {{0, 1}});
    Open();
    QImage image = Picture();
    // b = 0.5 / 1 * 170 / 216: the strip runs from x 268 to 352, y 140 to 309.
    EXPECT_EQ(image.pixelColor(268, 200), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(352, 200), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(300, 140), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(300, 309), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(353, 200), Face());

    form->Edit12->setText(QStringLiteral("0"));
    image = Picture();
    for (int y = 135; y < 314; ++y)
        for (int x = 197; x < 423; ++x)
            ASSERT_EQ(image.pixelColor(x, y), Face()) << x << "," << y;
}

TEST_F(WingPreview, AutomaticModeLeavesTheAreaToTheControls)
{
    SetStrips(0, {{0, 0.2, 0.05}, {0.5, 0.1}});
    Open();
    form->RadioButton1->click();
    // The angle row and the flap group lie on the area again.
    EXPECT_TRUE(form->GroupBox4->isVisible());
    EXPECT_GE(form->GroupBox4->geometry().top(), TForm3::PreviewTop);
    EXPECT_LE(form->GroupBox4->geometry().bottom(), TForm3::PreviewBottom);
    const QImage image = Picture();
    for (const QPoint p : {QPoint(195, 133), QPoint(300, 136), QPoint(424, 315), QPoint(345, 150)})
        EXPECT_EQ(image.pixelColor(p), Face()) << p.x() << "," << p.y();
}

// Pictures of both windows for a person to look at; nothing is compared.
TEST_F(WingPreview, Screenshots)
{
    W().Span = 1;
    W().Position = {0.12, -0.3, 0.02};
    SetStrips(0, {{0, 0.25, 0.06, 15, 2}, {0.3, 0.2, 0.05, 12, 2}, {0.6, 0.15}, {0.85, 0.1}});
    Open();
    const QDir dir(QStringLiteral(KESTRIX_PICTURE_DIR));
    QApplication::processEvents();
    form->grab().save(dir.filePath(QStringLiteral("wing_dialog_editable.png")));
    form->RadioButton1->click();
    QApplication::processEvents();
    form->grab().save(dir.filePath(QStringLiteral("wing_dialog_automatic.png")));
    form->CancelBtn->click();
    Open();
    grid->show();
    QApplication::processEvents();
    grid->grab().save(dir.filePath(QStringLiteral("edit_elements_grid.png")));
    grid->reject();
    SUCCEED();
}

}  // namespace
