/*
 * Paints the chip: a rounded rectangle of the primary colour at 8 % at rest, 12 % hovered and 16 %
 * pressed, with the tinted symbol centred on it.
 */
#include "ui/kit/menu_chip.h"

#include <QPainterPath>

#include "ui/kit/symbols.h"

namespace zv {

void paintMenuChip(QPainter& painter, const QRect& rect, const QString& symbol, const QColor& tint, bool hovered,
                   bool pressed)
{
    // save/restore keep the antialiasing hint from leaking into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double opacity = pressed ? 0.16 : hovered ? 0.12 : 0.08;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect), 7, 7);
    painter.fillPath(shape, Theme::color(ColorRole::primary, opacity));
    constexpr int symbolSize = 14;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = symbolPixmap(symbol, symbolSize, tint, ratio);
    // In a 30 × 24 chip the 14-pixel symbol sits at offset (8, 5).
    painter.drawPixmap(rect.x() + (rect.width() - symbolSize) / 2, rect.y() + (rect.height() - symbolSize) / 2, pixmap);
    painter.restore();
}

}  // namespace zv
