/*
 * Builds each row of the dub review. SentenceCard lays out the time, the source text, a painted
 * preview that is swapped for an editable TranslationField on first activation, a length column
 * and a ShortenButton. It creates the stale banner only when a line first turns stale. showUnit is
 * the single way state updates come in: it returns early when the unit and flags equal those last
 * shown. The syncing_ and sending_ flags keep edits from looping: syncing_ silences onEdit while
 * the card writes the state's text, and sending_ stops showUnit from overwriting the field during
 * the card's own onEdit call.
 */
#include "ui/screens/dub_review_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <array>

#include "ui/kit/link_button.h"
#include "ui/kit/symbols.h"
#include "ui/kit/themed_label.h"
#include "ui/screens/dub_review_rules.h"

namespace zv {

namespace {

constexpr int cardRadius = 6;

const QString staleText = QStringLiteral("Translation saved \u00b7 voice needs regeneration");
const QString regenerateText = QStringLiteral("Regenerate this sentence");

// A word-wrapped label that works out its height for a width once: the layout passes over the
// review's list ask every card's source sentence for the same few widths again and again.
class SourceLabel : public ThemedLabel {
public:
    using ThemedLabel::ThemedLabel;

    // The cached heights belong to the old text, so they are cleared before the text changes.
    void setSourceText(const QString& text)
    {
        forget();
        setText(text);
    }
    int heightForWidth(int width) const override
    {
        // A four-slot ring cache: a hit returns at once, and a miss computes the height and
        // overwrites the oldest slot. For example, a fifth distinct width replaces the first.
        for (const Known& known : known_)
            if (known.width == width) return known.height;
        const int height = ThemedLabel::heightForWidth(width);
        known_[next_] = {width, height};
        next_ = (next_ + 1) % known_.size();
        return height;
    }
    // The card gives the sentence the width left beside the time and the lengths, and its height
    // comes from heightForWidth: QLabel's own hints would lay the text out at up to three
    // made-up widths, for each of hundreds of cards.
    QSize minimumSizeHint() const override
    {
        // Eight average characters wide by one line, plus the margins: small enough that the
        // card's layout sets the width and heightForWidth sets the height.
        const QMargins margins = contentsMargins();
        return {fontMetrics().averageCharWidth() * 8 + margins.left() + margins.right(),
                fontMetrics().lineSpacing() + margins.top() + margins.bottom()};
    }
    QSize sizeHint() const override { return minimumSizeHint(); }

protected:
    void changeEvent(QEvent* event) override
    {
        // Font and style changes alter the line breaks, so the cached heights are dropped.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) forget();
        ThemedLabel::changeEvent(event);
    }

private:
    struct Known {
        // A width of −1 marks an empty slot.
        int width = -1;
        int height = 0;
    };
    void forget() { known_.fill(Known{}); }
    mutable std::array<Known, 4> known_{};
    mutable std::size_t next_ = 0;
};

}  // namespace

ReviewSpinner::ReviewSpinner(int size, QWidget* parent) : QWidget(parent)
{
    setFixedSize(size, size);
    // One turn per 900 ms, looping without end (a loop count of −1).
    turn_.setStartValue(0.0);
    turn_.setEndValue(360.0);
    turn_.setDuration(900);
    turn_.setLoopCount(-1);
    connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// The animation runs only while the spinner is shown, so hidden spinners do not keep repainting.
void ReviewSpinner::showEvent(QShowEvent*) { turn_.start(); }
void ReviewSpinner::hideEvent(QHideEvent*) { turn_.stop(); }

void ReviewSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is inset by 1.5 px so the 2 px pens stay inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setPen(QPen(Theme::color(ColorRole::primary, 0.15), 2));
    painter.drawEllipse(box);
    painter.setPen(QPen(Theme::color(ColorRole::secondary), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt's arc angles are in sixteenths of a degree, and positive angles run counter-clockwise, so
    // negating the value turns the 100° arc clockwise.
    painter.drawArc(box, static_cast<int>(-turn_.currentValue().toDouble() * 16), 100 * 16);
}

ShortenButton::ShortenButton(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(22, 22);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void ShortenButton::setBusy(bool busy)
{
    // An unchanged value returns early, so the repeated showUnit calls cost nothing.
    if (busy_ == busy) return;
    busy_ = busy;
    if (!spinner_ && busy) {
        // The spinner is made only on the first busy call. At 14 px and placed at (4, 4), it is
        // centred in the 22 px button.
        spinner_ = new ReviewSpinner(14, this);
        spinner_->move(4, 4);
    }
    if (spinner_) spinner_->setVisible(busy);
    update();
}

void ShortenButton::setTint(ColorRole tint)
{
    if (tint_ == tint) return;
    tint_ = tint;
    update();
}

void ShortenButton::paintEvent(QPaintEvent*)
{
    // While busy, the child spinner is the button's whole face and the symbol is not drawn.
    if (busy_) return;
    QPainter painter(this);
    QColor colour = Theme::color(tint_);
    // A disabled button fades its colour to 40% alpha; a pressed one darkens it.
    if (!isEnabled()) colour.setAlphaF(colour.alphaF() * 0.4);
    else if (isDown()) colour = colour.darker(125);
    constexpr int size = 15;
    painter.drawPixmap((width() - size) / 2, (height() - size) / 2,
                       symbolPixmap(QStringLiteral("wand.and.stars"), size, colour, devicePixelRatioF()));
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::color(ColorRole::accent, 0.5), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

SentenceCard::SentenceCard(const DubUnit& unit, QWidget* parent) : QWidget(parent), id_(static_cast<int>(unit.i))
{
    setObjectName(QStringLiteral("sentenceCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(8);
    row->setAlignment(Qt::AlignTop);

    time_ = new ThemedLabel(TextStyle::caption, ColorRole::secondary, this);
    time_->setFixedWidth(48);
    time_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row->addWidget(time_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts_ = texts;
    texts->setSpacing(3);
    texts->setContentsMargins(0, 0, 0, 0);
    auto* source = new SourceLabel(TextStyle::caption, ColorRole::secondary, this);
    source->setWordWrap(true);
    source->setSourceText(QString::fromStdString(unit.srcText));
    texts->addWidget(source);
    preview_ = new TranslationPreview(this);
    preview_->setObjectName(QStringLiteral("translationPreview"));
    // The preview hands its activation to activateField, which makes the field and passes on the
    // click's point.
    preview_->onActivate = [this](Qt::FocusReason reason, std::optional<QPoint> click) {
        activateField(reason, click);
    };
    texts->addWidget(preview_);

    row->addLayout(texts, 1);

    auto* lengthColumn = new QWidget(this);
    // At least 80 px, wider when "Too long" needs it in the interface's language.
    lengthColumn->setMinimumWidth(80);
    auto* lengths = new QVBoxLayout(lengthColumn);
    lengths->setContentsMargins(0, 0, 0, 0);
    lengths->setSpacing(3);
    stretch_ = new ThemedLabel(TextStyle::caption2, ColorRole::secondary, lengthColumn);
    stretch_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lengths->addWidget(stretch_);
    tooLong_ = new ThemedLabel(TextStyle::caption2, ColorRole::red, lengthColumn);
    QFont bold = tooLong_->font();
    bold.setBold(true);
    tooLong_->setFont(bold);
    tooLong_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    tooLong_->hide();
    lengths->addWidget(tooLong_);
    lengths->addStretch(1);
    row->addWidget(lengthColumn, 0, Qt::AlignTop);

    shorten_ = new ShortenButton(this);
    shorten_->setObjectName(QStringLiteral("shortenButton"));
    row->addWidget(shorten_, 0, Qt::AlignTop);

    connect(shorten_, &QAbstractButton::clicked, this, [this] {
        if (onShorten) onShorten(id_);
    });

    time_->setText(reviewStartTimeText(unit.srcStart));
    accessibleName_ = reviewFieldAccessibleName(unit);
    preview_->setAccessibleName(accessibleName_);
    // shown_ starts as the unit's text, so a first showUnit with the same text leaves the preview
    // alone.
    shown_ = unit.tgtText;
    preview_->setText(QString::fromStdString(unit.tgtText));
}

QWidget* SentenceCard::staleBanner()
{
    if (!banner_) makeBanner();
    return banner_;
}

LinkButton* SentenceCard::regenerateButton()
{
    if (!banner_) makeBanner();
    return regenerate_;
}

void SentenceCard::makeBanner()
{
    banner_ = new QWidget(this);
    banner_->setObjectName(QStringLiteral("staleBanner"));
    auto* bannerRow = new QHBoxLayout(banner_);
    bannerRow->setContentsMargins(0, 0, 0, 0);
    bannerRow->setSpacing(4);
    bannerRow->addWidget(new SymbolView(QStringLiteral("waveform.badge.exclamationmark"),
                                        Theme::pixelSize(TextStyle::caption2) + 2, ColorRole::orange, banner_));
    bannerRow->addWidget(new ThemedLabel(staleText, TextStyle::caption2, ColorRole::orange, banner_));
    bannerRow->addSpacing(6);
    regenerate_ = new LinkButton(banner_);
    regenerate_->setObjectName(QStringLiteral("regenerateButton"));
    regenerate_->setText(regenerateText);
    regenerate_->setSymbol(QStringLiteral("arrow.clockwise"));
    regenerate_->setFont(Theme::font(TextStyle::caption));
    bannerRow->addWidget(regenerate_);
    regenerateSpinner_ = new ReviewSpinner(12, banner_);
    regenerateSpinner_->hide();
    bannerRow->addWidget(regenerateSpinner_);
    bannerRow->addStretch(1);
    banner_->hide();
    texts_->addWidget(banner_);
    // Tab reaches the regenerate button right after the line's field, as if made with the card.
    QWidget::setTabOrder(field_ ? static_cast<QWidget*>(field_) : preview_, regenerate_);
    connect(regenerate_, &QAbstractButton::clicked, this, [this] {
        if (onRegenerate) onRegenerate(id_);
    });
    // When showUnit made the banner, shownUnit_ is already set, so the banner takes the flags just
    // stored. When staleBanner or regenerateButton asks for it before any showUnit, it stays
    // hidden.
    if (shownUnit_) showBannerFlags(shownFlags_);
}

void SentenceCard::showBannerFlags(const ReviewCardFlags& flags)
{
    banner_->setVisible(flags.stale);
    regenerate_->setVisible(!flags.regenerating);
    regenerateSpinner_->setVisible(flags.regenerating);
    regenerate_->setEnabled(flags.regenerateEnabled);
}

TranslationField* SentenceCard::field()
{
    if (!field_) makeField();
    return field_;
}

void SentenceCard::setFieldEventFilter(QObject* filter)
{
    // The filter is stored so that a field made later gets it in makeField.
    fieldFilter_ = filter;
    if (field_) field_->installEventFilter(filter);
    else preview_->installEventFilter(filter);
}

void SentenceCard::makeField()
{
    field_ = new TranslationField(this);
    field_->setObjectName(QStringLiteral("translationField"));
    field_->setAccessibleName(accessibleName_);
    // The field takes the preview's read-only state, which showUnit has kept current.
    field_->setReadOnly(preview_->isReadOnly());
    syncing_ = true;
    field_->setPlainText(preview_->text());
    syncing_ = false;
    connect(field_, &QPlainTextEdit::textChanged, this, [this] { fieldChanged(); });
    if (fieldFilter_) field_->installEventFilter(fieldFilter_);
    // The field takes the preview's place in the card and in the focus chain (Tab order).
    field_->setGeometry(preview_->geometry());
    // replaceWidget returns the layout item that held the preview; deleting it removes only that
    // item, not the widget.
    delete texts_->replaceWidget(preview_, field_);
    QWidget::setTabOrder(preview_, field_);
    field_->show();
    // Focus moves to the field before the preview hides, so hiding the preview does not pass the
    // focus on to another widget.
    if (preview_->hasFocus()) field_->setFocus(Qt::OtherFocusReason);
    preview_->hide();
    preview_->deleteLater();  // it may be in its own focus or mouse event now
    preview_ = nullptr;
}

void SentenceCard::activateField(Qt::FocusReason reason, std::optional<QPoint> click)
{
    TranslationField* editor = field();
    // The field lies where the preview lay: a click's point is the same in both.
    if (click) editor->setTextCursor(editor->cursorForPosition(editor->viewport()->mapFrom(editor, *click)));
    editor->setFocus(reason);
}

void SentenceCard::fieldChanged()
{
    // No edit is reported while the card writes the state's text, while field_->composing() is
    // true, or while the field is read-only.
    if (syncing_ || field_->composing() || field_->isReadOnly()) return;
    if (!onEdit) return;
    // The state answers with the text it kept (line breaks at the ends dropped); the field keeps
    // what was typed, cursor and all.
    sending_ = true;
    onEdit(id_, field_->toPlainText());
    sending_ = false;
}

void SentenceCard::showUnit(const DubUnit& unit, const ReviewCardFlags& flags)
{
    if (shownUnit_ && *shownUnit_ == unit && shownFlags_ == flags) return;
    shownUnit_ = unit;
    shownFlags_ = flags;
    // The comparison is with shown_, not with the field, so only a change in the state's text
    // counts. While sending_ is set the field already holds what was typed, and the state's
    // trimmed text is not pushed back.
    if (unit.tgtText != shown_) {
        shown_ = unit.tgtText;
        const QString text = QString::fromStdString(unit.tgtText);
        if (!field_) {
            preview_->setText(text);
        } else if (!sending_ && field_->toPlainText() != text) {
            syncing_ = true;
            field_->setPlainText(text);
            syncing_ = false;
        }
    }
    if (!field_) preview_->setReadOnly(!flags.editable);
    else if (field_->isReadOnly() == flags.editable) field_->setReadOnly(!flags.editable);
    showLength(unit);
    const ReviewCardLook look = reviewCardLook(unitIsTooLong(unit));
    // The background is repainted only when the red look flips, because paintEvent reads
    // tooLongLook_ rather than the unit.
    if (look.tooLongMark != tooLongLook_) {
        tooLongLook_ = look.tooLongMark;
        update();
    }
    tooLong_->setVisible(look.tooLongMark);
    shorten_->setTint(look.shortenTint);
    shorten_->setBusy(flags.shortening);
    shorten_->setEnabled(flags.shortenEnabled);
    // A banner is made only once a line turns stale. makeBanner applies the flags itself, and an
    // existing banner follows every later update, including a return to not stale.
    if (flags.stale && !banner_) makeBanner();
    else if (banner_) showBannerFlags(flags);
}

void SentenceCard::setTexts(const QString& tooLong, const QString& shortenTip, const QString& noSound)
{
    tooLong_->setText(tooLong);
    shorten_->setToolTip(shortenTip);
    shorten_->setAccessibleName(shortenTip);
    noSound_ = noSound;
    // Before any showUnit there is no unit to show a length for; later calls relabel the current
    // unit in the new language.
    if (shownUnit_) showLength(*shownUnit_);
}

void SentenceCard::showLength(const DubUnit& unit)
{
    // A line without sound has no length or speed to show: the mark stands in their place.
    const bool silent = hasNoSound(unit);
    stretch_->setText(silent ? noSound_ : reviewStretchText(unit.tgtDuration, unit.stretch));
    stretch_->setRole(silent ? ColorRole::orange : ColorRole::secondary);
}

void SentenceCard::paintEvent(QPaintEvent*)
{
    // The card is painted from the stored too-long flag, so painting needs neither the unit nor
    // the state.
    const ReviewCardLook look = reviewCardLook(tooLongLook_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cardRadius, cardRadius);
    painter.fillPath(shape, Theme::color(look.background, look.backgroundOpacity));
}

}  // namespace zv
