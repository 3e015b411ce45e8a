// The open document: the parameter set, its undo history, the selection,
// the files behind it and the one change signal every window listens to.
// No window reaches into another to make it refresh: whoever changes the
// parameter set says so here, and each listener redraws or re-checks what
// the change names.
#pragma once

#include "model_data.h"
#include "undo_history.h"
#include "selection.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QSettings;
class QWidget;

// What a change touched, so that a listener can pass over what it does not show.
enum class TChangePart {
    Everything,  // a new parameter set (New, Open), or one whose parts cannot be told apart
    Element,     // one placed element: Kind 1 to 7 and Index (the hook: 0)
    Polars,      // one polar (Index) or the polar list (Index -1)
    MainData,    // mass, inertia, ground height and whether there is a hook
    Info,        // the free text block
    File,        // only the file behind the set (saved, renamed); the data is as it was
};

struct TChange {
    TChangePart Part = TChangePart::Everything;
    std::int32_t Kind = 0;    // an ElementKind, for Element
    std::int32_t Index = -1;  // the element's or polar's 0-based index; -1 for all of them

    static TChange Everything() { return {}; }
    static TChange Element(std::int32_t kind, std::int32_t index) { return {TChangePart::Element, kind, index}; }
    static TChange Of(TChangePart part, std::int32_t index = -1) { return {part, 0, index}; }
    // Whether the parameter set itself may differ (everything but File).
    bool TouchesData() const { return Part != TChangePart::File; }
};

class TDocument : public QObject {
    Q_OBJECT

public:
    // The document edits model, the program's one parameter set unless a
    // test gives it one of its own.
    explicit TDocument(TModelData& model = ::ModelData, QObject* parent = nullptr);

    // ---- the parameter set and its changes

    TModelData& ModelData;
    TUndoHistory UndoHistory;
    // The element the model view shows selected; cleared by New, Open and the
    // undo of an insertion.
    TSelection Selection;

    // Raises Changed; every writer of the parameter set calls it once its
    // change is in place.
    void NotifyChanged(const TChange& change);
    // Records a change before it is made: appends it, trims the oldest and
    // raises HistoryChanged.
    void AddUndo(UndoRecord record);
    // Takes back the newest record (nothing when there is none) and raises
    // Changed for what it restored; answers whether there was one.
    bool Undo();

    // Insert, first step: appends an element of kind (1 to 6) with the
    // defaults of a new one (a new wing gets polar 1 when there is none) and
    // answers it; nothing, after a message, when its list is full.
    std::optional<TSelection> BeginInsert(std::int32_t kind);
    // Insert, last step, once the element's dialog has closed: selects it,
    // records the insertion (in place of the dialog's own edit record when
    // the dialog was accepted) and raises Changed.
    void EndInsert(const TSelection& inserted, bool accepted);
    // Deletes the selected element (the hook: takes it away), records it and
    // raises Changed; nothing when nothing is selected.
    void DeleteSelected();

    // ---- the files behind it

    // The mesh, then (once Open has read it, or Save written it) the
    // parameter file; empty before the first New or Open.
    std::string DocumentPath;
    // The parameter file's name as the title and the questions show it,
    // found when the document is opened or saved (finding it lists a folder).
    QString DocumentName;
    // The parameter file this document read or last wrote; a Save to any
    // other existing file asks first, so that a file never read is not
    // replaced by a parameter set that did not come from it.
    std::string ReadParPath;
    // The parameter set as last read, started or saved, to tell whether the
    // document is modified: equal data writes equal text, so its text is
    // made only once the data differs (a full set takes milliseconds).
    TModelData SavedData;
    mutable std::optional<std::string> SavedText;
    // The open dialog starts here: the folder last opened from.
    QString OpenDialogInitialDir;
    // Questions, messages and file dialogs are shown over this window.
    QWidget* DialogParent = nullptr;
    // Loads the mesh at the path into the view and reports its problems;
    // answers whether it was read. Without it the document has no mesh.
    std::function<bool(const std::string& meshPath)> LoadMesh;
    // A mesh is loading: the document takes no other file meanwhile.
    bool Loading = false;

    // The program's start: defaults, no file, an empty history; the open
    // dialog starts in the last folder, else in fallbackFolder.
    void Start(const QString& fallbackFolder);

    // New and Open: asks about unsaved changes, shows the open dialog and
    // loads the chosen mesh, with (Open) or without (New) its parameter
    // file; clears the selection whatever the answers.
    void New();
    void Open();
    // Opens the mesh at meshPath as Open does (readParameters) or as New
    // does, after asking about unsaved changes; answers whether it did.
    bool OpenDocument(const QString& meshPath, bool readParameters);
    // A recent file: opened, or, when it is gone, said so and forgotten.
    void OpenRecentFile(const QString& meshPath);
    // Writes the parameter file; answers false when nothing was written
    // (cancelled, refused, or failed with a message).
    bool SaveDocument();
    // Reads a parameter file into ModelData, every message in an error box.
    // Answers whether the file was read without an error.
    bool LoadPara(const std::string& path);

    // Whether Save would write anything other than what was last read,
    // started afresh or saved.
    bool IsModified() const;
    // Asks "Save changes to …?" when there are unsaved changes; answers
    // whether the caller may go on and drop the parameter set.
    bool ConfirmDiscard();
    // The recent files, newest first (at most eight).
    QStringList RecentFiles() const;

signals:
    // The parameter set, or the file behind it, changed as named.
    void Changed(const TChange& change);
    // The undo history gained or lost records.
    void HistoryChanged();
    // The list of recent files changed.
    void RecentFilesChanged();

private:
    void LoadDocument(const QString& meshPath, bool readParameters);
    void ChooseAndLoad(bool readParameters);
    void MarkSaved();
    void AddRecentFile(const QString& meshPath);
};

// The settings the editor keeps between runs (recent files, the last folder,
// the window's place).
std::unique_ptr<QSettings> EditorSettings();

// The parameter file that belongs to a mesh: an existing file beside it with
// the mesh's base name and ".par" in any case, else the name with ".par".
std::string ParameterFileFor(const std::string& meshPath);
