// The document's files: New, Open, Save, the questions before work is lost
// or a file that was never read is replaced, and the recent files.
#include "document.h"

#include "modal_seam.h"
#include "par_reader.h"
#include "par_writer.h"
#include "readlib.h"

#include <QFileInfo>
#include <QSettings>

namespace {

const QString MeshFilter = QStringLiteral("DirectX meshes (*.x *.X)");

QString FileNameOf(const std::string& path) { return QFileInfo(QString::fromStdString(path)).fileName(); }

// The mesh the user picked, kept as picked when it is an ".x" file in any
// case: on a case-sensitive file system "GLIDER.x" is another file.
std::string MeshPathFor(const QString& chosen)
{
    if (QFileInfo(chosen).suffix().compare(QStringLiteral("x"), Qt::CaseInsensitive) == 0)
        return chosen.toStdString();
    return ChangeFileExt(chosen.toStdString(), ".x");
}

bool SameFile(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    const QFileInfo fa(QString::fromStdString(a));
    const QFileInfo fb(QString::fromStdString(b));
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

}  // namespace

bool TDocument::ConfirmDiscard()
{
    // A mesh still loading finishes first: its window and tree must outlive
    // it, and no other document may start meanwhile.
    if (Loading)
        return false;
    if (!IsModified())
        return true;
    const QString name = DocumentName.isEmpty() ? QStringLiteral("the new parameter file") : DocumentName;
    switch (Modal().AskSaveChanges(DialogParent, QStringLiteral("Save changes to %1?").arg(name))) {
    case TSaveChoice::Save: return SaveDocument();
    case TSaveChoice::Discard: return true;
    case TSaveChoice::Cancel: break;
    }
    return false;
}

bool TDocument::OpenDocument(const QString& meshPath, bool readParameters)
{
    if (!ConfirmDiscard())
        return false;
    LoadDocument(meshPath, readParameters);
    return true;
}

void TDocument::OpenRecentFile(const QString& meshPath)
{
    if (QFileInfo::exists(meshPath)) {
        OpenDocument(meshPath, true);
        return;
    }
    Modal().ShowError(DialogParent, QStringLiteral("%1 is no longer there.").arg(meshPath));
    QStringList kept = RecentFiles();
    kept.removeAll(meshPath);
    EditorSettings()->setValue(QStringLiteral("RecentFiles"), kept);
    emit RecentFilesChanged();
}

void TDocument::LoadDocument(const QString& meshPath, bool readParameters)
{
    OpenDialogInitialDir = QFileInfo(meshPath).absolutePath();
    if (auto settings = EditorSettings())
        settings->setValue(QStringLiteral("LastFolder"), OpenDialogInitialDir);
    Selection.Kind = 0;
    // The history belongs to the previous document.
    UndoHistory.Clear();
    emit HistoryChanged();
    ReadParPath.clear();
    if (readParameters)
        SetNewOpenDefaults(ModelData);
    const std::string mesh = MeshPathFor(meshPath);
    DocumentPath = mesh;
    bool meshLoaded = false;
    if (LoadMesh) {
        Loading = true;
        struct Done {
            bool& loading;
            ~Done() { loading = false; }
        } done{Loading};
        meshLoaded = LoadMesh(mesh);
    }
    // Found once: finding it may list the folder.
    const std::string parPath = ParameterFileFor(mesh);
    if (readParameters) {
        if (meshLoaded) {
            DocumentPath = parPath;
            if (QFileInfo::exists(QString::fromStdString(parPath)) && LoadPara(parPath))
                ReadParPath = parPath;
        }
    } else {
        SetNewOpenDefaults(ModelData);
    }
    DocumentName = FileNameOf(parPath);
    MarkSaved();
    if (meshLoaded)
        AddRecentFile(QString::fromStdString(mesh));
    NotifyChanged(TChange::Everything());
}

void TDocument::ChooseAndLoad(bool readParameters)
{
    // Asked before the file dialog: a user who cancels here has not yet
    // gone looking for a file.
    if (ConfirmDiscard()) {
        TFileDialogOptions options{QString(), OpenDialogInitialDir, MeshFilter, QStringLiteral("x")};
        const QString chosen = Modal().OpenFileName(DialogParent, options);
        if (!chosen.isEmpty())
            LoadDocument(chosen, readParameters);
    }
    Selection.Kind = 0;
}

void TDocument::New() { ChooseAndLoad(false); }

void TDocument::Open() { ChooseAndLoad(true); }

bool TDocument::SaveDocument()
{
    std::string target = DocumentPath;
    if (target.empty()) {
        const QString chosen = Modal().SaveFileName(DialogParent, TFileDialogOptions{});
        if (chosen.isEmpty())
            return false;
        target = ChangeFileExt(chosen.toStdString(), ".par");
    } else if (!SameFile(target, ReadParPath)) {
        // The mesh's own parameter file, found whatever the case of its
        // extension; a new one gets ".par".
        target = ParameterFileFor(target);
    }
    if (QFileInfo::exists(QString::fromStdString(target)) && !SameFile(target, ReadParPath)) {
        const QString question = QStringLiteral("%1 exists and was not read. Replace it?").arg(FileNameOf(target));
        if (!Modal().AskYesNo(DialogParent, question))
            return false;
    }
    // A read-only file is the user's way of saying "keep this": replaced
    // only after a question.
    ParWriteOptions options;
    for (;;) {
        try {
            WriteParFile(target, ModelData, options);
            break;
        } catch (const EParFileNotDurable& e) {
            // The new file is in place: saved, with a word of warning.
            ShowErrorMessage(DialogParent, e.what());
            break;
        } catch (const EParFileReadOnly&) {
            const QString question = QStringLiteral("%1 is read-only. Replace it?").arg(FileNameOf(target));
            if (options.replaceReadOnly || !Modal().AskYesNo(DialogParent, question))
                return false;
            options.replaceReadOnly = true;
        } catch (const EParFileError& e) {
            ShowErrorMessage(DialogParent, e.what());
            return false;
        }
    }
    DocumentPath = target;
    DocumentName = FileNameOf(target);
    ReadParPath = target;
    MarkSaved();
    NotifyChanged(TChange::Of(TChangePart::File));
    return true;
}

bool TDocument::LoadPara(const std::string& path)
{
    bool failed = false;
    const ParReadResult result =
        ReadParFile(path, ModelData, [this, &failed](const std::string& text, ParMessageKind kind) {
            if (kind == ParMessageKind::Error)
                failed = true;
            ShowErrorMessage(DialogParent, text);
        });
    // An empty file, random bytes or UTF-16 text gives nothing but a version
    // warning: not read, so that Save asks before replacing it.
    return !failed && result == ParReadResult::Read;
}
