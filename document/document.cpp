#include "document.h"

#include "par_writer.h"
#include "readlib.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

TDocument::TDocument(TModelData& model, QObject* parent) : QObject(parent), ModelData(model) {}

std::unique_ptr<QSettings> EditorSettings()
{
    return std::make_unique<QSettings>(QStringLiteral("Kestrix"), QStringLiteral("Model Parameter Editor"));
}

std::string ParameterFileFor(const std::string& meshPath)
{
    const std::string exact = ChangeFileExt(meshPath, ".par");
    const QFileInfo wanted(QString::fromStdString(exact));
    if (wanted.exists())
        return exact;
    // Made on another system, the file may be "GLIDER.PAR" beside "GLIDER.X".
    const QDir folder = wanted.absoluteDir();
    const QString base = wanted.completeBaseName();
    for (const QString& name : folder.entryList({base + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)) {
        const QFileInfo candidate(folder.filePath(name));
        if (candidate.completeBaseName() == base &&
            candidate.suffix().compare(QStringLiteral("par"), Qt::CaseInsensitive) == 0)
            return ChangeFileExt(exact, ("." + candidate.suffix()).toStdString());
    }
    return exact;
}

void TDocument::Start(const QString& fallbackFolder)
{
    ModelData.Info.clear();
    SetProgramStartDefaults(ModelData);
    Selection = {};
    OpenDialogInitialDir = EditorSettings()->value(QStringLiteral("LastFolder")).toString();
    if (OpenDialogInitialDir.isEmpty() || !QFileInfo(OpenDialogInitialDir).isDir())
        OpenDialogInitialDir = fallbackFolder;
    DocumentPath.clear();
    DocumentName.clear();
    ReadParPath.clear();
    UndoHistory.Clear();
    emit HistoryChanged();
    MarkSaved();
    NotifyChanged(TChange::Everything());
}

// ---------------------------------------------------------------- changes

void TDocument::NotifyChanged(const TChange& change) { emit Changed(change); }

void TDocument::AddUndo(UndoRecord record)
{
    UndoHistory.Add(std::move(record));
    UndoHistory.ClearFirstUndo();
    emit HistoryChanged();
}

bool TDocument::Undo()
{
    if (UndoHistory.Empty())
        return false;
    const UndoRecord& last = UndoHistory.Last();
    // An insertion or deletion shifts the list: every element of it may show anew.
    const bool wholeList = last.Action == UndoInsert || last.Action == UndoDelete;
    const TChange change = TChange::Element(last.Kind, wholeList ? -1 : last.Index);
    UndoHistory.UndoLast(ModelData, Selection);
    emit HistoryChanged();
    NotifyChanged(change);
    return true;
}

// ---------------------------------------------------------------- the modified mark

void TDocument::MarkSaved()
{
    SavedData = ModelData;
    SavedText.reset();
}

bool TDocument::IsModified() const
{
    if (ModelData == SavedData)
        return false;
    // Data that differs may still write the same text (a change below the
    // precision the file keeps): the text decides.
    if (!SavedText)
        SavedText = ParFileText(SavedData);
    return ParFileText(ModelData) != *SavedText;
}

// ---------------------------------------------------------------- recent files

namespace {
constexpr int MaxRecentFiles = 8;
}  // namespace

QStringList TDocument::RecentFiles() const
{
    return EditorSettings()->value(QStringLiteral("RecentFiles")).toStringList();
}

void TDocument::AddRecentFile(const QString& meshPath)
{
    const QString path = QFileInfo(meshPath).absoluteFilePath();
    QStringList files = RecentFiles();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > MaxRecentFiles)
        files.removeLast();
    EditorSettings()->setValue(QStringLiteral("RecentFiles"), files);
    emit RecentFilesChanged();
}
