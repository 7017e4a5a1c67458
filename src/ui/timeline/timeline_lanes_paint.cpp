// Painting of the lanes area. Only the exposed rectangle is drawn: ruler labels and lane
// items outside it are skipped.
#include <algorithm>
#include <cmath>

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "ui/timeline/ruler_labels.h"
#include "ui/timeline/timeline_lanes.h"
#include "ui/timeline/timeline_style.h"

namespace zv {

namespace {

namespace style = timeline_style;

bool hasGround(LaneContentKind kind)
{
    return kind == LaneContentKind::subtitles || kind == LaneContentKind::dubClips ||
           kind == LaneContentKind::cameraMotion || kind == LaneContentKind::overlay;
}

void paintGround(QPainter& p, const QRectF& rect, const QPalette& palette)
{
    p.setPen(Qt::NoPen);
    p.setBrush(style::withAlpha(style::primary(palette), style::kGroundOpacity));
    p.drawRoundedRect(rect, style::kGroundRadius, style::kGroundRadius);
}

void paintBladeLine(QPainter& p, double x, double height)
{
    const QColor yellow = style::playheadColour();
    const double badge = style::kBladeBadgeSize;
    p.setPen(Qt::NoPen);
    p.setBrush(yellow);
    p.drawEllipse(QRectF(x - badge / 2, 0, badge, badge));
    p.drawRect(QRectF(x - style::kBladeLineWidth / 2, badge + 1, style::kBladeLineWidth, std::max(height - badge - 1, 0.0)));
    p.setPen(Qt::black);
    p.setFont(style::font(8, false, QFont::Bold));
    p.drawText(QRectF(x - badge / 2, 0, badge, badge), Qt::AlignCenter, QString::fromUtf8("\u2702"));
}

}  // namespace

void TimelineLanes::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = this->palette();
    const double scroll = contentX(0);
    const QRectF exposed = QRectF(event->rect()).translated(scroll, 0);
    p.translate(-scroll, 0);
    p.setClipRect(exposed);
    const double width = w();
    const double d = snapshot_.d;

    // Ruler labels: the step and the places depend only on w and d.
    p.setPen(style::secondary(palette));
    p.setFont(style::font(9, true));
    for (const RulerLabel& label : rulerLabels(width, d)) {
        if (label.x < exposed.left() - 40 || label.x > exposed.right() + 40) continue;
        p.drawText(QRectF(label.x - 40, kRulerLabelCentreY - 8, 80, 16), Qt::AlignCenter, QString::fromStdString(label.text));
    }

    for (const TimelineRow& row : snapshot_.rows) {
        if (row.y > exposed.bottom() || row.y + row.height < exposed.top()) continue;
        const QRectF rect(0, row.y, width, row.height);
        if (row.kind == TimelineRow::Kind::music) {
            paintGround(p, rect, palette);
            continue;
        }
        if (row.kind != TimelineRow::Kind::lane) continue;
        const auto i = static_cast<std::size_t>(row.track);
        p.setOpacity(snapshot_.opacity[i]);
        if (hasGround(snapshot_.plans[i].content)) paintGround(p, rect, palette);
        p.setOpacity(1);
    }

    const double height = snapshot_.totalHeight;
    if (playheadShown()) {
        const double x = playheadCentreX(state_.currentTime(), width, d);
        p.setPen(Qt::NoPen);
        p.setBrush(style::playheadColour());
        p.drawEllipse(QRectF(x - 5.5, 0, 11, 11));
        p.drawRect(QRectF(x - style::kPlayheadLineWidth / 2, 11, style::kPlayheadLineWidth, std::max(height - 11, 0.0)));
    }
    if (blade()) {
        if (dragRange_) {
            const auto [start, end] = *dragRange_;
            p.setPen(Qt::NoPen);
            p.setBrush(style::withAlpha(style::playheadColour(), style::kBladeBandOpacity));
            p.drawRect(QRectF(start, 0, std::max(end - start, 1.0), height));
            paintBladeLine(p, start, height);
            paintBladeLine(p, end, height);
        } else if (hoverX_) {
            paintBladeLine(p, *hoverX_, height);
        }
    }
}

}  // namespace zv
