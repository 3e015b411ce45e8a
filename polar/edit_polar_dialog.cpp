#include "edit_polar_dialog.h"

#include "element_dialog.h"
#include "modal_seam.h"
#include "number_format.h"
#include "polar_import.h"
#include "polar_plot.h"
#include "responsive_work.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

constexpr int GridColumns = 5;  // the fixed column and alpha, ca, cw, cm

// The grid's cell editor hands every keystroke to the grid at once, so that
// the spare row and the plot follow the typing, not only a finished edit.
class TLiveDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setFrame(false);
            connect(line, &QLineEdit::textEdited, this,
                    [this, line] { const_cast<TLiveDelegate*>(this)->commitData(line); });
        }
        return editor;
    }
};

// Column c of a polar (1 alpha, 2 ca, 3 cw, 4 cm).
double* ColumnOf(Polar& p, int column)
{
    switch (column) {
    case 1: return p.Alpha;
    case 2: return p.Ca;
    case 3: return p.Cw;
    default: return p.Cm;
    }
}

QString TooManyRows(int filled)
{
    return QStringLiteral("A polar holds at most %1 rows, but the table has %2 filled rows. "
                          "Delete rows until at most %1 are left.")
        .arg(MaxPolarPoints)
        .arg(filled);
}

}  // namespace

TForm8::TForm8(QWidget* parent, TModelData& model) : QDialog(parent), FModel(model)
{
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(QStringLiteral("Edit Polar"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    MainMenu1 = new QMenuBar(this);
    QMenu* edit = MainMenu1->addMenu(QStringLiteral("Edit"));
    Copy1 = edit->addAction(QStringLiteral("Copy"), this, &TForm8::Copy1Click);
    Paste1 = edit->addAction(QStringLiteral("Paste"), this, &TForm8::Paste1Click);
    Paste1->setEnabled(false);
    edit->addSeparator();
    Importpolar1 = edit->addAction(QStringLiteral("Import polar\u2026"), this, &TForm8::Importpolar1Click);
    const int top = MainMenu1->sizeHint().height();
    MainMenu1->setGeometry(0, 0, 460, top);

    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setGeometry(8, top + 8, 444, 304);
    StringGrid1->setColumnCount(GridColumns - 1);
    StringGrid1->verticalHeader()->setFixedWidth(20);
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->verticalHeader()->setDefaultSectionSize(20);
    StringGrid1->verticalHeader()->setSectionsMovable(true);
    StringGrid1->horizontalHeader()->setFixedHeight(20);
    StringGrid1->horizontalHeader()->setDefaultSectionSize(std::max(100, dialog_rows::NumberColumnWidth(StringGrid1)));
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGrid1->setTabKeyNavigation(true);
    StringGrid1->setItemDelegate(new TLiveDelegate(StringGrid1));
    connect(StringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        StringGrid1SetEditText(item->column() + 1, item->row() + 1, item->text());
    });
    connect(StringGrid1->verticalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int oldVisual, int newVisual) { MoveRow(oldVisual, newVisual); });

    const auto stallRow = [this, top](int y, const char* caption) {
        auto* label = new QLabel(QString::fromLatin1(caption), this);
        label->setGeometry(8, top + y + 3, 290, 16);
        auto* field = new QLineEdit(QStringLiteral("0"), this);
        field->setGeometry(300, top + y, std::max(80, dialog_rows::NumberEditWidth(field)), 21);
        field->setFrame(false);
        auto* unit = new QLabel(QStringLiteral("[\u00B0]"), this);
        unit->setGeometry(field->geometry().right() + 6, top + y + 3, 30, 16);
        return field;
    };
    Edit1 = stallRow(324, "Angle of attack at the lower flow separation:");
    Edit2 = stallRow(352, "Angle of attack at the upper flow separation:");
    Edit3 = stallRow(380, "Flow separation hysteresis:");

    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    OkBtn->setGeometry(8, top + 416, 75, 25);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setGeometry(96, top + 416, 75, 25);
    Button1 = new QPushButton(QStringLiteral("Draw polar"), this);
    Button1->setGeometry(352, top + 416, 100, 25);
    for (QPushButton* b : {OkBtn, CancelBtn, Button1})
        b->setAutoDefault(false);
    connect(OkBtn, &QPushButton::clicked, this, &TForm8::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button1, &QPushButton::clicked, this, &TForm8::Button1Click);

    setFixedSize(460, top + 452);
    FormCreate();
}

void TForm8::FormCreate()
{
    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("alpha"), QStringLiteral("ca"), QStringLiteral("cw"), QStringLiteral("cm")});
    SetRowCount(2);
}

void TForm8::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (OpensAfresh(*event))
        FormShow();
}

void TForm8::FormShow()
{
    setWindowTitle(QStringLiteral("Polare No. ") + QString::number(static_cast<long long>(PolarIndex) + 1));
    ShowProfil();
}

void TForm8::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TForm8::FormClose()
{
    if (Form9 && Form9->isVisible())
        Form9->close();
}

// ---------------------------------------------------------------- the grid

int TForm8::RowCount() const { return StringGrid1->rowCount() + 1; }

void TForm8::SetRowCount(int rows)
{
    const QSignalBlocker quiet(StringGrid1);
    const int old = StringGrid1->rowCount();
    StringGrid1->setRowCount(std::max(rows - 1, 1));
    // The fixed column is blank, as the header row's corner is.
    for (int r = old; r < StringGrid1->rowCount(); ++r)
        StringGrid1->setVerticalHeaderItem(r, new QTableWidgetItem(QString()));
}

QString TForm8::Cells(int column, int row) const
{
    if (column < 1 || row < 1)
        return {};
    const QTableWidgetItem* item = StringGrid1->item(row - 1, column - 1);
    return item ? item->text() : QString();
}

void TForm8::SetCells(int column, int row, const QString& text)
{
    if (column < 1 || row < 1 || row >= RowCount())
        return;
    const QSignalBlocker quiet(StringGrid1);
    if (QTableWidgetItem* item = StringGrid1->item(row - 1, column - 1))
        item->setText(text);
    else if (!text.isEmpty())
        StringGrid1->setItem(row - 1, column - 1, new QTableWidgetItem(text));
}

bool TForm8::RowIsEmpty(int row) const
{
    for (int c = 0; c < GridColumns; ++c)
        if (!Cells(c, row).isEmpty())
            return false;
    return true;
}

int TForm8::FilledRowCount() const
{
    int filled = 0;
    for (int r = 1; r < RowCount(); ++r)
        if (!RowIsEmpty(r))
            ++filled;
    return filled;
}

void TForm8::CheckFilledRows() const
{
    const int filled = FilledRowCount();
    if (filled > MaxPolarPoints)
        throw std::runtime_error(TooManyRows(filled).toStdString());
}

int TForm8::ReadGrid(Polar& p) const
{
    int k = 0;
    for (int r = 1; r < RowCount(); ++r) {
        if (RowIsEmpty(r))
            continue;
        for (int c = 1; c < GridColumns; ++c)
            ColumnOf(p, c)[k] = StrToFloat(Cells(c, r));
        ++k;
    }
    return k;
}

void TForm8::ReadPolar(Polar& p) const
{
    p.RowCount = ReadGrid(p);
    p.LowerStall = StrToFloat(Edit1->text());
    p.UpperStall = StrToFloat(Edit2->text());
    p.Hysteresis = StrToFloat(Edit3->text());
}

void TForm8::ShowPolar(const Polar& p, bool withHysteresis)
{
    const int n = UsedSlots(p.RowCount, MaxPolarPoints);
    SetRowCount(n + 2);
    for (int i = 0; i < n; ++i) {
        SetCells(1, i + 1, FloatToStr(p.Alpha[i]));
        SetCells(2, i + 1, FloatToStr(p.Ca[i]));
        SetCells(3, i + 1, FloatToStr(p.Cw[i]));
        SetCells(4, i + 1, FloatToStr(p.Cm[i]));
    }
    for (int c = 0; c < GridColumns; ++c)
        SetCells(c, n + 1, QString());
    Edit1->setText(FloatToStr(p.LowerStall));
    Edit2->setText(FloatToStr(p.UpperStall));
    if (withHysteresis)
        Edit3->setText(FloatToStr(p.Hysteresis));
}

void TForm8::MoveRow(int from, int to)
{
    // The header only moved the row on screen; move its cells instead, so
    // that reading the grid in row order sees the order the user made.
    QHeaderView* header = StringGrid1->verticalHeader();
    {
        const QSignalBlocker quietHeader(header);
        header->moveSection(to, from);
    }
    const QSignalBlocker quiet(StringGrid1);
    QList<QTableWidgetItem*> items;
    for (int c = 0; c < StringGrid1->columnCount(); ++c)
        items << StringGrid1->takeItem(from, c);
    StringGrid1->removeRow(from);
    StringGrid1->insertRow(to);
    StringGrid1->setVerticalHeaderItem(to, new QTableWidgetItem(QString()));
    for (int c = 0; c < items.size(); ++c)
        if (items[c])
            StringGrid1->setItem(to, c, items[c]);
    if (!RowIsEmpty(RowCount() - 1))
        SetRowCount(RowCount() + 1);
    RefreshPlot();
}

// ---------------------------------------------------------------- handlers

Polar* TForm8::EditedPolar()
{
    return PolarIndex >= 0 && PolarIndex < MaxPolars ? &FModel.Polars[PolarIndex] : nullptr;
}

void TForm8::ShowProfil()
{
    // An index past the list's capacity shows an empty table, never the
    // previous polar's rows; Ok then stores nothing.
    const Polar* p = EditedPolar();
    ShowPolar(p ? *p : Polar{});
}

void TForm8::StringGrid1SetEditText(int, int row, const QString& value)
{
    int r = RowCount();
    if (row == r - 1 && !value.isEmpty())
        SetRowCount(++r);
    // The emptied row becomes the spare one; the row below it goes only when
    // it is empty too, so moving rows about can never drop a filled one.
    if (row == r - 2 && RowIsEmpty(row) && r > 2 && RowIsEmpty(r - 1))
        SetRowCount(r - 1);
    RefreshPlot();
}

void TForm8::RefreshPlot()
{
    if (!Form9 || !Form9->isVisible())
        return;
    try {
        UpdatePlot();
        Form9->FormPaint();
    } catch (const std::exception&) {
        // A cell being typed is often not a number yet.
    }
}

void TForm8::UpdatePlot()
{
    if (!Form9)
        return;
    CheckFilledRows();
    Polar read;
    TPlotData data;
    data.Count = ReadGrid(read);
    for (int k = 0; k < data.Count; ++k) {
        data.Angle[k] = read.Alpha[k] / 180 * std::numbers::pi;
        data.Ca[k] = read.Ca[k];
        data.Cw[k] = read.Cw[k];
        data.Cm[k] = read.Cm[k];
        if (data.Angle[k] < 0)
            data.SearchStart = k;
    }
    Form9->PlotData = data;
}

void TForm8::OkBtnClick()
{
    try {
        CheckFilledRows();
    } catch (const std::runtime_error& e) {
        ShowErrorMessage(this, e.what());
        return;
    }
    if (Polar* p = EditedPolar()) {
        try {
            ReadPolar(*p);
        } catch (const EConvertError& e) {
            ShowErrorMessage(this, e.what());
        }
        // Told also after a bad cell: the cells before it are stored.
        if (Document)
            Document->NotifyChanged(TChange::Of(TChangePart::Polars, PolarIndex));
    }
    accept();
}

void TForm8::Copy1Click()
{
    try {
        CheckFilledRows();
        ReadPolar(CopiedPolar);
        Paste1->setEnabled(true);
    } catch (const std::runtime_error& e) {
        ShowErrorMessage(this, e.what());
    }
}

void TForm8::Paste1Click()
{
    ShowPolar(CopiedPolar);
    RefreshPlot();
}

void TForm8::Button1Click()
{
    if (!Form9)
        return;
    try {
        UpdatePlot();
    } catch (const std::runtime_error& e) {
        ShowErrorMessage(this, e.what());
        return;
    }
    if (!Form9->isVisible()) {
        const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(), QSize(1 << 20, 1 << 20));
        // The plot's frame is not known before it is first shown: its client size stands in.
        const QSize plot = Form9->frameGeometry().size().expandedTo(Form9->size());
        Form9->move(PlotPlace(frameGeometry(), plot, available));
    }
    Form9->show();
    Form9->raise();
    Form9->FormPaint();
}

QPoint PlotPlace(const QRect& dialog, const QSize& plot, const QRect& available)
{
    constexpr int gap = 8;
    const QPoint right(dialog.right() + 1 + gap, dialog.top());
    const QPoint left(dialog.left() - gap - plot.width(), dialog.top());
    QPoint place = right;
    if (right.x() + plot.width() > available.right() + 1 && left.x() >= available.left())
        place = left;
    // Within the screen's available area, over the dialog where it must be.
    place.setX(std::clamp(place.x(), available.left(), std::max(available.left(), available.right() + 1 - plot.width())));
    place.setY(std::clamp(place.y(), available.top(), std::max(available.top(), available.bottom() + 1 - plot.height())));
    return place;
}

void TForm8::Importpolar1Click()
{
    const TFileDialogOptions options{QStringLiteral("Import polar"), QString(),
                                     QStringLiteral("Polar files (*.txt *.dat *.pol);;All files (*)"), QString()};
    const QString file = Modal().OpenFileName(this, options);
    if (file.isEmpty())
        return;
    try {
        // A large file takes a while to read: the windows paint meanwhile.
        TPolarImport imported;
        RunWhileWindowsPaint([&] { imported = ImportAirfoilPolar(file.toStdString(), ImportAspectRatio); });
        ShowPolar(imported.Result, false);
        RefreshPlot();
        QStringList notes;
        for (const std::string& note : imported.Notes)
            notes << QString::fromStdString(note);
        if (!notes.isEmpty())
            Modal().ShowError(this, QStringLiteral("Imported from %1 with these remarks:\n").arg(file) + notes.join('\n'));
    } catch (const EPolarImportError& e) {
        ShowErrorMessage(this, e.what());
    }
}
