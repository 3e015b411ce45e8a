// The About box with its picture, without it, and with a file that is no
// JPEG: the errors go to error boxes and the box still works.
#include "about_box.h"

#include "scripted_modal.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#ifndef KESTRIX_ABOUT_JPG
#error "KESTRIX_ABOUT_JPG must name the committed About picture"
#endif
#ifndef KESTRIX_PICTURE_DIR
#error "KESTRIX_PICTURE_DIR must name a folder for the screenshots"
#endif

namespace {

const QColor Backdrop(16, 20, 40);

QImage Screenshot(TAboutBox& box, const char* name)
{
    QImage image = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.save(QDir(QStringLiteral(KESTRIX_PICTURE_DIR)).filePath(QString::fromLatin1(name)));
    return image;
}

// The shipped picture decodes (Qt reads JPEG through its plugin over
// libjpeg), and the box shows it under its labels.
TEST(AboutBox, ShowsThePictureUnderTheLabels)
{
    TScriptedModal modal;
    TAboutBox box(nullptr, QStringLiteral(KESTRIX_ABOUT_JPG));
    EXPECT_TRUE(modal.Errors.isEmpty()) << modal.Errors.join('\n').toStdString();
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(box.size(), QSize(367, 257));
    ASSERT_EQ(box.Picture().size(), QSize(351, 208));

    const struct {
        QLabel* label;
        const char* text;
        QPoint at;
        int pixelSize;
        bool boldItalic;
    } labels[] = {
        {box.Title, "Kestrix-Model Parameter Editor", {18, 40}, 24, true},
        {box.Version, "Version " KESTRIX_PROJECT_VERSION, {128, 96}, 21, false},
        {box.Author, "by the Kestrix developers", {88, 160}, 21, false},
    };
    for (const auto& l : labels) {
        EXPECT_EQ(l.label->text(), QString::fromLatin1(l.text));
        EXPECT_EQ(l.label->pos(), l.at) << l.text;
        EXPECT_LE(l.label->font().pixelSize(), l.pixelSize) << l.text;
        EXPECT_LE(l.label->x() + QFontMetrics(l.label->font()).horizontalAdvance(l.label->text()), 367 - 8) << l.text;
        EXPECT_EQ(l.label->font().bold(), l.boldItalic) << l.text;
        EXPECT_EQ(l.label->font().italic(), l.boldItalic) << l.text;
        EXPECT_EQ(l.label->palette().color(QPalette::WindowText), QColor(Qt::white)) << l.text;
    }
    EXPECT_EQ(box.Title->geometry(), QRect(18, 40, 326, 28));
    EXPECT_EQ(box.Version->font().pixelSize(), 21);
    EXPECT_EQ(box.OkBtn->geometry(), QRect(152, 224, 75, 25));
    EXPECT_EQ(box.OkBtn->text(), QStringLiteral("Ok"));

    const QImage shot = Screenshot(box, "about_box.png");
    // Away from the labels the picture shows as decoded, at (8, 8).
    for (const QPoint p : {QPoint(0, 0), QPoint(350, 207), QPoint(5, 120), QPoint(340, 190)})
        EXPECT_EQ(shot.pixel(p + QPoint(8, 8)), box.Picture().pixel(p)) << p.x() << "," << p.y();
    // Its top is dark enough for the white text.
    EXPECT_LT(qGray(box.Picture().pixel(170, 40)), 80);

    box.OkBtn->click();
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

struct BrokenCase {
    const char* name;
    QByteArray content;  // empty: the file is missing
    QString message;     // the error box's text, %1 the file's full path
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class AboutBoxWithoutPicture : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(AboutBoxWithoutPicture, ReportsItAndShowsTheLabelsOnADarkBackground)
{
    const BrokenCase& c = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("About.jpg"));
    if (!c.content.isEmpty()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
    }
    TScriptedModal modal;
    TAboutBox box(nullptr, path);
    EXPECT_EQ(modal.Errors, QStringList{c.message.arg(path)});
    EXPECT_TRUE(box.Picture().isNull());
    const QImage shot = Screenshot(box, (std::string("about_box_") + c.name + ".png").c_str());
    EXPECT_EQ(QColor(shot.pixel(10, 10)), Backdrop);
    EXPECT_EQ(QColor(shot.pixel(350, 200)), Backdrop);
    EXPECT_TRUE(box.Title->isVisibleTo(&box));
    box.OkBtn->click();
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

const BrokenCase Broken[] = {
    {"missing", {}, "Cannot open file %1"},
    {"not_a_jpeg", "About this editor\n", "JPEG error #4\n%1: Unable to read image data"},
    {"png_under_the_name", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "JPEG error #4\n%1: Unable to read image data"},
};

INSTANTIATE_TEST_SUITE_P(Pictures, AboutBoxWithoutPicture, ::testing::ValuesIn(Broken),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

TEST(AboutBox, LooksBesideTheExecutable)
{
    EXPECT_EQ(TAboutBox::DefaultPictureFile(),
              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("About.jpg")));
}

}  // namespace
