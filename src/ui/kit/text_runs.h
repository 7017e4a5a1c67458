#pragma once
// Texts a widget paints itself. A painted widget reports each text it draws, with the rectangle
// it was given (widget coordinates) and the font, so the screens' text check can tell clipped,
// overlapping or unreadable text in custom painting as it does for labels and buttons.

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

namespace zv {

struct TextRun {
    QString text;
    QRect rect;            // where the text is drawn, widget coordinates
    QFont font;
    bool mayElide = false; // outside text (a device or file name) that is elided on purpose
};

class TextRunSource {
public:
    virtual ~TextRunSource() = default;
    // The texts as the last paint drew them (or as the next would).
    virtual QList<TextRun> textRuns() const = 0;
};

}  // namespace zv
