#pragma once
// The editor's colours and fonts, read at paint time from the shared theme, so a
// theme switch is a repaint.
//
// Main thread.

#include <QColor>
#include <QFont>

class QWidget;

namespace zv {

struct EditorColors {
    QColor primary;            // text and strokes
    QColor secondary;          // quieter text and symbols
    QColor tertiary;
    QColor separator;
    QColor windowBackground;
    QColor controlBackground;  // the canvas behind the player
    QColor material;           // the chips' capsule
    QColor accent;
    QColor green;
    QColor orange;
    QColor blue;
    QColor red;
};

EditorColors editorColors(const QWidget& widget);

// Fonts in logical pixels: callout 12, caption 10, title-3 15.
QFont calloutFont(bool semibold = false);
QFont captionFont(bool medium = false);
QFont monospacedDigits(QFont font);

}  // namespace zv
