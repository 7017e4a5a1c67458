// One output frame: camera state, the zoomed screen in the card with pointer and ripples, then the
// camera picture, subtitles, stickers and effects.
#include "render/compositor.h"

#include "imaging/compositing.h"
#include "imaging/generators.h"
#include "imaging/geometry.h"
#include "render/card_resample.h"
#include "render/compositor_scratch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <ranges>

namespace zv {

namespace {

bool holds(const TimelineV3Clip& clip, double t)
{
    return clip.start <= t && t <= clip.start + clip.duration;
}

// A camera-motion clip's own animation of one property. The clips' static zoom and centre only
// mirror the zoom shot they were made from, which the planner's keys already follow with easing;
// letting those constants win would replace every eased zoom-in, pan and zoom-out with a cut.
std::optional<double> animatedValue(const TimelineV3Clip& clip, TimelineV3KeyframeProperty property, double u)
{
    const bool animated = std::any_of(clip.keyframes.begin(), clip.keyframes.end(),
                                      [&](const TimelineV3Keyframe& k) { return k.property == property; });
    if (!animated) return std::nullopt;
    const std::optional<double> v = clip.value(property, u);
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
}

uint8_t div255(uint32_t x)
{
    x += 128;
    return static_cast<uint8_t>((x + (x >> 8)) >> 8);
}

}  // namespace

CameraView Compositor::cameraState(double t, double srcT) const
{
    CameraView view = director_.camera(keys_, srcT);
    for (const TimelineV3Clip& clip : v3MotionClips_) {
        if (!holds(clip, t)) continue;
        const double u = t - clip.start;
        if (const auto z = animatedValue(clip, TimelineV3KeyframeProperty::zoom, u)) view.zoom = std::max(*z, 1.0);
        if (const auto x = animatedValue(clip, TimelineV3KeyframeProperty::positionX, u)) view.centerX = *x;
        if (const auto y = animatedValue(clip, TimelineV3KeyframeProperty::positionY, u)) view.centerY = *y;
        break;
    }
    return view;
}

QPointF Compositor::outputPosition(double px, double py, const RectF& view, double k) const
{
    return {k * (px * meta_.scale - view.x) + cardRect_.x, k * ((srcH_ - py * meta_.scale) - view.y) + cardRect_.y};
}

void Compositor::drawCard(Image& out, Scratch& scratch, const Image& screen, double srcT, const RectF& view,
                          double k) const
{
    // The card is drawn straight into the frame: the backdrop goes only where the card does not
    // cover it fully, the screen, pointer and ripples fill the card's bounding box, and the mask's
    // soft edges and cut corners are then blended back over the backdrop. The result is the masked
    // blend of the screen layer over the backdrop, without a full-frame layer and blend.
    const PixelRect card = cardMask_.extent();
    const PixelRect frame = out.extent();
    const size_t rowBytes = 4 * size_t(frame.width);
    for (int y = frame.y; y < frame.maxY(); ++y) {
        uint8_t* d = out.buffer().row(out.bufferRow(y));
        const uint8_t* b = backdrop_.buffer().row(backdrop_.bufferRow(y));
        if (card.isEmpty() || y < card.y || y >= card.maxY()) {
            std::memcpy(d, b, rowBytes);
            continue;
        }
        std::memcpy(d, b, 4 * size_t(card.x - frame.x));
        const size_t right = 4 * size_t(card.maxX() - frame.x);
        std::memcpy(d + right, b + right, rowBytes - right);
    }
    if (card.isEmpty()) return;

    // The view rectangle lands exactly on the card; outside the recording the card stays empty.
    const double tx = cardRect_.x - k * view.x, ty = cardRect_.y - k * view.y;
    if (!drawScaled(out, screen, k, k, tx, ty, card, scratch.resample))
        drawTransformed(out, screen, Affine{k, 0, 0, k, tx, ty}, card);

    const double recordingScale = meta_.scale;
    if (cursorTrack_ && !cursorDrawn_.isNull() && cursorPointSize_.width() > 0) {
        const CursorPoint p = cursorTrack_->position(srcT);
        const QPointF tip = outputPosition(p.x, p.y, view, k);
        const double cs = std::clamp(params_.cursorScale, 0.5, 3.0);
        const double f = k * recordingScale / cursorPxScale_ * cs;
        const double hh = cursorPxScale_ * cursorPointSize_.height() * f;
        const double hx = cs * k * recordingScale * cursorHotspot_.x();
        const double hy = cs * k * recordingScale * cursorHotspot_.y();
        const PixelRect e = cursorDrawn_.extent();
        // The picture's top-left corner goes hx left of and hy above the tip.
        const Affine place = Affine::scaling(f, f).then(
            Affine::translation(tip.x() - hx - f * e.x, tip.y() + hy - hh - f * e.y));
        drawTransformed(out, cursorDrawn_, place, card, DrawMode::over);
    }

    // The live ripples are those from half a second ago up to now: the last ones not after srcT,
    // of which at most kMaxRipplesPerFrame, drawn oldest first.
    const auto live = std::ranges::upper_bound(ripples_, srcT, {}, &ClickTime::t);
    auto first = live;
    while (first != ripples_.begin() && live - first < kMaxRipplesPerFrame && srcT - std::prev(first)->t < 0.5) --first;
    for (const ClickTime& click : std::ranges::subrange(first, live)) {
        const double d = srcT - click.t;
        if (!(d >= 0 && d < 0.5)) continue;
        const double p = 1 - 2 * d;
        const double radius = k * ((1 - p * p) * 30 + 10) * recordingScale;
        const double alpha = 0.5 * p;
        const QPointF c = outputPosition(click.x, click.y, view, k);
        const PixelRect square =
            RectF{c.x() - radius, c.y() - radius, 2 * radius, 2 * radius}.enclosingPixels().intersected(card);
        drawRadialGradient(out, c, static_cast<float>(0.55 * radius), Color::white(alpha), static_cast<float>(radius),
                           Color::white(0), square);
    }

    // Soft edges and cut corners: backdrop + (card − backdrop) × mask.
    for (int y = card.y; y < card.maxY(); ++y) {
        const CardRow& row = cardRows_[size_t(y - card.y)];
        uint8_t* d = out.buffer().row(out.bufferRow(y));
        const uint8_t* b = backdrop_.buffer().row(backdrop_.bufferRow(y));
        const uint8_t* m = cardMask_.buffer().row(cardMask_.bufferRow(y));
        for (const auto& [x0, x1] : {std::pair{card.x, row.solidStart}, std::pair{row.solidEnd, card.maxX()}}) {
            for (int x = x0; x < x1; ++x) {
                const uint32_t w = m[4 * size_t(x - card.x) + 3], inv = 255 - w;
                uint8_t* p = d + 4 * size_t(x);
                const uint8_t* q = b + 4 * size_t(x);
                for (int c = 0; c < 4; ++c) p[c] = div255(p[c] * w + q[c] * inv);
            }
        }
    }
}

Image Compositor::render(const Image& screen, const Image& camera, double t) const
{
    Image out;
    render(out, screen, camera, t);
    return out;
}

void Compositor::render(Image& out, const Image& screen, const Image& camera, double t) const
{
    ScratchLease lease(*this);
    Scratch& scratch = *lease;

    double srcT = timeMap_ ? timeMap_(t) : t;
    if (!std::isfinite(srcT)) srcT = t;

    CameraView cam = cameraState(t, srcT);
    // A broken key or clip value must not turn the view into NaN or a zero-sized rectangle.
    if (!(cam.zoom > 0) || !std::isfinite(cam.zoom)) cam.zoom = 1;
    if (!std::isfinite(cam.centerX)) cam.centerX = srcW_ / 2;
    if (!std::isfinite(cam.centerY)) cam.centerY = srcH_ / 2;
    const double vw = srcW_ / cam.zoom, vh = srcH_ / cam.zoom;
    const RectF view{cam.centerX - vw / 2, (srcH_ - cam.centerY) - vh / 2, vw, vh};
    const double k = cardRect_.width / vw;

    out.prepare(outExtent(), false);
    if (out.isNull()) return;  // no memory for the frame: the caller reports it
    drawCard(out, scratch, screen, srcT, view, k);

    drawCamera(out, scratch, camera);

    for (const SubtitleWindow* list : {subtitles_.get(), subtitles2_.get()})
        if (const auto caption = list->pictureAt(srcT)) sourceOver(out, caption->image);
    for (const TimedImage& sticker : overlayImages_)
        if (sticker.start <= srcT && srcT <= sticker.end) sourceOver(out, sticker.image);

    applyEffects(out, scratch, t);
}

}  // namespace zv
