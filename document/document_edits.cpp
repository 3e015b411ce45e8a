// The document's own edits of placed elements: Insert and Delete.
#include "document.h"

#include "modal_seam.h"

#include <cstddef>
#include <iterator>

namespace {

const char* KindName(std::int32_t kind)
{
    switch (kind) {
    case ekMotor: return "motors";
    case ekWing: return "wings";
    case ekDragElement: return "drag elements";
    case ekCollisionPoint: return "collision points";
    case ekWheel: return "wheels";
    default: return "elements";
    }
}

}  // namespace

std::optional<TSelection> TDocument::BeginInsert(std::int32_t kind)
{
    TModelData& m = ModelData;
    if (kind == ekWing && m.WingCount >= 0 && m.WingCount < MaxWings && m.PolarCount == 0) {
        InitNewProfil(m);  // the new wing's polar 1 must exist
        NotifyChanged(TChange::Of(TChangePart::Polars));
    }
    std::optional<TSelection> inserted;
    WithList(m, kind, [&](auto& items, std::int32_t& count) {
        const std::size_t capacity = std::size(items);
        if (count < 0 || count >= static_cast<std::int32_t>(capacity)) {
            // The lists have fixed sizes; a full one takes no more.
            Modal().ShowError(DialogParent, QStringLiteral("The model already has %1 %2, the most the editor can keep.")
                                                .arg(capacity)
                                                .arg(QString::fromLatin1(KindName(kind))));
            return;
        }
        // Fuselage elements are never inserted: there is no command for them.
        if constexpr (requires { SetInsertDefaults(items[0]); }) {
            const std::int32_t n = count;
            SetInsertDefaults(items[n]);
            count = n + 1;
            inserted = TSelection{static_cast<std::uint8_t>(kind), n};
        }
    });
    return inserted;
}

void TDocument::EndInsert(const TSelection& inserted, bool accepted)
{
    Selection = inserted;
    // The dialog's own edit record is part of the insertion.
    if (accepted)
        UndoHistory.DropLast();
    AddUndo(MakeInsertRecord(inserted.Kind));
    NotifyChanged(TChange::Element(inserted.Kind, inserted.Index));
}

void TDocument::DeleteSelected()
{
    const std::int32_t kind = Selection.Kind;
    if (kind == ekHook) {
        AddUndo(MakeDeleteRecord(ModelData, ekHook, 0));
        ModelData.Hook.Present = false;
        ModelData.Hook.Position = {0, 0, 0};
        Selection.Kind = 0;
        NotifyChanged(TChange::Element(ekHook, 0));
        return;
    }
    bool deleted = false;
    WithList(ModelData, kind, [&](auto& items, std::int32_t& count) {
        const std::int32_t i = Selection.Index;
        if (i < 0 || i >= count || count > static_cast<std::int32_t>(std::size(items)))
            return;
        AddUndo(MakeDeleteRecord(ModelData, kind, i));
        for (std::int32_t k = i; k + 1 < count; ++k)
            items[k] = items[k + 1];
        --count;
        Selection.Kind = 0;
        deleted = true;
    });
    if (deleted)
        NotifyChanged(TChange::Element(kind, -1));
}
