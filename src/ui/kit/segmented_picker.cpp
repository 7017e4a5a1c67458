/*
 * Lays out one checkable segment per option in a row with no spacing, on a track the picker paints
 * itself; each segment paints its face over it. A QButtonGroup gives segment i the id i, the index
 * of its value in values_, so a click maps straight to a value and is reported through onChoose.
 * setOptions rebuilds all segments; setTitles and setValue work on the existing ones.
 */
#include "ui/kit/segmented_picker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/theme.h"

namespace zv {

namespace {

class Segment : public QAbstractButton {
public:
    explicit Segment(QWidget* parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Example: with a 16-pixel font line the height is the 22 minimum, and an 18-pixel line
        // gives 24; the width is the text plus 10 on each side.
        return {metrics.horizontalAdvance(text()) + 20, std::max(22, metrics.height() + 6)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSegmentFace(painter, QRectF(rect()), isChecked(), underMouse());
        painter.setPen(Theme::color(ColorRole::primary));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

void paintSegmentTrack(QPainter& painter, const QRectF& bounds)
{
    QPainterPath shape;
    // Inset half a pixel so the antialiased edge stays inside the bounds.
    shape.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    painter.fillPath(shape, Theme::color(ColorRole::primary, 0.08));
}

void paintSegmentFace(QPainter& painter, const QRectF& bounds, bool chosen, bool hovered)
{
    // An idle segment draws nothing, and the track shows through.
    if (!chosen && !hovered) return;
    QPainterPath shape;
    // An inset of 2 with radius 5 stays concentric with the track's radius 7.
    shape.addRoundedRect(bounds.adjusted(2, 2, -2, -2), 5, 5);
    if (!chosen) {
        painter.fillPath(shape, Theme::color(ColorRole::primary, 0.06));
        return;
    }
    const bool light = Theme::scheme() == ColorScheme::light;
    // Light scheme: a white face; dark scheme: the primary colour at 22 %.
    painter.fillPath(shape, light ? Theme::color(ColorRole::white) : Theme::color(ColorRole::primary, 0.22));
    if (light) {
        // White on a pale track needs an edge to read as raised.
        painter.save();
        painter.setPen(QPen(Theme::color(ColorRole::separator), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
        painter.restore();
    }
}

SegmentedPicker::SegmentedPicker(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        // Clicks whose id maps to no value, or that arrive when no callback is set, are dropped.
        if (id >= 0 && id < count() && onChoose) onChoose(values_[static_cast<size_t>(id)]);
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SegmentedPicker::setOptions(const std::vector<std::pair<std::string, QString>>& options)
{
    // Each old segment leaves the group before it is deleted.
    for (QAbstractButton* button : group_->buttons()) {
        group_->removeButton(button);
        delete button;
    }
    values_.clear();
    for (const auto& [value, title] : options) {
        auto* segment = new Segment(this);
        segment->setText(title);
        segment->setAccessibleName(title);
        segment->setFont(font());
        // The id is the index of the value pushed just after, so ids run 0, 1, 2… in option order.
        group_->addButton(segment, static_cast<int>(values_.size()));
        layout()->addWidget(segment);
        values_.push_back(value);
    }
}

void SegmentedPicker::setTitles(const std::vector<QString>& titles)
{
    // Extra titles are ignored; with fewer titles the later segments keep their text.
    for (size_t i = 0; i < titles.size() && i < values_.size(); ++i) {
        QAbstractButton* button = group_->button(static_cast<int>(i));
        button->setText(titles[i]);
        button->setAccessibleName(titles[i]);
        // The text width changed, so both the segment and the picker recompute their size.
        button->updateGeometry();
    }
    updateGeometry();
}

void SegmentedPicker::setValue(const std::string& value)
{
    // With duplicate values the exclusive group leaves only the last match checked.
    for (size_t i = 0; i < values_.size(); ++i)
        group_->button(static_cast<int>(i))->setChecked(values_[i] == value);
    // An unknown value marks nothing (the exclusive group would keep the old mark).
    if (std::find(values_.begin(), values_.end(), value) == values_.end()) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is off while
        // clearing.
        group_->setExclusive(false);
        for (QAbstractButton* button : group_->buttons()) button->setChecked(false);
        group_->setExclusive(true);
    }
}

std::string SegmentedPicker::value() const
{
    const int id = group_->checkedId();
    // With nothing checked the id is -1, which gives an empty string.
    return id >= 0 && id < count() ? values_[static_cast<size_t>(id)] : std::string();
}

// Null when no segment has that index.
QAbstractButton* SegmentedPicker::segment(int index) const { return group_->button(index); }

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the track is painted here; the segments are children painted on top.
    paintSegmentTrack(painter, QRectF(rect()));
}

}  // namespace zv
