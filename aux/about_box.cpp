#include "about_box.h"

#include "kestrix_version.h"
#include "modal_seam.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr QPoint PictureOrigin(8, 8);
// Where the picture would be when there is none: the size of ours.
constexpr QSize PictureSize(351, 208);
const QColor Backdrop(16, 20, 40);

QLabel* WhiteLabel(QWidget* parent, const QString& text, QPoint at, int pixelSize, bool boldItalic = false)
{
    auto* label = new QLabel(text, parent);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setBold(boldItalic);
    font.setItalic(boldItalic);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->move(at);
    label->adjustSize();
    return label;
}

// The title in 24 pixels is wider than its place in Arial and its metric
// twins; rather than run off the box it steps down until it fits.
void FitTitle(QLabel* title, QSize place)
{
    QFont font = title->font();
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(title->text()) > place.width())
        font.setPixelSize(font.pixelSize() - 1);
    title->setFont(font);
    title->setGeometry(QRect(title->pos(), place));
}

}  // namespace

QString TAboutBox::DefaultPictureFile()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("About.jpg"));
}

TAboutBox::TAboutBox(QWidget* parent, const QString& pictureFile) : QDialog(parent), PictureFile(pictureFile)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(367, 257);

    Title = WhiteLabel(this, QStringLiteral("Kestrix-Model Parameter Editor"), {18, 40}, 24, true);
    FitTitle(Title, QSize(326, 28));
    Version = WhiteLabel(this, QStringLiteral("Version ") + QString::fromLatin1(KestrixVersion), {128, 96}, 21);
    Author = WhiteLabel(this, QStringLiteral("by the Kestrix developers"), {88, 160}, 21);
    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    OkBtn->setGeometry(152, 224, 75, 25);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormCreate();
}

TAboutBox::~TAboutBox() { FormDestroy(); }

void TAboutBox::FormCreate()
{
    FPicture = QImage();
    QFile file(PictureFile);
    if (!file.open(QIODevice::ReadOnly)) {
        Modal().ShowError(nullptr, QStringLiteral("Cannot open file %1").arg(QFileInfo(PictureFile).absoluteFilePath()));
        return;
    }
    // Always the JPEG decoder, whatever the file holds: a picture of another
    // kind under this name is as wrong as a broken one.
    QImageReader reader(&file, "jpeg");
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QImage image = reader.read();
    if (image.isNull()) {
        Modal().ShowError(nullptr, QStringLiteral("JPEG error #%1\n%2: %3")
                                       .arg(static_cast<int>(reader.error()))
                                       .arg(QFileInfo(PictureFile).absoluteFilePath(), reader.errorString()));
        return;
    }
    // Decoded once into the screen's format, so that painting only copies.
    FPicture = image.convertToFormat(QImage::Format_RGB32);
}

void TAboutBox::FormDestroy() { FPicture = QImage(); }

void TAboutBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    FormPaint(painter);
}

void TAboutBox::FormPaint(QPainter& painter) const
{
    if (FPicture.isNull())
        painter.fillRect(QRect(PictureOrigin, PictureSize), Backdrop);
    else
        painter.drawImage(PictureOrigin, FPicture);
}
