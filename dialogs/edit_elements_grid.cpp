#include "edit_elements_grid.h"

#include "element_dialog.h"
#include "modal_seam.h"
#include "number_format.h"
#include "wing_dialog.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>

namespace {

constexpr int DataRows = 6;
constexpr int RowHeight = 22;

const QString RowTitles[DataRows] = {
    QStringLiteral("Relative startpos. [-]"), QStringLiteral("Chord length [m]"),
    QStringLiteral("Angle of attack [\u00B0]"), QStringLiteral("Flap chord length [m]"),
    QStringLiteral("Maximal deflection [\u00B0]"), QStringLiteral("Channel [-]"),
};

QString ColumnTitle(int col) { return QStringLiteral("%1. Element").arg(col); }

// The in-place editor reports every keystroke, not only the finished text,
// so that strips come and go and the preview follows while the user types.
class TCellEditor final : public QStyledItemDelegate {
public:
    explicit TCellEditor(TForm12& grid) : QStyledItemDelegate(grid.StringGrid1), FGrid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        const QPersistentModelIndex cell(index);
        connect(editor, &QLineEdit::textEdited, editor, [this, cell](const QString& text) {
            if (!cell.isValid())
                return;
            const int col = FGrid.StringGrid1->horizontalHeader()->visualIndex(cell.column()) + 1;
            FGrid.EditCell(col, cell.row() + 1, text);
        });
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // Also runs when the handler changes the cell being edited (the
        // first start going back to 0); the same text must not move the cursor.
        auto* line = static_cast<QLineEdit*>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        if (line->text() != text)
            line->setText(text);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
    }

private:
    TForm12& FGrid;
};

}  // namespace

TForm12::TForm12(TForm3& wingDialog, QWidget* parent) : QDialog(parent), FWing(wingDialog)
{
    setObjectName(QStringLiteral("Form12"));
    setWindowTitle(QStringLiteral("Edit Elements"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    StringGrid1 = new QTableWidget(DataRows, 1, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    QHeaderView* titles = StringGrid1->horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setDefaultSectionSize(std::max(64, dialog_rows::NumberColumnWidth(StringGrid1)));
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setFixedHeight(RowHeight);
    titles->setHighlightSections(false);
    QHeaderView* rowTitles = StringGrid1->verticalHeader();
    rowTitles->setDefaultSectionSize(RowHeight);
    rowTitles->setSectionResizeMode(QHeaderView::Fixed);
    // 110 pixels, or wider where the font would cut the titles off.
    int titleWidth = 110;
    for (const QString& title : RowTitles)
        titleWidth = std::max(titleWidth, rowTitles->fontMetrics().horizontalAdvance(title) + 10);
    rowTitles->setFixedWidth(titleWidth);
    rowTitles->setHighlightSections(false);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setShowGrid(true);
    StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                 QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    StringGrid1->setItemDelegate(new TCellEditor(*this));

    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    OkBtn->setAutoDefault(false);
    CancelBtn->setAutoDefault(false);
    connect(OkBtn, &QPushButton::clicked, this, [this] {
        try {
            OkBtnClick();
        } catch (const EConvertError& e) {
            ShowErrorMessage(this, e.what());
        }
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    resize(520, 241);
    move(351, 385);
    FormCreate();
}

void TForm12::FormCreate()
{
    for (int r = 0; r < DataRows; ++r)
        StringGrid1->setVerticalHeaderItem(r, new QTableWidgetItem(RowTitles[r]));
}

void TForm12::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The grid follows the window's width; the buttons keep their place.
    StringGrid1->setGeometry(8, 8, std::max(0, event->size().width() - 15), 181);
    OkBtn->setGeometry(350, 200, 75, 25);
    CancelBtn->setGeometry(438, 200, 75, 25);
}

void TForm12::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (OpensAfresh(*event))
        FormShow();
}

void TForm12::done(int result)
{
    // Only a showing has strips to give back.
    if (FShowing)
        FormClose(result);
    FShowing = false;
    QDialog::done(result);
}

// ---------------------------------------------------------------- cells

int TForm12::ColCount() const { return StringGrid1->columnCount() + 1; }

int TForm12::Logical(int col) const { return StringGrid1->horizontalHeader()->logicalIndex(col - 1); }

QTableWidgetItem* TForm12::Title(int col) const
{
    if (col < 1 || col >= ColCount())
        return nullptr;
    return StringGrid1->horizontalHeaderItem(Logical(col));
}

QString TForm12::Cells(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row > DataRows)
        return QString();
    if (col == 0)
        return row == 0 ? QString() : StringGrid1->verticalHeaderItem(row - 1)->text();
    if (row == 0)
        return Title(col)->text();
    return StringGrid1->item(row - 1, Logical(col))->text();
}

void TForm12::SetCells(int col, int row, const QString& text)
{
    if (col < 1 || col >= ColCount() || row < 0 || row > DataRows)
        return;
    if (row == 0)
        Title(col)->setText(text);
    else
        StringGrid1->item(row - 1, Logical(col))->setText(text);
}

void TForm12::EditCell(int col, int row, const QString& text)
{
    SetCells(col, row, text);
    StringGrid1SetEditText(col, row, text);
}

void TForm12::AppendColumn()
{
    const int c = StringGrid1->columnCount();
    StringGrid1->insertColumn(c);
    StringGrid1->setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
    for (int r = 0; r < DataRows; ++r)
        StringGrid1->setItem(r, c, new QTableWidgetItem(QString()));
}

// ---------------------------------------------------------------- handlers

void TForm12::FormShow()
{
    FShowing = true;
    SavedCount = FWing.WorkCount;
    const int count = UsedSlots(FWing.WorkCount, MaxWingElements);
    std::copy_n(FWing.WorkElements, count, SavedElements);
    // Starting from no columns also puts columns dragged last time back in order.
    StringGrid1->setColumnCount(0);
    for (int k = 0; k <= count; ++k)
        AppendColumn();
    for (int k = 1; k <= count; ++k) {
        const WingElement& e = FWing.WorkElements[k - 1];
        SetCells(k, 0, ColumnTitle(k));
        SetCells(k, 1, FloatToStr(e.RelativeStart));
        SetCells(k, 2, FloatToStr(e.Chord));
        SetCells(k, 3, FloatToStr(e.AngleOfAttack));
        SetCells(k, 4, FloatToStr(e.FlapChord));
        SetCells(k, 5, FloatToStr(e.MaxDeflection));
        SetCells(k, 6, IntToStr(e.Channel));
    }
}

void TForm12::StringGrid1SetEditText(int ACol, int ARow, const QString& Value)
{
    if (ACol < 1 || ARow < 1)
        return;
    // The first strip always starts at 0.
    if (ACol == 1 && ARow == 1 && Value != QStringLiteral("0"))
        SetCells(1, 1, QStringLiteral("0"));

    if (ACol == ColCount() - 1 && !Value.isEmpty()) {
        if (FWing.WorkCount >= MaxWingElements) {
            Modal().ShowError(this, QStringLiteral("A wing has at most %1 elements.").arg(MaxWingElements));
            SetCells(ACol, ARow, QString());
        } else {
            SetCells(ACol, 0, ColumnTitle(ACol));
            AppendColumn();
            ++FWing.WorkCount;
            // The wing dialog makes the new strip by splitting its last one.
            FWing.Edit15->setText(IntToStr(FWing.WorkCount));
        }
    }

    if (ACol == ColCount() - 2 && ColCount() > 2) {
        bool empty = true;
        for (int r = 1; r <= DataRows; ++r)
            empty = empty && Cells(ACol, r).isEmpty();
        if (empty) {
            // The emptied column becomes the spare one.
            StringGrid1->removeColumn(Logical(ColCount() - 1));
            SetCells(ColCount() - 1, 0, QString());
            --FWing.WorkCount;
            FWing.Edit15->setText(IntToStr(FWing.WorkCount));
        }
    }

    // The preview follows what can be read so far.
    const int count = UsedSlots(FWing.WorkCount, MaxWingElements);
    try {
        for (int i = 0; i < count; ++i) {
            WingElement& e = FWing.WorkElements[i];
            e.RelativeStart = StrToFloat(Cells(i + 1, 1));
            e.Chord = StrToFloat(Cells(i + 1, 2));
            e.FlapChord = StrToFloat(Cells(i + 1, 4));
        }
    } catch (const EConvertError&) {
        return;
    }
    FWing.FormPaint();
}

void TForm12::OkBtnClick()
{
    const int count = UsedSlots(FWing.WorkCount, MaxWingElements);
    for (int i = 0; i < count; ++i) {
        WingElement& e = FWing.WorkElements[i];
        e.RelativeStart = StrToFloat(Cells(i + 1, 1));
        e.Chord = StrToFloat(Cells(i + 1, 2));
        e.AngleOfAttack = StrToFloat(Cells(i + 1, 3));
        e.FlapChord = StrToFloat(Cells(i + 1, 4));
        e.MaxDeflection = StrToFloat(Cells(i + 1, 5));
        e.Channel = static_cast<std::uint8_t>(StrToInt(Cells(i + 1, 6)) & 0xFF);
    }
}

void TForm12::FormClose(int modalResult)
{
    if (modalResult != QDialog::Rejected)
        return;
    FWing.WorkCount = SavedCount;
    std::copy_n(SavedElements, UsedSlots(SavedCount, MaxWingElements), FWing.WorkElements);
    FWing.FormPaint();
    FWing.Edit15->setText(IntToStr(FWing.WorkCount));
}
