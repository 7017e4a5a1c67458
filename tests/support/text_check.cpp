/*
 * Checks a widget tree for text the user cannot read properly. checkTexts gathers root and its
 * visible descendants, flags widgets that stick out of an ancestor, turns their texts into Items
 * through collect, then judges each Item for clipping, glyphs the font lacks and ink in the
 * grabbed picture. Finally it compares texts and controls pairwise for overlaps. Each problem
 * names its kind, text and widget; describe prints them and hasProblem searches them.
 */
#include "support/text_check.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "ui/kit/text_runs.h"

namespace zv::testing {

namespace {

// One text to judge; textRect is in the owning widget's coordinates, and clipped is settled in
// collect before any picture is taken.
struct Item {
    QWidget* widget = nullptr;
    QString text;
    QRect textRect;     // widget coordinates: where the text is drawn
    QFont font;
    bool clipped = false;
    bool control = false;  // takes part in the overlap check with its whole rectangle
    int run = -1;          // index of a painted run, -1 for a widget's own text
};

QString nameOf(const QWidget* widget)
{
    // Class name, with "#objectName" when set, e.g. "QLabel#title".
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) name += QLatin1Char('#') + widget->objectName();
    return name;
}

// A widget whose dynamic property zvMayElide is true may shorten its text, so its clipping goes
// unreported.
bool mayElide(const QWidget* widget) { return widget->property("zvMayElide").toBool(); }

QString withoutMnemonics(QString text)
{
    // "&&" is parked on \x01 so that only single ampersands go: "Save && &Quit" becomes "Save &
    // Quit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

QString labelText(const QLabel* label)
{
    const Qt::TextFormat format = label->textFormat();
    // Rich text is reduced to plain text so tags count neither for width nor for glyphs.
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    }
    return label->text();
}

// Whether a label shows its text shortened: an ellipsis more than in its whole text, which such
// a label keeps as its tooltip or accessible name. A cut text is clipped as surely as one drawn
// past its edge, even where the label has the room for what it shows.
bool shortened(const QLabel* label, const QString& shown)
{
    const QChar ellipsis(0x2026);
    // E.g. tooltip "Quarterly report" and shown "Quarterly…": one ellipsis against none means
    // shortened; with neither tooltip nor accessible name this never holds.
    for (const QString& whole : {label->toolTip(), label->accessibleName()})
        if (!whole.isEmpty() && shown.count(ellipsis) > whole.count(ellipsis)) return true;
    return false;
}

bool contains(const QWidget* ancestor, const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

// Items of one widget: its own text, or the runs it paints.
void collect(QWidget* widget, std::vector<Item>& items)
{
    // A widget that reports text runs is judged by those runs alone, before the label, button and
    // combo cases.
    if (const auto* source = dynamic_cast<const TextRunSource*>(widget)) {
        const QList<TextRun> runs = source->textRuns();
        for (int i = 0; i < runs.size(); ++i) {
            const TextRun& run = runs[i];
            if (run.text.trimmed().isEmpty()) continue;
            const QFontMetrics metrics(run.font);
            const QSize needed = metrics.size(0, run.text);
            Item item{widget, run.text, run.rect, run.font};
            // Clipped when the text is wider than its rectangle, or taller by more than 2 pixels,
            // unless the run may elide.
            item.clipped = !run.mayElide && (needed.width() > run.rect.width() || metrics.height() > run.rect.height() + 2);
            item.run = i;
            items.push_back(item);
        }
        return;
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        const QString text = labelText(label);
        if (text.trimmed().isEmpty()) return;
        // The margin is taken off each side of the contents rectangle.
        const QRect contents = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                              -label->margin());
        const QFontMetrics metrics(label->font());
        Item item{label, text, contents, label->font()};
        if (label->wordWrap()) {
            // Clipped when the height the label needs at its width exceeds the height it has.
            item.clipped = label->heightForWidth(label->width()) > label->height();
            // Every line, broken where the label breaks it, must fit the width.
            QString laidOut = text;
            laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
            QTextLayout lines(laidOut, label->font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            lines.setTextOption(option);
            lines.beginLayout();
            for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine()) {
                line.setLineWidth(contents.width());
                // A line wider than the width is a word too long to break; the half pixel allows
                // for fractional widths.
                if (line.naturalTextWidth() > contents.width() + 0.5) item.clipped = true;
            }
            lines.endLayout();
        } else {
            const QSize needed = metrics.size(0, text);
            item.clipped = needed.width() > contents.width() || needed.height() > contents.height() + 2;
            // The text rectangle shrinks to where the alignment puts the text: a right-aligned
            // label 200 wide needing 80 keeps its rightmost 80 pixels.
            item.textRect = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                                needed.boundedTo(contents.size()), contents);
        }
        if (shortened(label, text)) item.clipped = true;
        // Set last, so it overrides both the size test and the ellipsis test.
        if (mayElide(label)) item.clipped = false;
        items.push_back(item);
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        const QString text = withoutMnemonics(button->text());
        if (text.trimmed().isEmpty()) return;
        Item item{button, text, button->rect(), button->font()};
        const QSize hint = button->sizeHint();
        // Clipped when the size hint exceeds the button's size; the button's whole rectangle
        // stands as its text rectangle.
        item.clipped = !mayElide(button) && (hint.width() > button->width() || hint.height() > button->height());
        item.control = true;
        items.push_back(item);
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        const QString text = combo->currentText();
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        // The part of the combo box where the style draws the current text.
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        Item item{combo, text, field, combo->font()};
        // Only width counts, and an empty current text is never clipped.
        item.clipped = !text.isEmpty() && !mayElide(combo) &&
                       QFontMetrics(combo->font()).horizontalAdvance(text) > field.width();
        item.control = true;
        items.push_back(item);
        return;
    }
}

bool isControl(const QWidget* widget)
{
    // These take part in the overlap check with their whole rectangle even when collect made no
    // Item for them, as for sliders and line edits.
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QLineEdit*>(widget);
}

bool missingGlyph(const QString& text, const QFont& font)
{
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    // Lines are created without a width until the text is used up, only so that glyph runs exist.
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 glyph : run.glyphIndexes())
            if (glyph == 0) return true;
    return false;
}

// Whether any pixel of `rect` (image coordinates) differs clearly from the rectangle's most
// common colour.
bool inked(const QImage& image, QRect rect)
{
    // An empty intersection has no ink, so text wholly outside the picture is reported.
    rect = rect.intersected(image.rect());
    if (rect.isEmpty()) return false;
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) ++counts[image.pixel(x, y)];
    QRgb common = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            common = it.key();
        }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QRgb c = it.key();
        const int difference = std::abs(qRed(c) - qRed(common)) + std::abs(qGreen(c) - qGreen(common)) +
                               std::abs(qBlue(c) - qBlue(common));
        // The most common colour stands for background; a pixel is ink when red, green and blue
        // differ from it by over 60 in total: on white, grey (200,200,200) differs by 165, a faint
        // edge (240,240,240) by 45.
        if (difference > 60) return true;
    }
    return false;
}

bool scrolledContent(const QWidget* widget, const QWidget* root)
{
    // Only scroll areas strictly between the widget and root count.
    for (const QWidget* w = widget->parentWidget(); w && w != root; w = w->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(w)) return true;
    return false;
}

// The part of `rect` (in `widget`'s coordinates) that its ancestors up to the root leave
// showing, in the root's coordinates: a text scrolled out of its scroll area shows nothing.
QRect shownPart(const QWidget* widget, QRect rect, const QWidget* root)
{
    QRect shown(widget->mapTo(root, rect.topLeft()), rect.size());
    // Each ancestor up to and including root trims the rectangle; the widget's own rectangle does
    // not.
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        shown &= QRect(w->mapTo(root, QPoint(0, 0)), w->size());
        if (w == root) break;
    }
    return shown;
}

}  // namespace

std::vector<TextProblem> checkTexts(QWidget* root)
{
    std::vector<TextProblem> problems;
    std::vector<QWidget*> widgets{root};
    // Windows are left out, and isVisibleTo(root) leaves out widgets hidden themselves or under a
    // hidden parent.
    for (QWidget* child : root->findChildren<QWidget*>())
        if (!child->isWindow() && child->isVisibleTo(root)) widgets.push_back(child);

    // Outside: each widget within every ancestor up to the root (scrolled content excepted).
    for (QWidget* widget : widgets) {
        if (widget == root || scrolledContent(widget, root)) continue;
        for (QWidget* ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            const QRect mapped(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
            // One report per widget, at the first ancestor it sticks out of.
            if (!ancestor->rect().contains(mapped)) {
                problems.push_back({QStringLiteral("outside"), QString(), nameOf(widget) + QStringLiteral(" in ") + nameOf(ancestor)});
                break;
            }
            if (ancestor == root) break;
        }
    }

    std::vector<Item> items;
    for (QWidget* widget : widgets) collect(widget, items);
    // RGB32 keeps colours comparable pixel by pixel; the device pixel ratio maps logical
    // rectangles onto grabbed pixels.
    const QImage image = root->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double ratio = image.devicePixelRatio();

    for (const Item& item : items) {
        if (item.clipped) problems.push_back({QStringLiteral("clipped"), item.text, nameOf(item.widget)});
        if (missingGlyph(item.text, item.font))
            problems.push_back({QStringLiteral("missing glyph"), item.text, nameOf(item.widget)});
        const QRect inRoot = shownPart(item.widget, item.textRect, root);
        // Scrolled out of sight: nothing to see, so no ink to ask for.
        if (inRoot.isEmpty() && scrolledContent(item.widget, root)) continue;
        // With ratio 2, the logical rectangle (10, 5, 40×12) covers pixels (20, 10, 80×24).
        const QRect pixels(QPoint(qRound(inRoot.x() * ratio), qRound(inRoot.y() * ratio)),
                           QSize(qRound(inRoot.width() * ratio), qRound(inRoot.height() * ratio)));
        if (!inked(image, pixels)) problems.push_back({QStringLiteral("no ink"), item.text, nameOf(item.widget)});
    }

    // Overlap: texts and controls of unrelated widgets, and painted runs of one widget.
    struct Box {
        QWidget* widget;
        QRect rect;
        QString text;
        int run;
    };
    std::vector<Box> boxes;
    for (const Item& item : items) {
        // Buttons and combo boxes take part with the whole widget, other items with their text
        // rectangle only.
        const QRect local = item.control ? item.widget->rect() : item.textRect;
        // Only the part its ancestors show can overlap anything (a card half scrolled out of a list
        // does not reach the buttons under the list).
        boxes.push_back({item.widget, shownPart(item.widget, local, root), item.text, item.run});
    }
    // Controls without an Item, such as sliders, line edits and buttons with no text, still count,
    // with no text and run -1.
    for (QWidget* widget : widgets)
        if (isControl(widget) && std::none_of(items.begin(), items.end(), [&](const Item& i) { return i.widget == widget; }))
            boxes.push_back({widget, shownPart(widget, widget->rect(), root), QString(), -1});
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Box& a = boxes[i];
            const Box& b = boxes[j];
            // Within one widget only two of its painted runs are compared; across widgets, an
            // ancestor and its descendant never count as overlapping.
            if (a.widget == b.widget) {
                if (a.run < 0 || b.run < 0) continue;
            } else if (contains(a.widget, b.widget) || contains(b.widget, a.widget)) {
                continue;
            }
            if (a.rect.intersects(b.rect))
                problems.push_back({QStringLiteral("overlap"), a.text + QStringLiteral(" / ") + b.text,
                                    nameOf(a.widget) + QStringLiteral(" / ") + nameOf(b.widget)});
        }
    }
    return problems;
}

std::string describe(const std::vector<TextProblem>& problems)
{
    std::string out;
    for (const TextProblem& problem : problems)
        out += (problem.kind + QStringLiteral(": \"") + problem.text + QStringLiteral("\" at ") + problem.where)
                   .toStdString() +
               "\n";
    return out;
}

bool hasProblem(const std::vector<TextProblem>& problems, const QString& kind)
{
    // True when at least one problem has exactly this kind, such as "clipped" or "overlap".
    return std::any_of(problems.begin(), problems.end(), [&](const TextProblem& p) { return p.kind == kind; });
}

}  // namespace zv::testing
