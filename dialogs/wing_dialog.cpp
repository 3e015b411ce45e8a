#include "wing_dialog.h"

#include "edit_elements_grid.h"
#include "element_dialog.h"
#include "model_check.h"
#include "modal_seam.h"
#include "number_format.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// The client area is at least this size; it grows to the right where the
// font's widest number needs wider edits.
constexpr int ClientWidth = 435;
constexpr int ClientHeight = 411;

// Control columns of the client area.
constexpr int RightLabelX = 195;
constexpr int RightEditX = 354;
constexpr int GroupLabelX = 8;
constexpr int GroupEditX = 80;  // at least; past the longest coordinate label
constexpr int GroupRight = 188;  // the vector groups end left of the right column
constexpr int FlapEditX = 148;  // within the flap group
constexpr int FlapWidth = TForm3::PreviewRight - RightLabelX;
constexpr int EditHeight = 20;
constexpr int UnitGap = 4;  // between an edit and its unit label
constexpr int EdgeGap = 8;  // between a unit label and the edge of what holds it

const QString Metres = QStringLiteral("[m]");
const QString NoUnit = QStringLiteral("[-]");
const QString Degrees = QStringLiteral("[\u00B0]");

// The client area paints the preview under its controls.
class TClientArea final : public QWidget {
public:
    TClientArea(TForm3& form, QWidget* parent) : QWidget(parent), FForm(form) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter canvas(this);
        FForm.DrawPreview(canvas);
    }

private:
    TForm3& FForm;
};

void ReadVector(const QLineEdit* x, const QLineEdit* y, const QLineEdit* z, Vector3d& v)
{
    v.x = StrToFloat(x->text());
    v.y = StrToFloat(y->text());
    v.z = StrToFloat(z->text());
}

void ShowVector(QLineEdit* x, QLineEdit* y, QLineEdit* z, const Vector3d& v)
{
    x->setText(FloatToStr(v.x));
    y->setText(FloatToStr(v.y));
    z->setText(FloatToStr(v.z));
}

// A flap position lies on the wing: from 0 to the span, a not-a-number at 0.
double OnSpan(double position, double span)
{
    if (!(position >= 0))
        position = 0;
    if (position > span)
        position = span;
    return position;
}

void Negate(QLineEdit* edit) { edit->setText(FloatToStr(0.0 - StrToFloat(edit->text()))); }

// The canvas operations of the preview, pixel for pixel: right and bottom
// edges of a rectangle are excluded, a line leaves out its end point.
struct TPreviewCanvas {
    QPainter& p;

    void Fill(int left, int top, int right, int bottom, const QColor& colour)
    {
        if (right > left && bottom > top)
            p.fillRect(QRect(left, top, right - left, bottom - top), colour);
    }

    void FrameRect(int left, int top, int right, int bottom, const QColor& colour)
    {
        if (right <= left || bottom <= top)
            return;
        Fill(left, top, right, top + 1, colour);
        Fill(left, bottom - 1, right, bottom, colour);
        Fill(left, top, left + 1, bottom, colour);
        Fill(right - 1, top, right, bottom, colour);
    }

    void Rectangle(int left, int top, int right, int bottom, const QColor& pen, const QColor& brush)
    {
        Fill(left, top, right, bottom, brush);
        FrameRect(left, top, right, bottom, pen);
    }

    void HorizontalLine(int fromX, int toX, int y, const QColor& colour)
    {
        if (toX > fromX)
            Fill(fromX, y, toX, y + 1, colour);
        else if (toX < fromX)
            Fill(toX + 1, y, fromX + 1, y + 1, colour);
    }
};

// Truncation toward zero, kept far inside int so that a wild strip start
// or chord can never overflow; the canvas clips such a figure anyway.
int Trunc(double value)
{
    constexpr double limit = 1e6;
    if (!(value > -limit))
        return static_cast<int>(-limit);
    if (value > limit)
        return static_cast<int>(limit);
    return static_cast<int>(std::trunc(value));
}

}  // namespace

TForm3::TForm3(QWidget* parent, TModelData& model) : QDialog(parent), FModel(model)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Wing element"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    CreateControls();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QLineEdit* TForm3::AddRow(QWidget* parent, int x, int y, int editX, const QString& caption, const QString& unit,
                          bool automatic)
{
    auto* label = new QLabel(caption, parent);
    label->move(x, y + 3);
    label->adjustSize();
    auto* edit = new QLineEdit(QStringLiteral("0"), parent);
    edit->setGeometry(editX, y, FEditWidth, EditHeight);
    auto* unitLabel = new QLabel(unit, parent);
    unitLabel->move(editX + FEditWidth + UnitGap, y + 3);
    unitLabel->adjustSize();
    if (automatic)
        FAutomaticGroup << label << edit << unitLabel;
    return edit;
}

void TForm3::CreateControls()
{
    MainMenu1 = new QMenuBar(this);
    QMenu* edit = MainMenu1->addMenu(QStringLiteral("Edit"));
    Copy1 = edit->addAction(QStringLiteral("Copy"), this, &TForm3::Copy1Click);
    Paste1 = edit->addAction(QStringLiteral("Paste"), this, &TForm3::Paste1Click);
    Paste1->setEnabled(false);
    edit->addSeparator();
    Mirror1 = edit->addAction(QStringLiteral("Mirror"), this, &TForm3::Mirror1Click);
    const int menuHeight = MainMenu1->sizeHint().height();

    Client = new TClientArea(*this, this);
    Client->setObjectName(QStringLiteral("Client"));
    // Every edit shows the widest number whole in the dialog's font; the
    // columns beside and right of the edits move with their width.
    {
        const QLineEdit probe(Client);
        FEditWidth = dialog_rows::NumberEditWidth(&probe);
    }
    const QFontMetrics metrics = Client->fontMetrics();
    const int unitWidth = std::max({metrics.horizontalAdvance(Metres), metrics.horizontalAdvance(NoUnit),
                                    metrics.horizontalAdvance(Degrees)});
    const int rowWidth = FEditWidth + UnitGap + unitWidth + EdgeGap;
    const auto past = [&](int x, const char* label) {
        return x + metrics.horizontalAdvance(QString::fromUtf8(label)) + UnitGap;
    };
    const int groupEditX = std::max(GroupEditX, past(GroupLabelX, "x-Coordinate:"));
    const int rightEditX = std::max(RightEditX, past(RightLabelX, "Chord length at the 1st end:"));
    // The vector groups must end left of the preview: their unit labels sit close to the frame.
    const int groupWidth = std::max(GroupRight - GroupLabelX, groupEditX + rowWidth - EdgeGap + 2);
    const int flapWidth = std::max(FlapWidth, FlapEditX + rowWidth);
    const int clientWidth = std::max({ClientWidth, rightEditX + rowWidth, RightLabelX + flapWidth + EdgeGap});
    MainMenu1->setGeometry(0, 0, clientWidth, menuHeight);
    Client->setGeometry(0, menuHeight, clientWidth, ClientHeight);
    setFixedSize(clientWidth, ClientHeight + menuHeight);

    RadioButton1 = new QRadioButton(QStringLiteral("Automatic generated elements"), Client);
    RadioButton1->setGeometry(8, 6, 200, 17);
    RadioButton2 = new QRadioButton(QStringLiteral("Editable elements"), Client);
    RadioButton2->setGeometry(220, 6, 200, 17);
    RadioButton1->setChecked(true);

    auto group = [this](const QString& title, int x, int y, int w, int h) {
        auto* g = new QGroupBox(title, Client);
        g->setGeometry(x, y, w, h);
        return g;
    };
    auto vectorGroup = [&](const QString& title, int y, const QString& unit, QLineEdit*& ex, QLineEdit*& ey,
                           QLineEdit*& ez) {
        QGroupBox* g = group(title, 8, y, groupWidth, 84);
        ex = AddRow(g, GroupLabelX, 16, groupEditX, QStringLiteral("x-Coordinate:"), unit);
        ey = AddRow(g, GroupLabelX, 38, groupEditX, QStringLiteral("y-Coordinate:"), unit);
        ez = AddRow(g, GroupLabelX, 60, groupEditX, QStringLiteral("z-Coordinate:"), unit);
        return g;
    };
    GroupBox1 = vectorGroup(QStringLiteral("Position"), 30, Metres, Edit1, Edit2, Edit3);
    GroupBox2 = vectorGroup(QStringLiteral("x-direction vector"), 118, NoUnit, Edit4, Edit5, Edit6);
    GroupBox3 = vectorGroup(QStringLiteral("y-direction vector"), 206, NoUnit, Edit7, Edit8, Edit9);

    Edit12 = AddRow(Client, RightLabelX, 30, rightEditX, QStringLiteral("Element width (wing span)"), Metres);
    Edit15 = AddRow(Client, RightLabelX, 54, rightEditX, QStringLiteral("Number of elements:"), NoUnit);
    // The chord rows and the angle row belong to the automatic-mode group;
    // the angle row and the flap group lie on the preview area.
    Edit13 = AddRow(Client, RightLabelX, 78, rightEditX, QStringLiteral("Chord length at the 1st end:"), Metres, true);
    Edit14 = AddRow(Client, RightLabelX, 102, rightEditX, QStringLiteral("Chord length at the 2nd end:"), Metres, true);
    Edit10 = AddRow(Client, RightLabelX, 140, rightEditX, QStringLiteral("Angle of attack:"), Degrees, true);
    GroupBox4 = group(QStringLiteral("Flap"), RightLabelX, 166, flapWidth, 140);
    Edit16 = AddRow(GroupBox4, 8, 16, FlapEditX, QStringLiteral("Flap chord length:"), Metres);
    Edit17 = AddRow(GroupBox4, 8, 40, FlapEditX, QStringLiteral("Start position of the flap:"), Metres);
    Edit18 = AddRow(GroupBox4, 8, 64, FlapEditX, QStringLiteral("End position of the flap:"), Metres);
    Edit19 = AddRow(GroupBox4, 8, 88, FlapEditX, QStringLiteral("Maximal deflection:"), Degrees);
    Edit20 = AddRow(GroupBox4, 8, 112, FlapEditX, QStringLiteral("Chanal:"), NoUnit);
    FAutomaticGroup << GroupBox4;

    SpeedButton4 = new QToolButton(Client);
    SpeedButton4->setText(QStringLiteral("Edit elements"));
    SpeedButton4->setAutoRaise(true);
    SpeedButton4->setGeometry(RightLabelX, 76, 120, 24);
    SpeedButton4->setVisible(false);

    auto* polarLabel = new QLabel(QStringLiteral("Polar: (No.)"), Client);
    polarLabel->move(8, 326);
    polarLabel->adjustSize();
    ComboBox1 = new QComboBox(Client);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setGeometry(76, 322, 56, 21);
    ComboBox1->setEditText(QStringLiteral("1"));
    auto speedButton = [this](const QString& caption, int x) {
        auto* b = new QToolButton(Client);
        b->setText(caption);
        b->setAutoRaise(true);
        b->setGeometry(x, 321, 78, 23);
        return b;
    };
    SpeedButton1 = speedButton(QStringLiteral("New polar"), 140);
    SpeedButton2 = speedButton(QStringLiteral("Delete polar"), 220);
    SpeedButton3 = speedButton(QStringLiteral("Edit polar"), 300);

    OkBtn = new QPushButton(QStringLiteral("Ok"), Client);
    OkBtn->setGeometry(264, 378, 75, 25);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), Client);
    CancelBtn->setGeometry(346, 378, 75, 25);
    // Return in an edit must not press a button.
    OkBtn->setAutoDefault(false);
    CancelBtn->setAutoDefault(false);

    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) { if (on) RadioButton1Click(); });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) { if (on) RadioButton2Click(); });
    connect(Edit12, &QLineEdit::textChanged, this, &TForm3::Edit12Change);
    connect(Edit15, &QLineEdit::textChanged, this, &TForm3::Edit15Change);
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, &TForm3::ComboBox1Change);
    connect(ComboBox1, &QComboBox::activated, this, &TForm3::ComboBox1Change);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm3::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm3::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm3::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm3::SpeedButton4Click);
    connect(OkBtn, &QPushButton::clicked, this, [this] {
        const bool closes = OkBtnClick();
        // A failed Ok may have stored the fields before the bad one.
        NotifyChanged(TChange::Element(ekWing, ElementIndex));
        if (closes)
            accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm3::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (OpensAfresh(*event))
        FormActivate();
}

void TForm3::Report(const std::exception& error) { ShowErrorMessage(this, error.what()); }

Wing* TForm3::EditedWing()
{
    if (ElementIndex < 0 || ElementIndex >= UsedSlots(FModel.WingCount, MaxWings))
        return nullptr;
    return &FModel.Wings[ElementIndex];
}

// ---------------------------------------------------------------- showing

void TForm3::ShowAutomaticGroup(bool visible)
{
    for (QWidget* w : FAutomaticGroup)
        w->setVisible(visible);
    SpeedButton4->setVisible(!visible);
}

void TForm3::SetMode(bool automatic)
{
    // Setting the mode from a record must not generate strips as a click does.
    const QSignalBlocker block1(RadioButton1);
    const QSignalBlocker block2(RadioButton2);
    (automatic ? RadioButton1 : RadioButton2)->setChecked(true);
    ShowAutomaticGroup(automatic);
}

void TForm3::FillControls(const Wing& w)
{
    ShowVector(Edit1, Edit2, Edit3, w.Position);
    ShowVector(Edit4, Edit5, Edit6, w.XDirection);
    ShowVector(Edit7, Edit8, Edit9, w.YDirection);
    Edit12->setText(FloatToStr(w.Span));
    FFilling = true;
    Edit15->setText(IntToStr(UsedSlots(w.ElementCount, MaxWingElements)));
    FFilling = false;
    Edit13->setText(FloatToStr(w.ChordStart));
    Edit14->setText(FloatToStr(w.ChordEnd));
    Edit10->setText(FloatToStr(w.AngleOfAttack));
    Edit16->setText(FloatToStr(w.FlapChord));
    Edit17->setText(FloatToStr(w.FlapStart));
    Edit18->setText(FloatToStr(w.FlapEnd));
    Edit19->setText(FloatToStr(w.MaxDeflection));
    Edit20->setText(IntToStr(w.Channel));
}

void TForm3::FillPolarList(std::int32_t polarNumber)
{
    ComboBox1->clear();
    for (int i = 1; i <= UsedSlots(FModel.PolarCount, MaxPolars); ++i)
        ComboBox1->addItem(IntToStr(i));
    // After the list: an editable combo box takes its first item as text.
    ComboBox1->setEditText(IntToStr(polarNumber));
}

void TForm3::FormActivate()
{
    Wing* w = EditedWing();
    if (!w)
        return;
    SetMode(w->AutoElements);
    WorkCount = UsedSlots(w->ElementCount, MaxWingElements);
    std::copy_n(w->Elements, WorkCount, WorkElements);
    FilledCount = WorkCount;
    FillControls(*w);
    if (FModel.PolarCount == 0 && InitNewProfil())
        w->PolarNumber = 1;
    FillPolarList(w->PolarNumber);
    FormPaint();
}

// ---------------------------------------------------------------- Ok, Copy, Paste, Mirror

void TForm3::ReadControls(Wing& w, bool perpendicularY)
{
    ReadVector(Edit1, Edit2, Edit3, w.Position);
    ReadVector(Edit4, Edit5, Edit6, w.XDirection);
    Normalize(w.XDirection);
    ReadVector(Edit7, Edit8, Edit9, w.YDirection);
    if (perpendicularY) {
        // y keeps only its part perpendicular to x.
        Vector3d z;
        CrossProduct(w.XDirection, w.YDirection, z);
        CrossProduct(z, w.XDirection, w.YDirection);
    }
    Normalize(w.YDirection);
    w.AngleOfAttack = StrToFloat(Edit10->text());
    w.ChordDirection = ChordDirectionFor(w.XDirection, w.YDirection, w.AngleOfAttack);
    w.Span = StrToFloat(Edit12->text());
    w.ChordStart = StrToFloat(Edit13->text());
    w.ChordEnd = StrToFloat(Edit14->text());
    w.ElementCount = StrToInt(Edit15->text());
    w.FlapChord = StrToFloat(Edit16->text());
    w.FlapStart = OnSpan(StrToFloat(Edit17->text()), w.Span);
    w.FlapEnd = OnSpan(StrToFloat(Edit18->text()), w.Span);
    w.MaxDeflection = StrToFloat(Edit19->text());
    w.Channel = StrToInt(Edit20->text());
    w.PolarNumber = StrToInt(ComboBox1->currentText());
    w.AutoElements = RadioButton1->isChecked();
}

QString TForm3::RefusalOfOk() const
{
    if (WorkCount < 1 || WorkCount > MaxWingElements)
        return CountRangeMessage();
    Vector3d x;
    Vector3d y;
    try {
        ReadVector(Edit4, Edit5, Edit6, x);
        ReadVector(Edit7, Edit8, Edit9, y);
    } catch (const EConvertError&) {
        return {};  // Ok reports the text that is no number, in order
    }
    // y keeps only its part across x: along x, or of no length, none is left
    // and the wing would be stored with the direction (0, 0, 0).
    Vector3d normal;
    CrossProduct(x, y, normal);
    if (VectorLength(normal) > 1e-6 * VectorLength(x) * VectorLength(y))
        return {};
    // A comma inside the numbers asks for another separator between them.
    const QString between = DecimalSeparator() == u',' ? QStringLiteral("; ") : QStringLiteral(", ");
    const auto text = [&](const Vector3d& v) {
        return QLatin1Char('(') + FloatToStr(v.x) + between + FloatToStr(v.y) + between + FloatToStr(v.z) +
               QLatin1Char(')');
    };
    return QStringLiteral("The y-direction vector %1 lies along the x-direction vector %2, so the wing has no "
                          "plane to lift from. Give a y-direction across the x-direction.")
        .arg(text(y), text(x));
}

QString TForm3::CountRangeMessage()
{
    return QStringLiteral("The number of elements must lie between 1 and %1.").arg(MaxWingElements);
}

bool TForm3::OkBtnClick()
{
    Wing* w = EditedWing();
    if (!w)
        return true;
    // Values the wing cannot have are refused before anything is stored;
    // the dialog stays open to mend them.
    if (const QString refusal = RefusalOfOk(); !refusal.isEmpty()) {
        Modal().ShowError(this, refusal);
        return false;
    }
    if (Document)
        Document->AddUndo(MakeEditRecord(FModel, ekWing, ElementIndex));
    try {
        ReadControls(*w, true);
    } catch (const EConvertError& e) {
        Report(e);
        return true;
    }
    w->ElementCount = WorkCount;
    for (std::int32_t i = 0; i < WorkCount; ++i) {
        w->Elements[i] = WorkElements[i];
        w->Elements[i].ChordDirection =
            ChordDirectionFor(w->XDirection, w->YDirection, WorkElements[i].AngleOfAttack);
    }
    return true;
}

void TForm3::Copy1Click()
{
    try {
        ReadControls(CopyBuffer, false);
    } catch (const EConvertError& e) {
        Report(e);
        return;
    }
    CopyBuffer.ElementCount = WorkCount;
    std::copy_n(WorkElements, WorkCount, CopyBuffer.Elements);
    Paste1->setEnabled(true);
}

void TForm3::Paste1Click()
{
    FillControls(CopyBuffer);
    SetMode(CopyBuffer.AutoElements);
    if (FModel.PolarCount == 0 && InitNewProfil())
        CopyBuffer.PolarNumber = 1;
    FillPolarList(CopyBuffer.PolarNumber);
    WorkCount = UsedSlots(CopyBuffer.ElementCount, MaxWingElements);
    std::copy_n(CopyBuffer.Elements, WorkCount, WorkElements);
    FilledCount = std::max(FilledCount, WorkCount);
    FormPaint();
}

void TForm3::Mirror1Click()
{
    try {
        Negate(Edit2);
        Negate(Edit5);
        Negate(Edit7);
        Negate(Edit9);
        const double chordStart = StrToFloat(Edit13->text());
        const double chordEnd = StrToFloat(Edit14->text());
        Edit13->setText(FloatToStr(chordEnd));
        Edit14->setText(FloatToStr(chordStart));
        const double span = StrToFloat(Edit12->text());
        const double flapStart = StrToFloat(Edit17->text());
        const double flapEnd = StrToFloat(Edit18->text());
        Edit17->setText(FloatToStr(span - flapEnd));
        Edit18->setText(FloatToStr(span - flapStart));
    } catch (const EConvertError& e) {
        Report(e);
        return;
    }
    std::reverse(WorkElements, WorkElements + WorkCount);
    for (std::int32_t j = 0; j < WorkCount; ++j)
        WorkElements[j].MaxDeflection = 0.0 - WorkElements[j].MaxDeflection;
    // A strip that covered [a, b] now covers [1 - b, 1 - a]: its start is
    // the end of the strip before it, mirrored.
    for (std::int32_t j = WorkCount - 1; j >= 1; --j)
        WorkElements[j].RelativeStart = 1 - WorkElements[j - 1].RelativeStart;
    if (WorkCount > 0)
        WorkElements[0].RelativeStart = 0;
    FormPaint();
}

// ---------------------------------------------------------------- mode and count

void TForm3::RadioButton1Click()
{
    ShowAutomaticGroup(true);
    FormPaint();
}

void TForm3::RadioButton2Click()
{
    ShowAutomaticGroup(false);
    std::int32_t n = 0;
    try {
        n = StrToInt(Edit15->text());
    } catch (const EConvertError& e) {
        Report(e);
        return;
    }
    const Wing* w = EditedWing();
    if (!w)
        return;
    n = UsedSlots(n, MaxWingElements);
    // The strips follow the stored wing, not what has been typed since.
    const double flapFrom = std::min(w->FlapStart, w->FlapEnd);
    const double flapTo = std::max(w->FlapStart, w->FlapEnd);
    WorkCount = n;
    for (std::int32_t i = 0; i < n; ++i) {
        WingElement& e = WorkElements[i];
        e.RelativeStart = static_cast<double>(i) / n;
        e.Chord = w->ChordStart + (i + 0.5) / n * (w->ChordEnd - w->ChordStart);
        e.AngleOfAttack = w->AngleOfAttack;
        // A strip carries the flap when its part of the span overlaps the flap's.
        const double from = static_cast<double>(i) / n * w->Span;
        const double to = static_cast<double>(i + 1) / n * w->Span;
        const bool flap = std::max(from, flapFrom) < std::min(to, flapTo);
        e.FlapChord = flap ? w->FlapChord : 0;
        e.MaxDeflection = flap ? w->MaxDeflection : 0;
        e.Channel = flap ? static_cast<std::uint8_t>(w->Channel & 0xFF) : 0;
        e.ChordDirection = w->ChordDirection;
    }
    FormPaint();
}

void TForm3::NewStripsFromWing(std::int32_t from, std::int32_t to)
{
    // Without a valid strip to split, new strips start from the stored
    // wing's automatic values, without a flap, the span shared equally.
    const Wing* w = EditedWing();
    const Wing none{};
    const Wing& source = w ? *w : none;
    for (std::int32_t k = from; k < to; ++k) {
        WingElement& e = WorkElements[k];
        e = WingElement{};
        e.RelativeStart = static_cast<double>(k) / to;
        e.Chord = source.ChordStart;
        e.AngleOfAttack = source.AngleOfAttack;
        e.ChordDirection = source.ChordDirection;
    }
}

void TForm3::Edit15Change()
{
    std::int32_t n = 0;
    try {
        n = StrToInt(Edit15->text());
    } catch (const EConvertError&) {
        return;  // half-typed; the count stays as it was
    }
    // A wing has at least one strip; a stored wing without one still shows
    // as it is, and Ok refuses it.
    if ((n < 1 && !(n == 0 && FFilling)) || n > MaxWingElements) {
        Modal().ShowError(this, CountRangeMessage());
        Edit15->setText(IntToStr(WorkCount));
        return;
    }
    WorkCount = n;
    if (FilledCount < WorkCount) {
        const std::int32_t b = FilledCount;
        if (b <= 0) {
            NewStripsFromWing(0, WorkCount);
        } else {
            // The last valid strip is split into equal parts.
            const WingElement last = WorkElements[b - 1];
            const double x = last.RelativeStart;
            for (std::int32_t k = b; k < WorkCount; ++k) {
                WorkElements[k] = last;
                WorkElements[k].RelativeStart = x + (1 - x) * (k - b + 1) / (WorkCount - b + 1);
            }
        }
        FilledCount = WorkCount;
    }
    FormPaint();
}

void TForm3::Edit12Change() { FormPaint(); }

// ---------------------------------------------------------------- polars

bool TForm3::InitNewProfil() { return ::InitNewProfil(FModel); }

void TForm3::DelProfil(std::int32_t index)
{
    if (index < 0)
        return;
    const std::int32_t count = UsedSlots(FModel.PolarCount, MaxPolars);
    for (std::int32_t i = index; i + 1 < count; ++i)
        FModel.Polars[i] = FModel.Polars[i + 1];
    if (FModel.PolarCount > 0)
        FModel.PolarCount = count - 1;
    if (FModel.PolarCount == 0)
        InitNewProfil();
}

void TForm3::ComboBox1Change()
{
    try {
        if (StrToInt(ComboBox1->currentText()) > FModel.PolarCount)
            ComboBox1->setEditText(IntToStr(FModel.PolarCount));
        if (StrToInt(ComboBox1->currentText()) <= 0)
            ComboBox1->setEditText(QStringLiteral("1"));
    } catch (const EConvertError& e) {
        Report(e);
    }
}

void TForm3::SpeedButton1Click()
{
    if (!InitNewProfil()) {
        Modal().ShowError(this, QStringLiteral("The model already has %1 polars, the most the editor can keep.")
                                    .arg(MaxPolars));
        return;
    }
    ComboBox1->addItem(IntToStr(FModel.PolarCount));
    ComboBox1->setEditText(IntToStr(FModel.PolarCount));
    // The polar list is shared and changes at once, not with Ok.
    NotifyChanged(TChange::Of(TChangePart::Polars));
    if (EditPolar)
        EditPolar(FModel.PolarCount - 1);
}

void TForm3::SpeedButton2Click()
{
    const QString shown = ComboBox1->currentText();
    QString question = QStringLiteral("Delete polar no. ") + shown + QStringLiteral(" ?");
    // Wings and fuselage elements keep the number of a deleted polar: say who loses it.
    bool isNumber = false;
    const int shownNumber = shown.toInt(&isNumber);
    if (isNumber && shownNumber >= 1 && shownNumber <= UsedSlots(FModel.PolarCount, MaxPolars)) {
        if (const std::string users = PolarUsersText(FModel, shownNumber); !users.empty())
            question += QLatin1Char('\n') + QString::fromStdString(users);
    }
    if (!Modal().AskYesNo(this, question))
        return;
    std::int32_t n = 0;
    try {
        n = StrToInt(shown);
    } catch (const EConvertError& e) {
        Report(e);
        return;
    }
    if (n < 1)
        return;  // no polar has that number
    if (FModel.PolarCount > 1)
        ComboBox1->removeItem(ComboBox1->count() - 1);
    DelProfil(n - 1);
    if (n > FModel.PolarCount)
        ComboBox1->setEditText(IntToStr(FModel.PolarCount));
    NotifyChanged(TChange::Of(TChangePart::Polars));
}

void TForm3::NotifyChanged(const TChange& change)
{
    if (Document)
        Document->NotifyChanged(change);
}

void TForm3::SpeedButton3Click()
{
    std::int32_t n = 0;
    try {
        n = StrToInt(ComboBox1->currentText());
    } catch (const EConvertError& e) {
        Report(e);
        return;
    }
    // A stored number can outlive its polar; the polar editor gets only polars that exist.
    if (n < 1 || n > UsedSlots(FModel.PolarCount, MaxPolars)) {
        Modal().ShowError(this, QStringLiteral("There is no polar no. %1.").arg(n));
        return;
    }
    if (EditPolar)
        EditPolar(n - 1);
}

void TForm3::SpeedButton4Click()
{
    if (Form12)
        Modal().ShowModal(*Form12);
    if (FilledCount < WorkCount)
        FilledCount = WorkCount;
}

// ---------------------------------------------------------------- preview

void TForm3::FormPaint()
{
    Client->update(QRect(PreviewLeft, PreviewTop, PreviewRight - PreviewLeft, PreviewBottom - PreviewTop));
}

void TForm3::DrawPreview(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(QRect(PreviewLeft, PreviewTop, PreviewRight - PreviewLeft, PreviewBottom - PreviewTop));
    TPreviewCanvas canvas{painter};
    // The button face of the dialog: its own background.
    const QColor face = palette().color(QPalette::Window);
    if (RadioButton1->isChecked()) {
        canvas.Rectangle(PreviewLeft, PreviewTop, PreviewRight, PreviewBottom, face, face);
        return;
    }
    // A sunken border: white inside at the bottom right, grey outside at the top left.
    canvas.Rectangle(196, 134, 425, 316, Qt::white, face);
    canvas.FrameRect(195, 133, 424, 315, QColor(128, 128, 128));

    double span = 0;
    try {
        span = StrToFloat(Edit12->text());
    } catch (const EConvertError&) {
        const Wing* w = EditedWing();
        span = w ? w->Span : 0;
    }
    // Every figure is relative to the span: without one there is nothing to scale.
    if (!(span > 0) || !std::isfinite(span))
        return;

    const std::int32_t n = UsedSlots(WorkCount, MaxWingElements);
    // 216 b pixels stand for the span; no strip is drawn taller than 170 pixels.
    double b = 1;
    for (std::int32_t i = 0; i < n; ++i) {
        const double chord = WorkElements[i].Chord;
        if (span * 170 < chord * 216 * b)
            b = span / chord * 170 / 216;
    }
    const QColor black = Qt::black;
    for (std::int32_t i = 0; i < n; ++i) {
        const WingElement& e = WorkElements[i];
        const double next = i + 1 < n ? WorkElements[i + 1].RelativeStart : 1.0;
        const double c = e.Chord / span;
        // The quarter-chord line lies on y = 182: a quarter of the chord above, three quarters below.
        canvas.FrameRect(310 + Trunc(216 * b * (e.RelativeStart - 0.5)), 182 - Trunc(54 * b * c),
                         311 + Trunc(216 * b * (next - 0.5)), 183 + Trunc(162 * b * c), black);
    }
    for (std::int32_t i = 0; i < n; ++i) {
        const WingElement& e = WorkElements[i];
        if (e.Chord < 0)
            continue;  // a strip without an outline has no hinge either
        const double next = i + 1 < n ? WorkElements[i + 1].RelativeStart : 1.0;
        const double c = e.Chord / span;
        canvas.HorizontalLine(310 + Trunc(216 * b * (e.RelativeStart - 0.5)), 310 + Trunc(216 * b * (next - 0.5)),
                              182 + Trunc(162 * b * c - 216 * b * e.FlapChord / span), black);
    }
}
