#include "undo_history.h"

namespace {

template <class T, std::size_t N>
bool InList(const T (&)[N], std::int32_t count, std::int32_t index)
{
    return index >= 0 && index < count && count <= static_cast<std::int32_t>(N);
}

}  // namespace

void TUndoHistory::UndoLast(TModelData& m, TSelection& selection)
{
    if (records_.empty())
        return;
    const UndoRecord& r = records_.back();
    switch (r.Action) {
    case UndoMove: {
        Vector3d p;
        if (!r.Payload(p))
            break;
        if (r.Kind == ekHook) {
            m.Hook.Position = p;
            break;
        }
        WithList(m, r.Kind, [&](auto& slots, auto& count) {
            if (InList(slots, count, r.Index))
                slots[r.Index].Position = p;
        });
        break;
    }
    case UndoDelete:
        if (r.Kind == ekHook) {
            Vector3d p;
            if (r.Payload(p)) {
                m.Hook.Present = true;
                m.Hook.Position = p;
            }
            break;
        }
        WithList(m, r.Kind, [&](auto& slots, auto& count) {
            constexpr auto capacity = std::extent_v<std::remove_reference_t<decltype(slots)>>;
            std::remove_reference_t<decltype(slots[0])> record;
            if (count < 0 || count >= static_cast<std::int32_t>(capacity) || r.Index < 0 || r.Index > count || !r.Payload(record))
                return;
            for (std::int32_t i = count; i > r.Index; --i)
                slots[i] = slots[i - 1];
            slots[r.Index] = record;
            ++count;
        });
        break;
    case UndoInsert:
        WithList(m, r.Kind, [&](auto&, auto& count) {
            if (count > 0)
                --count;
        });
        selection.Kind = 0;
        break;
    case UndoEdit:
        WithList(m, r.Kind, [&](auto& slots, auto& count) {
            std::remove_reference_t<decltype(slots[0])> record;
            if (InList(slots, count, r.Index) && r.Payload(record))
                slots[r.Index] = record;
        });
        break;
    default:
        break;
    }
    records_.pop_back();
}

UndoRecord MakeMoveRecord(std::int32_t kind, std::int32_t index, const Vector3d& oldPosition)
{
    return UndoRecord(UndoMove, kind, index, oldPosition);
}

namespace {

UndoRecord RecordOf(const TModelData& m, std::int32_t action, std::int32_t kind, std::int32_t index)
{
    UndoRecord record;
    WithList(m, kind, [&](auto& slots, auto& count) {
        if (InList(slots, count, index))
            record = UndoRecord(action, kind, index, slots[index]);
    });
    return record;
}

}  // namespace

UndoRecord MakeDeleteRecord(const TModelData& m, std::int32_t kind, std::int32_t index)
{
    if (kind == ekHook)
        return UndoRecord(UndoDelete, kind, 0, m.Hook.Position);
    return RecordOf(m, UndoDelete, kind, index);
}

UndoRecord MakeInsertRecord(std::int32_t kind)
{
    UndoRecord record;
    record.Action = UndoInsert;
    record.Kind = kind;
    return record;
}

UndoRecord MakeEditRecord(const TModelData& m, std::int32_t kind, std::int32_t index)
{
    return RecordOf(m, UndoEdit, kind, index);
}
