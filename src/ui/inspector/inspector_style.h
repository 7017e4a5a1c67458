#pragma once
// Colours, fonts and symbols the inspector draws with, read from the widget's palette at paint
// time so that a theme switch repaints everything.

#include <string>

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>

class QWidget;

namespace zv::inspector_style {

QColor accent(const QWidget* widget);
QColor primary(const QWidget* widget);
QColor secondary(const QWidget* widget);
QColor destructive();

// Fonts in pixels: callout 12, caption 10, body 13.
QFont calloutFont();
QFont captionFont();
QFont bodyFont();
// Digits of equal width for read-outs and times.
QFont monoDigitsFont(int pixelSize);

// A symbol of the bundled set tinted in `color`, `pixelSize` high; a null pixmap for an
// unknown name.
QPixmap symbolPixmap(const std::string& name, const QColor& color, int pixelSize, qreal devicePixelRatio = 1);
QIcon symbolIcon(const std::string& name, const QColor& color, int pixelSize);

}  // namespace zv::inspector_style
