#include "render/arrow_cursor.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace zv {

namespace {

constexpr double kScale = 2;
constexpr QSizeF kPointSize{20, 26};
constexpr QPointF kTip{3, 3};

ArrowCursor drawArrow()
{
    // Outline in points, top-left origin: the tip, down the left edge, the notch, the tail, back
    // up to the right shoulder.
    QPainterPath path;
    path.moveTo(kTip);
    path.lineTo(3, 20.5);
    path.lineTo(7.3, 16.5);
    path.lineTo(10.2, 23.2);
    path.lineTo(13.1, 22.0);
    path.lineTo(10.3, 15.5);
    path.lineTo(16.0, 15.5);
    path.closeSubpath();

    QImage canvas(static_cast<int>(kPointSize.width() * kScale), static_cast<int>(kPointSize.height() * kScale),
                  QImage::Format_RGBA8888_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(kScale, kScale);
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::black);
        painter.drawPath(path);
    }
    return {imageFromQImage(canvas), kPointSize, kTip, kScale};
}

}  // namespace

const ArrowCursor& arrowCursor()
{
    static const ArrowCursor cursor = drawArrow();
    return cursor;
}

}  // namespace zv
