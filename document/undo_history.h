// The history of changes to placed elements, taken back newest first.
#pragma once

#include "model_data.h"
#include "selection.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <type_traits>
#include <vector>

enum UndoAction : std::int32_t {
    UndoMove = 1,    // payload: the position before the drag
    UndoDelete = 2,  // payload: the whole deleted record (the hook: its position)
    UndoInsert = 3,  // no payload: the inserted element is the last of its list
    UndoEdit = 4,    // payload: the whole record before the dialog's Ok
};

constexpr std::size_t MaxUndo = 50;

// One recorded change. The payload is a copy of exactly the record it holds,
// so a move costs a few dozen bytes and a wing about 7 KB.
class UndoRecord {
public:
    std::int32_t Action = 0;
    std::int32_t Kind = 0;
    std::int32_t Index = 0;

    UndoRecord() = default;
    template <class T>
    UndoRecord(std::int32_t action, std::int32_t kind, std::int32_t index, const T& payload)
        : Action(action), Kind(kind), Index(index), payload_(sizeof(T))
    {
        static_assert(std::is_trivially_copyable_v<T>);
        std::memcpy(payload_.data(), &payload, sizeof(T));
    }

    // Copies the payload into out; false when the record holds no T.
    template <class T>
    bool Payload(T& out) const
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (payload_.size() != sizeof(T))
            return false;
        std::memcpy(&out, payload_.data(), sizeof(T));
        return true;
    }

    std::size_t PayloadSize() const { return payload_.size(); }

private:
    std::vector<unsigned char> payload_;
};

class TUndoHistory {
public:
    // Appends a record; the caller enables the Undo controls and trims.
    void Add(UndoRecord record) { records_.push_back(std::move(record)); }

    // Drops the oldest record when more than MaxUndo are held.
    void ClearFirstUndo()
    {
        if (records_.size() > MaxUndo)
            records_.pop_front();
    }

    // Takes back the newest record on m and selection, and removes it.
    // Records that no longer fit the parameter set (an index outside its
    // list, a count that would leave 0..capacity) change nothing: the
    // history outlives New and Open only by accident, never by design, but a
    // stale record must not write past a list.
    void UndoLast(TModelData& m, TSelection& selection);

    // Removes the newest record without applying it.
    void DropLast()
    {
        if (!records_.empty())
            records_.pop_back();
    }

    const UndoRecord& Last() const { return records_.back(); }
    bool Empty() const { return records_.empty(); }
    std::size_t Count() const { return records_.size(); }
    void Clear() { records_.clear(); }

private:
    std::deque<UndoRecord> records_;
};

// Calls f(slots, count) with the list of an element kind 1 to 6; false for
// any other kind.
template <class Model, class F>
bool WithList(Model& m, std::int32_t kind, F&& f)
{
    switch (kind) {
    case ekMotor: f(m.Motors, m.MotorCount); return true;
    case ekWing: f(m.Wings, m.WingCount); return true;
    case ekFuselage: f(m.Fuselages, m.FuselageCount); return true;
    case ekDragElement: f(m.DragElements, m.DragCount); return true;
    case ekCollisionPoint: f(m.CollisionPoints, m.PointCount); return true;
    case ekWheel: f(m.Wheels, m.WheelCount); return true;
    default: return false;
    }
}

// Undo record constructors for the recorders.
UndoRecord MakeMoveRecord(std::int32_t kind, std::int32_t index, const Vector3d& oldPosition);
UndoRecord MakeDeleteRecord(const TModelData& m, std::int32_t kind, std::int32_t index);
UndoRecord MakeInsertRecord(std::int32_t kind);
UndoRecord MakeEditRecord(const TModelData& m, std::int32_t kind, std::int32_t index);
