#include "toolbar_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int Size = 36;  // drawn at twice the button's picture size for sharp high-density screens

void Aircraft(QPainter& p, TToolbarPicture view)
{
    p.setPen(QPen(QColor(30, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(240, 190, 30));
    switch (view) {
    case TToolbarPicture::SideView: {
        QPainterPath body;
        body.moveTo(4, 20);
        body.lineTo(24, 17);
        body.lineTo(31, 8);
        body.lineTo(33, 8);
        body.lineTo(32, 22);
        body.lineTo(8, 24);
        body.closeSubpath();
        p.drawPath(body);
        p.drawLine(12, 16, 22, 16);
        break;
    }
    case TToolbarPicture::TopView:
        p.drawRect(QRectF(15.5, 3, 5, 30));
        p.drawRect(QRectF(3, 11, 30, 6));
        p.drawRect(QRectF(11, 27, 14, 4));
        break;
    case TToolbarPicture::FrontView:
        p.drawEllipse(QRectF(13, 13, 10, 10));
        p.drawLine(2, 16, 34, 16);
        p.drawLine(18, 13, 18, 4);
        p.drawLine(18, 23, 18, 31);
        break;
    default:
        break;
    }
}

void Draw(QPainter& p, TToolbarPicture picture)
{
    const QPen outline(QColor(30, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(outline);
    switch (picture) {
    case TToolbarPicture::New:
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({{8, 3}, {23, 3}, {29, 9}, {29, 33}, {8, 33}}));
        p.drawPolyline(QPolygonF({{23, 3}, {23, 9}, {29, 9}}));
        break;
    case TToolbarPicture::Open:
        p.setBrush(QColor(240, 200, 80));
        p.drawPolygon(QPolygonF({{3, 9}, {13, 9}, {16, 12}, {31, 12}, {31, 30}, {3, 30}}));
        p.setBrush(QColor(250, 220, 120));
        p.drawPolygon(QPolygonF({{3, 30}, {9, 17}, {34, 17}, {31, 30}}));
        break;
    case TToolbarPicture::Save:
        p.setBrush(QColor(60, 100, 180));
        p.drawRoundedRect(QRectF(4, 4, 28, 28), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(10, 4, 16, 10));
        p.drawRect(QRectF(9, 20, 18, 12));
        break;
    case TToolbarPicture::Undo: {
        p.setPen(QPen(QColor(30, 90, 170), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath arc;
        arc.moveTo(8, 14);
        arc.cubicTo(16, 6, 32, 8, 30, 22);
        arc.cubicTo(29, 28, 24, 31, 18, 31);
        p.drawPath(arc);
        p.setBrush(QColor(30, 90, 170));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({{3, 8}, {14, 9}, {6, 19}}));
        break;
    }
    case TToolbarPicture::ZoomIn:
    case TToolbarPicture::ZoomOut:
        p.setBrush(QColor(220, 235, 250));
        p.drawEllipse(QRectF(4, 4, 20, 20));
        p.setPen(QPen(QColor(30, 30, 30), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(22, 22, 32, 32);
        p.setPen(outline);
        p.drawLine(9, 14, 19, 14);
        if (picture == TToolbarPicture::ZoomIn)
            p.drawLine(14, 9, 14, 19);
        break;
    case TToolbarPicture::SideView:
    case TToolbarPicture::TopView:
    case TToolbarPicture::FrontView:
        Aircraft(p, picture);
        break;
    case TToolbarPicture::MainData: {
        // A weight: mass and inertia.
        p.setBrush(QColor(90, 90, 90));
        p.drawPolygon(QPolygonF({{10, 12}, {26, 12}, {32, 32}, {4, 32}}));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(13, 3, 10, 10));
        QFont f = p.font();
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(4, 16, 28, 14), Qt::AlignCenter, QStringLiteral("kg"));
        break;
    }
    case TToolbarPicture::None:
        break;
    }
}

}  // namespace

QIcon ToolbarPicture(TToolbarPicture picture)
{
    if (picture == TToolbarPicture::None)
        return {};
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    Draw(p, picture);
    p.end();
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}
