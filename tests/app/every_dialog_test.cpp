// What every dialog of the editor shares, tested over all of them at once: a
// number's widest text fits each edit, and minimising and restoring a dialog
// keeps what was typed.
#include "collision_point_dialog.h"
#include "drag_dialog.h"
#include "edit_elements_grid.h"
#include "edit_polar_dialog.h"
#include "fuselage_dialog.h"
#include "hook_dialog.h"
#include "main_data_dialog.h"
#include "number_format.h"
#include "propulsion_dialog.h"
#include "readme_editor.h"
#include "wheel_dialog.h"
#include "wing_dialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableWidget>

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

// The room an edit leaves its text, as QLineEdit lays it out when it paints.
int TextRoom(const QLineEdit* edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->contentsRect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    constexpr int horizontalMargin = 2;  // QLineEdit's own, each side
    return contents.marginsRemoved(edit->textMargins()).width() - 2 * horizontalMargin;
}

TEST_F(EveryDialog, EveryEditShowsTheWidestNumberWhole)
{
    for (const QChar separator : {QChar(u'.'), QChar(u',')}) {
        SetDecimalSeparator(separator);
        for (const auto& dialog : dialogs) {
            SCOPED_TRACE(dialog->objectName().toStdString());
            dialog->show();
            for (const QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
                // The combo box's edit holds a polar number, no measurement.
                if (edit->parentWidget()->inherits("QComboBox"))
                    continue;
                const QFontMetrics metrics(edit->font());
                for (const QString& text : WidestNumberTexts())
                    EXPECT_LE(metrics.horizontalAdvance(text), TextRoom(edit))
                        << edit->objectName().toStdString() << " cuts off " << text.toStdString();
            }
            for (const QTableWidget* grid : dialog->findChildren<QTableWidget*>()) {
                const QFontMetrics metrics(grid->font());
                for (int c = 0; c < grid->columnCount(); ++c) {
                    // The cell's editor has no frame; 2 pixels each side are its margins.
                    for (const QString& text : WidestNumberTexts())
                        EXPECT_LE(metrics.horizontalAdvance(text) + 4, grid->columnWidth(c))
                            << "column " << c << " cuts off " << text.toStdString();
                }
            }
            dialog->hide();
        }
    }
    SetDecimalSeparator(QChar());
}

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
