#include "ui/inspector/inspector_style.h"

#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

#include "imaging/symbols.h"

namespace zv::inspector_style {

QColor accent(const QWidget* widget)
{
    return widget->palette().color(QPalette::Highlight);
}

QColor primary(const QWidget* widget)
{
    return widget->palette().color(QPalette::WindowText);
}

QColor secondary(const QWidget* widget)
{
    QColor color = primary(widget);
    color.setAlphaF(0.55f);
    return color;
}

QColor destructive()
{
    return QColor(0xFF, 0x3B, 0x30);
}

static QFont sized(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont calloutFont() { return sized(12); }
QFont captionFont() { return sized(10); }
QFont bodyFont() { return sized(13); }

QFont monoDigitsFont(int pixelSize)
{
    // DejaVu Sans and Noto Sans draw their digits at one width already.
    QFont font = sized(pixelSize);
    font.setFamilies({"DejaVu Sans", "Noto Sans"});
    return font;
}

QPixmap symbolPixmap(const std::string& name, const QColor& color, int pixelSize, qreal devicePixelRatio)
{
    const Color tint{color.redF(), color.greenF(), color.blueF(), color.alphaF()};
    const Image image = symbolImage(name, pixelSize * devicePixelRatio, tint);
    if (image.isNull()) return {};
    QPixmap pixmap = QPixmap::fromImage(image.qimage().copy());
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon symbolIcon(const std::string& name, const QColor& color, int pixelSize)
{
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) {
        const QPixmap pixmap = symbolPixmap(name, color, pixelSize, ratio);
        if (!pixmap.isNull()) icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace zv::inspector_style
