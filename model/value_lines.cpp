/*
 * Keeps, for the values of one parameter file, the line each was read from, and answers by field
 * name. Note and LineOf split a name with Classify, so a line stored by number through NoteStrip
 * or NoteRow is found again under its spelled-out name. Names that fit neither pattern go to a
 * short list per element. The two Record overloads supply the storage: the writing one grows it,
 * the const one leaves it alone. A line of 0 means that nothing was noted, which is also what
 * slots made only by growth hold.
 */
#include "value_lines.h"

#include <algorithm>

namespace {

// The values of a strip and the columns of a polar row, in the order the
// lines keep them.
constexpr std::array<std::string_view, 6> StripFieldNames{"RelativeStart", "Chord",         "AngleOfAttack",
                                                          "FlapChord",     "MaxDeflection", "Channel"};
// A position in this table is the index into a row of TRecordLines::Rows, whose width is the
// separate constant RowColumnCount; StripFieldNames and StripFieldCount pair up the same way.
// Change table and width together, or the column index runs past the array.
constexpr std::array<std::string_view, 4> RowColumns{"Alpha", "Ca", "Cw", "Cm"};

template <std::size_t N>
int IndexIn(const std::array<std::string_view, N>& names, std::string_view name)
{
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// The number at the start of text as RowField and StripField write it (no
// sign, no leading zero), taken off text; 0 when there is none or it lies
// above the largest number kept.
int TakeNumber(std::string_view& text)
{
    std::size_t digits = 0;
    int n = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        n = n * 10 + (text[digits] - '0');
        // Checked after each digit, so n is at most 65535 before the next step and n * 10 + 9 fits
        // an int however long the digits run. Returning here leaves text uncut.
        if (n > TValueLines::MaxNumber || (digits == 0 && n == 0))
            return 0;
        ++digits;
    }
    text.remove_prefix(digits);
    return n;
}

// A field name taken apart: a strip's value, a polar row's column, or a
// field of the element itself.
struct TFieldName {
    enum { Named, Strip, Row } Kind = Named;
    int Number = 0;  // the strip or row, from 1
    int Column = 0;  // in StripFieldNames or RowColumns
};

TFieldName Classify(std::string_view field)
{
    constexpr std::string_view StripPrefix = "Elements[";
    if (field.starts_with(StripPrefix)) {
        std::string_view rest = field.substr(StripPrefix.size());
        const int strip = TakeNumber(rest);
        // "Elements[2].Chord" arrives here as strip 2 with "].Chord" left over; cutting two
        // characters gives "Chord", column 1.
        if (strip > 0 && rest.starts_with("].")) {
            const int column = IndexIn(StripFieldNames, rest.substr(2));
            if (column >= 0)
                return {TFieldName::Strip, strip, column};
        }
        // An unknown field or a bad number yields Named, so the caller keeps the value under its
        // full text.
        return {};
    }
    const std::size_t bracket = field.find('[');
    if (bracket == std::string_view::npos || !field.ends_with(']'))
        return {};
    const int column = IndexIn(RowColumns, field.substr(0, bracket));
    // The last character is a ']' and a '[' was found before it, so the length cannot wrap below
    // zero. "Alpha[3]" has size 8 and bracket 5, which leaves one character, "3".
    std::string_view rest = field.substr(bracket + 1, field.size() - bracket - 2);
    const int row = TakeNumber(rest);
    // The leftover check turns away names such as "Alpha[3x]", where a number is followed by more
    // text.
    if (column < 0 || row == 0 || !rest.empty())
        return {};
    return {TFieldName::Row, row, column};
}

// The slot of number (from 1) in lines, grown to hold it.
template <class Row>
Row& Slot(std::vector<Row>& lines, int number)
{
    // Noting strip 3 first makes slots 1 and 2 as well, filled with zeros, which LineOf reports as
    // not read. The reference returned lasts until lines grows again.
    if (lines.size() < static_cast<std::size_t>(number))
        lines.resize(static_cast<std::size_t>(number), Row{});
    return lines[static_cast<std::size_t>(number) - 1];
}

template <class Row>
int LineAt(const std::vector<Row>& lines, int number, int column)
{
    // number must be at least 1, as Classify ensures for strips and rows; 0 would pass the size
    // test and index before the first slot.
    return static_cast<std::size_t>(number) <= lines.size() ? lines[static_cast<std::size_t>(number) - 1][column] : 0;
}

}  // namespace

const char* RecordKindName(TRecordKind kind)
{
    switch (kind) {
    case TRecordKind::MainData: return "MainData";
    case TRecordKind::Motor: return "Motor";
    case TRecordKind::Wing: return "Wing";
    case TRecordKind::Fuselage: return "Fuselage";
    case TRecordKind::DragElement: return "DragElement";
    case TRecordKind::Polar: return "Polar";
    case TRecordKind::CollisionPoint: return "CollisionPoint";
    case TRecordKind::Wheel: return "Wheel";
    case TRecordKind::VMixer: return "VMixer";
    case TRecordKind::Hook: return "Hook";
    }
    return "?";
}

std::string RowField(std::string_view column, int row)
{
    return std::string(column) + "[" + std::to_string(row) + "]";
}

std::string StripField(int strip, std::string_view field)
{
    return "Elements[" + std::to_string(strip) + "]." + std::string(field);
}

TValueLines::TRecordLines* TValueLines::Record(TRecordKind kind, int number)
{
    const auto k = static_cast<std::size_t>(kind);
    if (k >= KindCount || number < 0 || number > MaxNumber)
        return nullptr;
    std::vector<TRecordLines>& records = FRecords[k];
    // The element number is the index itself, since 0 is in use for the single records; numbered
    // kinds leave slot 0 unused. Growth moves the records, so a pointer from an earlier call for
    // this kind must not be kept.
    if (records.size() <= static_cast<std::size_t>(number))
        records.resize(static_cast<std::size_t>(number) + 1);
    FEmpty = false;
    return &records[static_cast<std::size_t>(number)];
}

const TValueLines::TRecordLines* TValueLines::Record(TRecordKind kind, int number) const
{
    const auto k = static_cast<std::size_t>(kind);
    if (k >= KindCount || number < 0 || static_cast<std::size_t>(number) >= FRecords[k].size())
        return nullptr;
    return &FRecords[k][static_cast<std::size_t>(number)];
}

void TValueLines::NoteNamed(TRecordLines& record, std::string_view field, int line)
{
    for (auto& [name, at] : record.Named)
        if (name == field) {
            // Overwriting keeps one entry per name, which LineOf needs because it stops at the
            // first match.
            at = line;
            return;
        }
    record.Named.emplace_back(field, line);
}

void TValueLines::Note(TRecordKind kind, int number, std::string_view field, int line)
{
    TRecordLines* record = Record(kind, number);
    if (!record)
        return;
    const TFieldName name = Classify(field);
    switch (name.Kind) {
    case TFieldName::Strip: Slot(record->Strips, name.Number)[name.Column] = line; break;
    case TFieldName::Row: Slot(record->Rows, name.Number)[name.Column] = line; break;
    case TFieldName::Named: NoteNamed(*record, field, line); break;
    }
}

void TValueLines::NoteStrip(TRecordKind kind, int number, int strip, std::string_view field, int line)
{
    const int column = IndexIn(StripFieldNames, field);
    if (column < 0 || strip < 1 || strip > MaxNumber) {
        // A field outside the table takes the way by name; LineOf classifies the same text and so
        // finds it in the same place.
        Note(kind, number, StripField(strip, field), line);
        return;
    }
    if (TRecordLines* record = Record(kind, number))
        Slot(record->Strips, strip)[column] = line;
}

void TValueLines::NoteRow(TRecordKind kind, int number, int row, int line)
{
    if (row < 1 || row > MaxNumber) {
        for (const std::string_view column : RowColumns)
            Note(kind, number, RowField(column, row), line);
        return;
    }
    if (TRecordLines* record = Record(kind, number))
        Slot(record->Rows, row).fill(line);
}

int TValueLines::LineOf(TRecordKind kind, int number, std::string_view field) const
{
    const TRecordLines* record = Record(kind, number);
    if (!record)
        return 0;
    const TFieldName name = Classify(field);
    switch (name.Kind) {
    case TFieldName::Strip: return LineAt(record->Strips, name.Number, name.Column);
    case TFieldName::Row: return LineAt(record->Rows, name.Number, name.Column);
    case TFieldName::Named: break;
    }
    for (const auto& [named, at] : record->Named)
        if (named == field)
            return at;
    return 0;
}
