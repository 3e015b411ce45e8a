#include "readme_editor.h"

#include "cp1252.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

namespace {

// Distances of the memo from the window's edges, as designed at 591 x 471.
constexpr int MemoLeft = 7;
constexpr int MemoTop = 8;
constexpr int MemoRightGap = 15;
constexpr int MemoBottomGap = 78;
constexpr int ButtonBottomGap = 38;

QString FromFileText(const std::string& bytes) { return QString::fromStdString(Cp1252ToUtf8(bytes)); }

std::string ToFileText(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const char32_t cp : text.toUcs4())
        bytes += Cp1252FromCodePoint(cp);
    return bytes;
}

}  // namespace

TForm13::TForm13(QWidget* parent, TModelData& model) : QDialog(parent), FModel(model)
{
    setObjectName(QStringLiteral("Form13"));
    setWindowTitle(QStringLiteral("ReadMe Editor"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(13);
    Memo1->setFont(font);
    // Both scroll bars: long lines stay whole, as the file keeps them.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    OkBtn->setDefault(false);
    OkBtn->setAutoDefault(false);
    CancelBtn->setAutoDefault(false);
    connect(OkBtn, &QPushButton::clicked, this, &TForm13::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    resize(591, 471);
    move(356, 229);
}

void TForm13::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int w = event->size().width();
    const int h = event->size().height();
    Memo1->setGeometry(MemoLeft, MemoTop, std::max(0, w - MemoLeft - MemoRightGap),
                       std::max(0, h - MemoTop - MemoBottomGap));
    OkBtn->setGeometry(MemoLeft, h - ButtonBottomGap, 75, 25);
    CancelBtn->setGeometry(MemoLeft + 88, h - ButtonBottomGap, 75, 25);
}

void TForm13::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TForm13::FormActivate()
{
    QStringList lines;
    for (const std::string& line : FModel.Info)
        lines << FromFileText(line);
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

void TForm13::OkBtnClick()
{
    FModel.Info.clear();
    const QString text = Memo1->toPlainText();
    // An empty memo has no lines: the file then gets no INFO section.
    if (!text.isEmpty())
        for (const QString& line : text.split(QLatin1Char('\n')))
            FModel.Info.push_back(ToFileText(line));
    accept();
}
