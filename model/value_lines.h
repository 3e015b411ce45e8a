// Which record a value belongs to, and on which line of its file the reader
// found it: what lets a message about a value point at the file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The records of a parameter set, named as their types are.
enum class TRecordKind : std::uint8_t {
    MainData,
    Motor,
    Wing,
    Fuselage,
    DragElement,
    Polar,
    CollisionPoint,
    Wheel,
    VMixer,
    Hook,
};

// The record type's name ("Wing", "DragElement", "MainData").
const char* RecordKindName(TRecordKind kind);

// The field name of one polar row, counted from 1: "Alpha[3]".
std::string RowField(std::string_view column, int row);
// The field name of one wing strip's value, counted from 1: "Elements[2].Chord".
std::string StripField(int strip, std::string_view field);

// Lines of the values of one file. Elements are numbered as users see them,
// from 1; the single records MainData and Hook use 0. A vector's line is the
// line of its x component. Elements, strips and rows numbered above
// MaxNumber are not kept: no file the editor can hold has them.
class TValueLines {
public:
    static constexpr int MaxNumber = 0xFFFF;

    // Records where a value was read; a value read again (a second MAIN
    // section) replaces the earlier line, as its value replaced the earlier one.
    void Note(TRecordKind kind, int number, std::string_view field, int line);
    // Note(kind, number, StripField(strip, field), line) without making the name.
    void NoteStrip(TRecordKind kind, int number, int strip, std::string_view field, int line);
    // The line of every column of a polar row (they share one line).
    void NoteRow(TRecordKind kind, int number, int row, int line);
    // The line of the value, or 0 when the reader did not read it.
    int LineOf(TRecordKind kind, int number, std::string_view field) const;
    bool Empty() const { return FEmpty; }

private:
    static constexpr std::size_t KindCount = static_cast<std::size_t>(TRecordKind::Hook) + 1;
    static constexpr std::size_t StripFieldCount = 6;
    static constexpr std::size_t RowColumnCount = 4;

    // The lines of one element. Strip and row values have fixed names and are
    // looked up by number; the few other fields of an element by name.
    struct TRecordLines {
        std::vector<std::pair<std::string, int>> Named;
        std::vector<std::array<int, StripFieldCount>> Strips;  // by strip number - 1
        std::vector<std::array<int, RowColumnCount>> Rows;     // by row number - 1
    };

    TRecordLines* Record(TRecordKind kind, int number);
    const TRecordLines* Record(TRecordKind kind, int number) const;
    void NoteNamed(TRecordLines& record, std::string_view field, int line);

    std::array<std::vector<TRecordLines>, KindCount> FRecords;  // by element number
    bool FEmpty = true;
};
