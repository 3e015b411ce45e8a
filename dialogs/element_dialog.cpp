#include "element_dialog.h"

#include "modal_seam.h"

#include <QAction>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// The forms' own font, 11 pixels high, as the main window's.
QFont FormFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    return font;
}

// Rows as close as the propulsion dialog's 433 x 449 pixels need them.
constexpr int EditHeight = 18;
constexpr int RowSpacing = 3;

}  // namespace

namespace dialog_rows {

int NextRow(const QGridLayout* grid) { return grid->count() == 0 ? 0 : grid->rowCount(); }

QGridLayout* NewRowGrid()
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(RowSpacing);
    grid->setHorizontalSpacing(4);
    // Labels take the room that is left; edits and units keep their size.
    grid->setColumnStretch(0, 1);
    return grid;
}

QGroupBox* NewGroup(QWidget* owner, const QString& caption, QLayout* rows)
{
    auto* group = new QGroupBox(caption, owner);
    rows->setContentsMargins(GroupMargins);
    group->setLayout(rows);
    return group;
}

QLayout* Columns(std::initializer_list<QLayout*> columns)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    for (QLayout* column : columns) {
        auto* top = new QVBoxLayout;
        top->addLayout(column);
        top->addStretch(1);
        row->addLayout(top);
    }
    return row;
}

QLineEdit* AddEditRow(QWidget* owner, QGridLayout* grid, const QString& label, const QString& unit, int editWidth)
{
    const int row = NextRow(grid);
    auto* edit = new QLineEdit(QStringLiteral("0"), owner);
    edit->setFixedSize(std::max(editWidth, NumberEditWidth(edit)), EditHeight);
    auto* caption = new QLabel(label, owner);
    caption->setBuddy(edit);
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1);
    if (!unit.isEmpty())
        grid->addWidget(new QLabel(unit, owner), row, 2);
    return edit;
}

std::vector<QLineEdit*> AddVectorGroup(QWidget* owner, QGridLayout* grid, const QString& caption,
                                       const TCoordinateLabels& labels, const QString& unit, int editWidth)
{
    auto* rows = NewRowGrid();
    auto* group = NewGroup(owner, caption, rows);
    std::vector<QLineEdit*> edits;
    for (const char* label : {labels.X, labels.Y, labels.Z})
        edits.push_back(AddEditRow(group, rows, QString::fromUtf8(label), unit, editWidth));
    grid->addWidget(group, NextRow(grid), 0, 1, 3);
    return edits;
}

namespace {

int WidestNumber(const QFontMetrics& metrics)
{
    int widest = 0;
    for (const QString& text : WidestNumberTexts())
        widest = std::max(widest, metrics.horizontalAdvance(text));
    return widest;
}

}  // namespace

int NumberEditWidth(const QLineEdit* edit)
{
    // As QLineEdit sizes itself for a text: its margins inside the frame,
    // then the style's frame around them.
    constexpr int horizontalMargin = 2;
    const QMargins text = edit->textMargins();
    const QMargins contents = edit->contentsMargins();
    const int inner = WidestNumber(edit->fontMetrics()) + 2 * horizontalMargin + text.left() + text.right() +
                      contents.left() + contents.right();
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, EditHeight), edit).width();
}

int NumberColumnWidth(QWidget* grid)
{
    // A cell is edited in a line edit of the grid's font that fills it, and
    // the grid line takes a pixel of it.
    const QLineEdit editor(grid);
    return NumberEditWidth(&editor) + 1;
}

double ReadFloat(const QLineEdit* edit) { return StrToFloat(edit->text()); }

std::int32_t ReadInteger(const QLineEdit* edit) { return StrToInt(edit->text()); }

void Show(QLineEdit* edit, double value) { edit->setText(FloatToStr(value)); }

void Show(QLineEdit* edit, std::int32_t value) { edit->setText(IntToStr(value)); }

}  // namespace dialog_rows

TDialogForm::TDialogForm(QWidget* parent, const QString& name, const QString& caption, bool editMenu)
    : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(caption);
    // A single border and the system menu only: no minimise, maximise or help.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(FormFont());
    if (editMenu) {
        MainMenu1 = new QMenuBar(this);
        QMenu* edit = MainMenu1->addMenu(QStringLiteral("Edit"));
        Copy1 = edit->addAction(QStringLiteral("Copy"), this, [this] { Run(&TDialogForm::Copy1Click); });
        Paste1 = edit->addAction(QStringLiteral("Paste"), this, [this] { Run(&TDialogForm::Paste1Click); });
        Copy1->setObjectName(QStringLiteral("Copy1"));
        Paste1->setObjectName(QStringLiteral("Paste1"));
        Paste1->setEnabled(false);
    }
}

void TDialogForm::FinishLayout(QLayout* content, QSize clientSize, QPushButton* leading)
{
    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    for (QPushButton* b : {OkBtn, CancelBtn})
        b->setFixedSize(75, 25);
    // Enter anywhere is Ok; Escape and the window's close button are Cancel.
    OkBtn->setDefault(true);
    // The modal result is Ok before the handler runs: a failed Ok still closes.
    connect(OkBtn, &QPushButton::clicked, this, [this] {
        setResult(Accepted);
        Run(&TDialogForm::OkBtnClick);
        // A failed Ok may have stored the fields before the bad one.
        if (Document)
            Document->NotifyChanged(OkChange());
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    if (leading)
        buttons->addWidget(leading);
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    form->setSpacing(4);
    if (MainMenu1)
        form->setMenuBar(MainMenu1);
    form->addLayout(content);
    form->addStretch(1);
    form->addLayout(buttons);

    const QList<QLineEdit*> edits = findChildren<QLineEdit*>();
    FirstEdit = edits.isEmpty() ? nullptr : edits.first();

    if (clientSize.isEmpty()) {
        setFixedSize(sizeHint());
    } else {
        // The designed size, or more where the font's labels and numbers need it.
        const int menu = MainMenu1 ? MainMenu1->sizeHint().height() : 0;
        setFixedSize(QSize(clientSize.width(), clientSize.height() + menu).expandedTo(minimumSizeHint()));
    }
}

void TDialogForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!OpensAfresh(*event))
        return;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    FormActivate();
    if (FirstEdit) {
        FirstEdit->setFocus(Qt::OtherFocusReason);
        FirstEdit->selectAll();
    }
}

void TDialogForm::Run(void (TDialogForm::*handler)())
{
    try {
        (this->*handler)();
    } catch (const std::exception& error) {
        ShowErrorMessage(this, error.what());
    }
}
