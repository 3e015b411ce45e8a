// The document alone, with no window: New, Open and Save with their
// questions in the order the user meets them, the file that was not read,
// the recent files, and the change signal each step raises. The mesh load is
// a stand-in that records what it was asked for.
#include "document.h"

#include "scripted_modal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string SmallPar = "VERSION 1.0\r\nMAIN 2.5 0.3 0.4 0.5 0 0 0 0 0.25\r\n"
                             "DRAG 0.1 0 0 0.01 0.8 0 0.2 0 0 0.02 0.9 0\r\n";

std::string ReadBytes(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const QString& path, const std::string& bytes)
{
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << bytes;
}

class DocumentAlone : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        EditorSettings()->clear();
        document.LoadMesh = [this](const std::string& path) {
            meshesLoaded.push_back(path);
            return meshReads;
        };
        QObject::connect(&document, &TDocument::Changed, [this](const TChange& change) { changes.push_back(change); });
        document.Start(folder.path());
    }

    // A mesh file in the folder (the stand-in load never reads it).
    QString Mesh(const QString& name)
    {
        const QString path = folder.filePath(name);
        WriteBytes(path, "xof 0303txt 0032\n");
        return path;
    }
    QString Path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
    // glider.x beside glider.par, opened, and the mass changed.
    void OpenEdited()
    {
        WriteBytes(Path("glider.par"), SmallPar);
        modal.OpenFiles.push_back(Mesh(QStringLiteral("glider.x")));
        document.Open();
        model->Mass = 9;
    }

    std::unique_ptr<TModelData> model = std::make_unique<TModelData>();
    TDocument document{*model};
    TScriptedModal modal;
    QTemporaryDir folder;
    std::vector<std::string> meshesLoaded;
    bool meshReads = true;
    std::vector<TChange> changes;
};

TEST_F(DocumentAlone, OpenReadsTheParameterFileBesideTheMeshAndSaveWritesItBack)
{
    WriteBytes(Path("glider.PAR"), SmallPar);
    modal.OpenFiles.push_back(Mesh(QStringLiteral("glider.x")));
    document.Selection = {ekDragElement, 0};
    changes.clear();
    document.Open();
    EXPECT_EQ(modal.OpenDialogs.front().InitialDir, folder.path());
    EXPECT_EQ(meshesLoaded, std::vector<std::string>{Path("glider.x").toStdString()});
    EXPECT_EQ(document.DocumentPath, Path("glider.PAR").toStdString());
    EXPECT_EQ(document.DocumentName, QStringLiteral("glider.PAR"));
    EXPECT_EQ(model->Mass, 2.5);
    EXPECT_EQ(model->DragCount, 2);
    EXPECT_EQ(document.Selection.Kind, 0);
    EXPECT_FALSE(document.IsModified());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].Part, TChangePart::Everything);

    model->Mass = 3;
    EXPECT_TRUE(document.IsModified());
    ASSERT_TRUE(document.SaveDocument());
    EXPECT_TRUE(modal.Questions.isEmpty());
    EXPECT_EQ(ReadBytes(Path("glider.bak")), SmallPar);
    EXPECT_NE(ReadBytes(Path("glider.PAR")).find("3                             //Masse"), std::string::npos);
    EXPECT_FALSE(document.IsModified());
    EXPECT_EQ(changes.back().Part, TChangePart::File);

    // What the file cannot show leaves the document unmodified: a change
    // below the precision it keeps, or in a slot past an element count.
    model->Mass = 3.0000001;
    EXPECT_FALSE(document.IsModified());
    model->DragElements[MaxDragElements - 1].Position.x = 7;
    EXPECT_FALSE(document.IsModified());
    model->Mass = 3.1;
    EXPECT_TRUE(document.IsModified());
}

TEST_F(DocumentAlone, NewLeavesTheParameterFileUnreadAndSaveAsksBeforeReplacingIt)
{
    WriteBytes(Path("glider.par"), SmallPar);
    modal.OpenFiles.push_back(Mesh(QStringLiteral("glider.x")));
    document.New();
    EXPECT_EQ(model->Mass, 1.0);
    EXPECT_EQ(document.DocumentPath, Path("glider.x").toStdString());
    EXPECT_EQ(document.DocumentName, QStringLiteral("glider.par"));

    modal.YesNo.push_back(false);
    EXPECT_FALSE(document.SaveDocument());
    EXPECT_EQ(modal.Questions, QStringList{QStringLiteral("glider.par exists and was not read. Replace it?")});
    EXPECT_EQ(ReadBytes(Path("glider.par")), SmallPar);

    // Once written with the user's consent it is the document's own file.
    modal.YesNo.push_back(true);
    EXPECT_TRUE(document.SaveDocument());
    EXPECT_NE(ReadBytes(Path("glider.par")), SmallPar);
    model->Mass = 5;
    EXPECT_TRUE(document.SaveDocument());
    EXPECT_EQ(modal.Questions.size(), 2);
}

TEST_F(DocumentAlone, AMeshThatDoesNotLoadLeavesItsParameterFileUnread)
{
    WriteBytes(Path("glider.par"), SmallPar);
    meshReads = false;
    modal.OpenFiles.push_back(Mesh(QStringLiteral("glider.x")));
    document.Open();
    EXPECT_EQ(model->Mass, 1.0);
    EXPECT_EQ(document.DocumentPath, Path("glider.x").toStdString());
    EXPECT_TRUE(document.RecentFiles().isEmpty());
    modal.YesNo.push_back(false);
    EXPECT_FALSE(document.SaveDocument());
    EXPECT_EQ(modal.Questions, QStringList{QStringLiteral("glider.par exists and was not read. Replace it?")});
}

TEST_F(DocumentAlone, UnsavedChangesAreAskedAboutBeforeTheFileDialog)
{
    enum Command { New, Open };
    struct Case {
        const char* name;
        Command command;
        TSaveChoice answer;
        bool saved;   // the parameter file holds the change afterwards
        bool goesOn;  // the file dialog was shown
    };
    const Case cases[] = {
        {"New, Save", New, TSaveChoice::Save, true, true},
        {"New, Discard", New, TSaveChoice::Discard, false, true},
        {"New, Cancel", New, TSaveChoice::Cancel, false, false},
        {"Open, Save", Open, TSaveChoice::Save, true, true},
        {"Open, Discard", Open, TSaveChoice::Discard, false, true},
        {"Open, Cancel", Open, TSaveChoice::Cancel, false, false},
    };
    for (const Case& c : cases) {
        if (document.IsModified())
            modal.SaveChanges.push_back(TSaveChoice::Discard);  // the last case's change
        OpenEdited();
        modal.Questions.clear();
        modal.OpenDialogs.clear();
        modal.SaveChanges.push_back(c.answer);
        modal.OpenFiles.push_back(QString());  // the file dialog, if shown, is cancelled
        document.Selection = {ekDragElement, 0};
        c.command == New ? document.New() : document.Open();
        EXPECT_EQ(modal.Questions, QStringList{QStringLiteral("Save changes to glider.par?")}) << c.name;
        EXPECT_EQ(modal.OpenDialogs.size(), c.goesOn ? 1u : 0u) << c.name;
        EXPECT_EQ(ReadBytes(Path("glider.par")).find("9                             //Masse") != std::string::npos,
                  c.saved)
            << c.name;
        EXPECT_EQ(model->Mass, 9) << c.name;  // a cancelled file dialog changes nothing
        EXPECT_EQ(document.Selection.Kind, 0) << c.name;
        modal.OpenFiles.clear();
        WriteBytes(Path("glider.par"), SmallPar);
        QFile::remove(Path("glider.bak"));
    }
}

TEST_F(DocumentAlone, NoQuestionWhileAMeshLoadsOrWhenNothingChanged)
{
    EXPECT_TRUE(document.ConfirmDiscard());  // nothing changed since the start
    model->Mass = 7;
    document.Loading = true;
    EXPECT_FALSE(document.ConfirmDiscard());
    EXPECT_TRUE(modal.Questions.isEmpty());
    document.Loading = false;
    modal.SaveChanges.push_back(TSaveChoice::Discard);
    EXPECT_TRUE(document.ConfirmDiscard());
    EXPECT_EQ(modal.Questions, QStringList{QStringLiteral("Save changes to the new parameter file?")});
}

TEST_F(DocumentAlone, RecentFilesKeepTheLastEightAndForgetOneThatIsGone)
{
    QStringList meshes;
    for (int i = 0; i < 10; ++i) {
        meshes << Mesh(QStringLiteral("m%1.x").arg(i));
        ASSERT_TRUE(document.OpenDocument(meshes.last(), true));
    }
    QStringList recent = document.RecentFiles();
    ASSERT_EQ(recent.size(), 8);
    EXPECT_EQ(recent.first(), QFileInfo(meshes[9]).absoluteFilePath());
    EXPECT_EQ(recent.last(), QFileInfo(meshes[2]).absoluteFilePath());

    document.OpenRecentFile(recent[3]);
    EXPECT_EQ(document.DocumentPath, Path("m6.par").toStdString());
    EXPECT_EQ(document.RecentFiles().first(), QFileInfo(meshes[6]).absoluteFilePath());

    QFile::remove(meshes[5]);
    const QString gone = QFileInfo(meshes[5]).absoluteFilePath();
    document.OpenRecentFile(gone);
    EXPECT_EQ(modal.Errors, QStringList{gone + QStringLiteral(" is no longer there.")});
    EXPECT_FALSE(document.RecentFiles().contains(gone));
    EXPECT_EQ(document.DocumentPath, Path("m6.par").toStdString());

    // The next start's open dialog begins where the last file came from.
    TDocument next{*model};
    next.Start(QDir::rootPath());
    EXPECT_EQ(next.OpenDialogInitialDir, folder.path());
}

TEST_F(DocumentAlone, EditsRaiseOneChangeNamingWhatTheyTouched)
{
    changes.clear();
    const std::optional<TSelection> wing = document.BeginInsert(ekWing);
    ASSERT_TRUE(wing);
    EXPECT_EQ(model->PolarCount, 1);  // a new wing's polar 1
    // The new wing is announced before its dialog opens, so the windows
    // behind the dialog show it already.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].Part, TChangePart::Polars);
    EXPECT_EQ(changes[1].Part, TChangePart::Element);
    EXPECT_EQ(changes[1].Kind, ekWing);
    EXPECT_EQ(changes[1].Index, 0);
    document.EndInsert(*wing, false);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[2].Part, TChangePart::Element);
    EXPECT_EQ(changes[2].Kind, ekWing);
    EXPECT_EQ(changes[2].Index, 0);

    changes.clear();
    document.DeleteSelected();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(model->WingCount, 0);
    EXPECT_EQ(changes[0].Kind, ekWing);

    changes.clear();
    EXPECT_TRUE(document.Undo());  // the delete
    EXPECT_TRUE(document.Undo());  // the insert
    EXPECT_FALSE(document.Undo());
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(model->WingCount, 0);
    EXPECT_EQ(changes[1].Part, TChangePart::Element);
    EXPECT_EQ(changes[1].Kind, ekWing);
}

TEST_F(DocumentAlone, AFullListTakesNoInsertAndSaysSo)
{
    model->WheelCount = MaxWheels;
    changes.clear();
    EXPECT_FALSE(document.BeginInsert(ekWheel));
    EXPECT_EQ(modal.Errors, QStringList{QStringLiteral("The model already has 100 wheels, the most the editor can keep.")});
    EXPECT_EQ(model->WheelCount, MaxWheels);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(document.UndoHistory.Empty());
}

}  // namespace
