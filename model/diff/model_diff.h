// What changed between two parameter sets, in the parameter set's own terms:
// records matched by kind and number, each value the file holds compared as
// read, records added and removed, and the INFO text compared line by line.
#pragma once

#include "model_data.h"
#include "value_lines.h"

#include <string>
#include <vector>

struct TDifference {
    enum class TWhat { Changed, Added, Removed };
    TWhat What = TWhat::Changed;
    TRecordKind Kind = TRecordKind::MainData;
    int Number = 0;       // the record as users count, from 1; 0 for MainData and Hook
    std::string Part;     // "strip 3", "row 12"; empty for the record itself
    std::string Field;    // the value in words ("chord"); empty when a record or part was added or removed
    std::string Before;   // the value as text, exact (the shortest text that reads back as it)
    std::string After;
    std::string Unit;     // "m", "°"; empty for numbers without a unit

    friend bool operator==(const TDifference&, const TDifference&) = default;
};

// One line of the INFO text that only one side has, in text order.
struct TInfoChange {
    bool Added = false;  // in the second set only; else in the first only
    std::string Line;    // as the file holds it (Windows-1252)

    friend bool operator==(const TInfoChange&, const TInfoChange&) = default;
};

struct TModelDiff {
    std::vector<TDifference> Records;  // by kind in file order, then number
    std::vector<TInfoChange> Info;

    bool Equal() const { return Records.empty() && Info.empty(); }
};

// Compares what a save of each would write: values the file does not hold
// (an automatic wing's strips, the other motor type's values, a hook's place
// while there is none, derived directions) are left out.
TModelDiff DiffModels(const TModelData& before, const TModelData& after);

// "Wing 2, strip 3, chord: 0.12 → 0.125 m", "Wing 3 removed".
std::string DifferenceText(const TDifference& d);

// "Wing 2", "MainData": the record in words, as the model check names it.
std::string RecordText(TRecordKind kind, int number);
