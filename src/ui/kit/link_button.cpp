/*
 * Draws a frameless, fixed-size button as accent text, optionally after a 14-pixel symbol. The
 * text is underlined while hovered and darkened while pressed.
 */
#include "ui/kit/link_button.h"

#include <QPainter>

#include "ui/kit/symbols.h"
#include "ui/kit/theme.h"

namespace zv {

namespace {

constexpr int symbolSize = 14;
constexpr int gap = 5;

}  // namespace

LinkButton::LinkButton(QWidget* parent) : QAbstractButton(parent)
{
    setFont(Theme::font(TextStyle::callout));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LinkButton::setSymbol(const QString& name)
{
    symbol_ = name;
    // The symbol adds 19 pixels to the size hint, so the layout must ask again.
    updateGeometry();
    update();
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Example: text 60 wide with a symbol gives 60 + 2 + 14 + 5 = 81; the height is the taller of
    // the font line and the symbol, plus 4.
    int width = metrics.horizontalAdvance(text()) + 2;
    if (!symbol_.isEmpty()) width += symbolSize + gap;
    return {width, std::max(metrics.height(), symbolSize) + 4};
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor colour = Theme::color(ColorRole::accent);
    // darker(125) keeps 80 % of the brightness.
    if (isDown()) colour = colour.darker(125);
    int x = 0;
    if (!symbol_.isEmpty()) {
        painter.drawPixmap(0, (height() - symbolSize) / 2, symbolPixmap(symbol_, symbolSize, colour, devicePixelRatioF()));
        x = symbolSize + gap;
    }
    QFont f = font();
    f.setUnderline(underMouse());
    painter.setFont(f);
    painter.setPen(colour);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(Theme::color(ColorRole::accent, 0.5), 1));
        // Inset one pixel on the right and bottom so the 1-pixel outline lands inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace zv
