#include "readme_editor.h"

#include "cp1252.h"
#include "modal_seam.h"
#include "readlib.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace {

// Distances of the memo from the window's edges, as designed at 591 x 471.
constexpr int MemoLeft = 7;
constexpr int MemoTop = 8;
constexpr int MemoRightGap = 15;
constexpr int MemoBottomGap = 78;
constexpr int ButtonBottomGap = 38;

// More characters than this are counted, not listed.
constexpr std::size_t MaxListed = 12;

QString FromFileText(const std::string& bytes) { return QString::fromStdString(Cp1252ToUtf8(bytes)); }

// The memo's lines as the user sees them. The raw text keeps a non-breaking
// space as it is, where the plain text would turn it into a blank; both a
// paragraph and a line break (Shift+Enter) end a line.
QStringList MemoLines(QString text)
{
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    // An empty memo has no lines: the file then gets no INFO section.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

bool InCodePage(char32_t cp) { return Cp1252FromCodePoint(cp) != '?' || cp == U'?'; }

// Code points the file's code page lacks, each once, in the order they appear.
std::vector<char32_t> LackingCharacters(const QStringList& lines)
{
    std::vector<char32_t> lacking;
    for (const QString& line : lines)
        for (const char32_t cp : line.toUcs4())
            if (!InCodePage(cp) && std::find(lacking.begin(), lacking.end(), cp) == lacking.end())
                lacking.push_back(cp);
    return lacking;
}

// Each character with its code, which also shows the invisible ones.
QString CharacterList(const std::vector<char32_t>& characters)
{
    QStringList shown;
    for (std::size_t i = 0; i < characters.size() && i < MaxListed; ++i) {
        const char32_t cp = characters[i];
        const QString code = QString::number(static_cast<uint>(cp), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        shown << QStringLiteral("%1 (U+%2)").arg(QString::fromUcs4(&cp, 1), code);
    }
    QString list = shown.join(QStringLiteral(", "));
    if (characters.size() > MaxListed)
        list += QStringLiteral(" and %1 more").arg(characters.size() - MaxListed);
    return list;
}

std::string ToFileText(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const char32_t cp : text.toUcs4())
        bytes += Cp1252FromCodePoint(cp);
    return bytes;
}

// The reader ends the text block at the first InfoBlockEnd in any line, in
// any ASCII case, wherever it stands in the line.
std::size_t FindBlockEnd(const std::string& line, std::size_t from = 0)
{
    return FindTerminator(line, InfoBlockEnd, from);
}

// A blank after "END" keeps the word readable and the block whole.
std::string BreakBlockEnds(std::string line)
{
    for (std::size_t p = FindBlockEnd(line); p != std::string::npos;
         p = FindBlockEnd(line, p + InfoBlockEnd.size() + 1))
        line.insert(p + 3, 1, ' ');
    return line;
}

QString NumberList(const std::vector<int>& numbers)
{
    QStringList items;
    for (const int n : numbers)
        items << QString::number(n);
    if (items.size() == 1)
        return items.first();
    const QString last = items.takeLast();
    return items.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString BlockEndQuestion(const InfoLines& lines)
{
    std::vector<int> numbers;
    QString example;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t p = FindBlockEnd(lines[i]);
        if (p == std::string::npos)
            continue;
        numbers.push_back(static_cast<int>(i) + 1);
        if (example.isEmpty())
            example = FromFileText(lines[i].substr(p, InfoBlockEnd.size()));
    }
    if (numbers.empty())
        return {};
    const QString where = numbers.size() == 1 ? QStringLiteral("Line %1 holds").arg(numbers.front())
                                              : QStringLiteral("Lines %1 hold").arg(NumberList(numbers));
    return QStringLiteral("%1 \"%2\", which ends the text when the parameter file is read again: what follows it "
                          "would be read as parameters.\nStore the text with a blank after \"%3\" (\"%3 %4\")?")
        .arg(where, example, example.left(3), example.mid(3));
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
    if (OpensAfresh(*event))
        FormActivate();
}

void TForm13::FormActivate()
{
    QStringList lines;
    for (const std::string& line : FModel.Info)
        lines << FromFileText(line);
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    FShownText = Memo1->document()->toRawText();
}

void TForm13::OkBtnClick()
{
    const QString text = Memo1->document()->toRawText();
    // Unedited, the lines stay as read: the memo cannot show every one of
    // them apart (a lone empty line and no line at all look the same).
    if (text == FShownText) {
        accept();
        return;
    }
    const QStringList lines = MemoLines(text);
    if (const auto lacking = LackingCharacters(lines); !lacking.empty()) {
        const QString question = QStringLiteral("A parameter file cannot hold these characters of the text: %1.\n"
                                                "Store the text with each of them replaced by \"?\"?")
                                     .arg(CharacterList(lacking));
        if (!Modal().AskYesNo(this, question))
            return;
    }
    InfoLines info;
    for (const QString& line : lines)
        info.push_back(ToFileText(line));
    if (const QString question = BlockEndQuestion(info); !question.isEmpty()) {
        if (!Modal().AskYesNo(this, question))
            return;
        for (std::string& line : info)
            line = BreakBlockEnds(std::move(line));
    }
    FModel.Info = std::move(info);
    if (Document)
        Document->NotifyChanged(TChange::Of(TChangePart::Info));
    accept();
}
