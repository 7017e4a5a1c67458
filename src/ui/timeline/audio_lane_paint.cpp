// The audio lane's waveform blocks: the voice track's peaks under each slice, on the voice
// file's own time (lanes_snapshot.cpp), dim, with the part the playhead has passed drawn
// bright (a clip rectangle over a second copy) and, while playing, the bars under the
// playhead grown.
#include <algorithm>
#include <cmath>
#include <span>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "ui/timeline/lane_painters.h"
#include "ui/timeline/media_shares.h"
#include "ui/timeline/timeline_style.h"
#include "ui/timeline/waveform_shape.h"

namespace zv {

namespace style = timeline_style;

namespace {

constexpr double kDimOpacity = 0.4;
constexpr double kBrightOpacity = 0.95;

// Copies `source` of `picture` (the bars, opaque in `colour`) to the whole pixel `to` of the
// untransformed device: dim, then bright again over the `played` share of `block` (at `at`).
void copyDimAndBright(QPainter& p, QPoint to, const QImage& picture, const QRect& source, QPointF at,
                      const QRectF& block, double played, const QColor& colour)
{
    p.resetTransform();
    p.setRenderHint(QPainter::Antialiasing, false);
    const double opacity = p.opacity();
    p.setOpacity(opacity * kDimOpacity * colour.alphaF());
    p.drawImage(to, picture, source);
    if (played > 0) {
        p.setClipRect(QRectF(at.x(), at.y(), played * block.width(), block.height()), Qt::IntersectClip);
        p.setOpacity(opacity * kBrightOpacity * colour.alphaF());
        p.drawImage(to, picture, source);
    }
}

}  // namespace

void sliceWaveform(const LanePaint& lane, const LaneItem& item, std::size_t position)
{
    const QRectF block = lane.itemRect(item);
    const double t = lane.state.currentTime();
    const auto bulge = bulgeFraction(lane.state.isPlaying(), t, item.start, item.length);
    const double played = playedFraction(t, item.start, item.length);

    QPainter& p = lane.p;
    const QColor colour = style::waveformColour();
    // Unless it grows under the playhead, the block is its part of the lane's prepared picture,
    // copied at whole device pixels (the painter only translates while painting the lanes).
    if (!bulge && p.deviceTransform().type() <= QTransform::TxTranslate) {
        // In untransformed coordinates: QPainter adds the widget's whole-pixel place in its
        // window after the transform.
        const QPointF at = p.transform().map(block.topLeft());
        const QPoint whole(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
        // The lane's x (all blocks share the strip) and the block's y within their first pixel.
        const double dx = p.transform().dx();
        const QPointF offset(dx - std::floor(dx), at.y() - whole.y());
        const auto cut = lane.cache.waveformStrip(lane.track, position, offset, colour);
        if (cut.image) {
            if (cut.source.isEmpty()) return;
            const QPoint to(cut.source.left() + static_cast<int>(std::floor(dx)), whole.y());
            copyDimAndBright(p, to, *cut.image, cut.source, at, block, played, colour);
            return;
        }
    }

    QPainterPath bars;
    if (bulge) {
        // Only the block under the playhead while playing: built afresh for this frame.
        const auto& samples = lane.state.waveformSamples().peaks;
        const int n = static_cast<int>(samples.size());
        const int lo = std::clamp(item.lo, 0, n);
        const int hi = std::clamp(item.hi, lo, n);
        bars = waveformPath(std::span<const float>(samples).subspan(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo)),
                            QRectF(0, 0, block.width(), block.height()), bulge, kWaveformCornerRadius);
    } else if (const QPainterPath* cached = lane.cache.waveformPath(lane.track, position)) {
        bars = *cached;
    }
    if (bars.isEmpty()) return;

    if (bulge && p.deviceTransform().type() <= QTransform::TxTranslate) {
        // The grown block too is drawn from a picture, made for this frame on the painting
        // thread: its translucent path would be handed to Qt's raster thread pool, and a frame
        // would wait for a pool thread to run.
        const QPointF at = p.transform().map(block.topLeft());
        const QPoint whole(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
        const QPointF offset = at - QPointF(whole);
        const QRectF bounds = bars.boundingRect().translated(offset);
        QImage picture(std::max(1, static_cast<int>(std::ceil(bounds.right()))),
                       std::max(1, static_cast<int>(std::ceil(bounds.bottom()))), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter q(&picture);
            q.setRenderHint(QPainter::Antialiasing);
            q.setPen(Qt::NoPen);
            q.setBrush(QColor::fromRgb(colour.rgb()));
            q.translate(offset);
            q.drawPath(bars);
        }
        copyDimAndBright(p, whole, picture, picture.rect(), at, block, played, colour);
        return;
    }

    p.translate(block.topLeft());
    p.setPen(Qt::NoPen);
    p.setBrush(style::withAlpha(colour, kDimOpacity));
    p.drawPath(bars);
    if (played > 0) {
        p.setClipRect(QRectF(0, 0, played * block.width(), block.height()), Qt::IntersectClip);
        p.setBrush(style::withAlpha(colour, kBrightOpacity));
        p.drawPath(bars);
    }
}

}  // namespace zv
