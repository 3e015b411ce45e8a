#include "readme_editor.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct ReadmeEditor : ::testing::Test {
    std::unique_ptr<TModelData> model = std::make_unique<TModelData>();
    std::unique_ptr<TForm13> form;
    void SetUp() override
    {
        model->Info = {"", "Trainer by J. M\xFCller", "  indented, with // and commas"};
        form = std::make_unique<TForm13>(nullptr, *model);
        form->show();
    }
};

TEST_F(ReadmeEditor, ShowsTheLinesWithAnEmptyFirstLine)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("ReadMe Editor"));
    EXPECT_EQ(form->Memo1->toPlainText(),
              QStringLiteral("\nTrainer by J. M\u00FCller\n  indented, with // and commas"));
}

TEST_F(ReadmeEditor, OkStoresTheLinesAsFileText)
{
    form->Memo1->setPlainText(QStringLiteral("Modell \u20AC 1\u00B0\nsecond line\n\u4E2D"));
    form->OkBtnClick();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    const InfoLines expected = {"Modell \x80 1\xB0", "second line", "?"};
    EXPECT_EQ(model->Info, expected);
}

TEST_F(ReadmeEditor, CancelKeepsTheLinesAndTheNextShowingShowsThem)
{
    const InfoLines before = model->Info;
    form->Memo1->setPlainText(QStringLiteral("changed"));
    form->CancelBtn->click();
    EXPECT_EQ(model->Info, before);
    form->show();
    EXPECT_EQ(form->Memo1->toPlainText().split('\n').size(), 3);
}

TEST_F(ReadmeEditor, AnEmptyMemoLeavesNoLines)
{
    form->Memo1->clear();
    form->OkBtnClick();
    EXPECT_TRUE(model->Info.empty());
}

TEST_F(ReadmeEditor, TheMemoGrowsWithTheWindowAndTheButtonsKeepTheirPlace)
{
    form->resize(800, 600);
    QApplication::processEvents();
    EXPECT_EQ(form->Memo1->geometry(), QRect(7, 8, 800 - 22, 600 - 86));
    EXPECT_EQ(form->height() - form->OkBtn->y(), 38);
    EXPECT_EQ(form->OkBtn->x(), 7);
}

}  // namespace

int main(int argc, char** argv)
{
    // No display is needed: the editor is plain widgets.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
