// What every dialog of the editor shares, tested over all of them at once:
// minimising and restoring a dialog keeps what was typed.
#include "collision_point_dialog.h"
#include "drag_dialog.h"
#include "edit_elements_grid.h"
#include "edit_polar_dialog.h"
#include "fuselage_dialog.h"
#include "hook_dialog.h"
#include "main_data_dialog.h"
#include "propulsion_dialog.h"
#include "readme_editor.h"
#include "wheel_dialog.h"
#include "wing_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Every dialog on a parameter set with one element of each kind.
class EveryDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        model->MotorCount = model->WingCount = model->DragCount = model->PointCount = model->WheelCount = 1;
        SetInsertDefaults(model->Motors[0]);
        SetInsertDefaults(model->Wings[0]);
        SetInsertDefaults(model->DragElements[0]);
        SetInsertDefaults(model->CollisionPoints[0]);
        SetInsertDefaults(model->Wheels[0]);
        model->FuselageCount = 1;
        model->Fuselages[0].PolarNumber = 1;
        model->Fuselages[0].YDirection = {0, 1, 0};
        InitNewProfil(*model);
        model->Info = {"", "A line of text."};
        auto wing = std::make_unique<TForm3>(nullptr, *model);
        auto grid = std::make_unique<TForm12>(*wing);
        wing->Form12 = grid.get();
        dialogs.push_back(std::make_unique<TForm2>(nullptr, *model));
        dialogs.push_back(std::make_unique<TForm4>(nullptr, *model));
        dialogs.push_back(std::make_unique<TForm5>(nullptr, *model));
        dialogs.push_back(std::make_unique<TForm6>(nullptr, *model));
        dialogs.push_back(std::make_unique<TForm7>(nullptr, *model));
        dialogs.push_back(std::make_unique<TForm10>(nullptr, *model));
        dialogs.push_back(std::make_unique<TForm11>(nullptr, *model));
        dialogs.push_back(std::make_unique<TForm8>(nullptr, *model));
        dialogs.push_back(std::make_unique<TForm13>(nullptr, *model));
        // The grid belongs to the wing dialog and goes before it.
        dialogs.push_back(std::move(grid));
        dialogs.push_back(std::move(wing));
    }

    void TearDown() override
    {
        while (!dialogs.empty())
            dialogs.pop_back();
    }

    std::unique_ptr<TModelData> model = std::make_unique<TModelData>();
    std::vector<std::unique_ptr<QDialog>> dialogs;
};

// The window system shows a dialog again after a minimise (a spontaneous
// show): only the program's own showing fills it from the model.
TEST_F(EveryDialog, MinimisingAndRestoringKeepsWhatWasTyped)
{
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        dialog->show();
        QApplication::processEvents();
        const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
        QPlainTextEdit* memo = dialog->findChild<QPlainTextEdit*>();
        QLineEdit* edit = edits.isEmpty() ? nullptr : edits.first();
        if (edit)
            edit->setText(QStringLiteral("12345"));
        if (memo)
            memo->setPlainText(QStringLiteral("typed"));
        dialog->showMinimized();
        QApplication::processEvents();
        dialog->showNormal();
        QApplication::processEvents();
        if (edit) {
            EXPECT_EQ(edit->text(), QStringLiteral("12345")) << edit->objectName().toStdString();
        }
        if (memo) {
            EXPECT_EQ(memo->toPlainText(), QStringLiteral("typed"));
        }
        dialog->hide();
    }
}

}  // namespace
