#include "value_lines.h"

#include <gtest/gtest.h>

namespace {

constexpr TRecordKind Wing = TRecordKind::Wing;
constexpr TRecordKind Polar = TRecordKind::Polar;

// The reader notes strips and rows by number; a finding asks by the field's
// name. Both must meet at the same line, and only at the exact name.
TEST(ValueLines, StripsAndRowsNotedByNumberAreFoundByName)
{
    TValueLines lines;
    lines.NoteStrip(Wing, 2, 7, "FlapChord", 40);
    lines.NoteRow(Polar, 1, 3, 55);
    lines.Note(Wing, 2, "Span", 12);
    lines.Note(Wing, 2, "Elements[9].Chord", 44);

    struct Case {
        TRecordKind kind;
        int number;
        const char* field;
        int line;
    };
    const Case cases[] = {
        {Wing, 2, "Elements[7].FlapChord", 40},
        {Wing, 2, "Elements[9].Chord", 44},
        {Polar, 1, "Alpha[3]", 55},
        {Polar, 1, "Cm[3]", 55},
        {Wing, 2, "Span", 12},
        // Other spellings of a noted name are other fields.
        {Wing, 2, "Elements[07].FlapChord", 0},
        {Wing, 2, "Elements[7].Flapchord", 0},
        {Polar, 1, "Alpha[3", 0},
        {Polar, 1, "Cl[3]", 0},
        // Neighbours that were not noted.
        {Wing, 2, "Elements[7].Chord", 0},
        {Wing, 2, "Elements[8].FlapChord", 0},
        {Wing, 1, "Elements[7].FlapChord", 0},
        {Polar, 1, "Alpha[4]", 0},
        {Polar, 2, "Alpha[3]", 0},
        {Wing, 3, "Span", 0},
        {Wing, -1, "Span", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lines.LineOf(c.kind, c.number, c.field), c.line) << c.number << ' ' << c.field;
}

TEST(ValueLines, AValueReadAgainTakesItsNewLine)
{
    TValueLines lines;
    EXPECT_TRUE(lines.Empty());
    for (int line : {3, 9}) {
        lines.Note(TRecordKind::MainData, 0, "Mass", line);
        lines.NoteStrip(Wing, 1, 2, "Chord", line + 1);
        lines.NoteRow(Polar, 1, 2, line + 2);
    }
    EXPECT_FALSE(lines.Empty());
    EXPECT_EQ(lines.LineOf(TRecordKind::MainData, 0, "Mass"), 9);
    EXPECT_EQ(lines.LineOf(Wing, 1, StripField(2, "Chord")), 10);
    EXPECT_EQ(lines.LineOf(Polar, 1, RowField("Cw", 2)), 11);
}

// Names beyond the numbers kept by number still work by name; elements
// beyond them are not kept at all.
TEST(ValueLines, NumbersBeyondTheTableFallBackOrAreDropped)
{
    TValueLines lines;
    const int far = TValueLines::MaxNumber + 1;
    lines.NoteStrip(Wing, 1, far, "Chord", 5);
    lines.Note(Wing, far, "Span", 6);
    EXPECT_EQ(lines.LineOf(Wing, 1, StripField(far, "Chord")), 5);
    EXPECT_EQ(lines.LineOf(Wing, far, "Span"), 0);
}

}  // namespace
