// Compositor construction: output size, card and camera-box geometry, the static layers drawn once
// (backdrop with the card's shadow, masks, camera shadow and ring), avatar, pointer, click times,
// caption painters, sticker pictures, camera keys.
#include "render/compositor.h"

#include "imaging/compositing.h"
#include "imaging/filters.h"
#include "imaging/generators.h"
#include "imaging/geometry.h"
#include "imaging/picture_file.h"
#include "render/arrow_cursor.h"
#include "render/compositor_scratch.h"
#include "render/hex_color.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>

namespace zv {

namespace {

// v − (v mod 2), the remainder truncated towards zero.
int even(int v)
{
    return v - v % 2;
}

// even(trunc(v)) for a size computed in floating point; not-a-number and negative values give 0,
// values beyond the int range are capped.
int evenTrunc(double v)
{
    if (!(v > 0)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return even(INT_MAX);
    return even(static_cast<int>(std::trunc(v)));
}

// A whole piece of a ratio text read as a number ("16", "2.35", "1e3"); none when it does not read.
std::optional<double> readNumber(std::string_view piece)
{
    if (piece.empty() || std::isspace(static_cast<unsigned char>(piece.front()))) return std::nullopt;
    const std::string text(piece);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

std::vector<double> ratioNumbers(std::string_view text)
{
    std::vector<double> numbers;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t colon = text.find(':', from);
        const std::string_view piece = text.substr(from, colon == std::string_view::npos ? text.npos : colon - from);
        if (!piece.empty())
            if (const auto n = readNumber(piece)) numbers.push_back(*n);
        if (colon == std::string_view::npos) break;
        from = colon + 1;
    }
    return numbers;
}

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// Recording pixel sizes below 1 (a hand-made or default record) would divide by zero.
double usablePixelSize(int pixels)
{
    return pixels >= 1 ? static_cast<double>(pixels) : 1.0;
}

// The render scale actually drawn at: `scale`, lowered when it would make the output larger than
// the ceiling. A recording's recorded size comes from a file: a frame larger than the ceiling is
// drawn at a lower render scale, as if the export had asked for one.
double renderedScale(const CompositorSize& base, double scale)
{
    const int w = std::max(2, evenTrunc(base.width * scale));
    const int h = std::max(2, evenTrunc(base.height * scale));
    if (w > Compositor::kMaxOutputSide || h > Compositor::kMaxOutputSide)
        return scale * static_cast<double>(Compositor::kMaxOutputSide) / std::max(base.width, base.height);
    return scale;
}

// A shape's shadow: blurred, moved down by `drop`, cut to the output.
Image droppedShadow(const Image& shape, double blurRadius, double drop, const PixelRect& outExtent)
{
    if (shape.isNull()) return {};
    // A whole-pixel drop: blur only what lands in the output.
    if (!(drop != 0) || !std::isfinite(drop)) return gaussianBlur(shape, blurRadius, outExtent);
    if (drop == std::trunc(drop) && std::abs(drop) < INT_MAX / 2) {
        const int d = static_cast<int>(drop);
        const Image blurred = gaussianBlur(
            shape, blurRadius, PixelRect{outExtent.x, outExtent.y + d, outExtent.width, outExtent.height});
        return blurred.isNull() ? Image() : blurred.movedBy(0, -d);
    }
    const Image blurred = gaussianBlur(shape, blurRadius);
    if (blurred.isNull()) return {};
    return transformed(blurred, Affine::translation(0, -drop), outExtent);
}

}  // namespace

CompositorSize Compositor::outputSize(const RenderParams& params, const RecordingMeta& meta)
{
    const std::string& aspect = params.canvasAspect;
    CompositorSize size;
    const CompositorSize source{even(meta.pixelWidth), even(meta.pixelHeight)};
    if (aspect == "source") {
        size = source;
    } else if (aspect == "9:16") {
        size = {1080, 1920};
    } else if (aspect == "4:5") {
        size = {1080, 1350};
    } else if (aspect == "1:1") {
        size = {1080, 1080};
    } else {
        const std::vector<double> n = ratioNumbers(aspect);
        if (n.size() == 2 && n[0] > 0 && n[1] > 0) {
            const double r = n[0] / n[1];
            const double sw = meta.pixelWidth, sh = meta.pixelHeight;
            if (r < sw / sh)
                size = {evenTrunc(r * sh), evenTrunc(sh)};
            else
                size = {evenTrunc(sw), evenTrunc(sw / r)};
        } else {
            size = source;
        }
    }
    if (size.width < 3) size.width = 2;
    if (size.height < 3) size.height = 2;
    return size;
}

CompositorSize Compositor::renderedSize(const RenderParams& params, const RecordingMeta& meta, double scale)
{
    const CompositorSize base = outputSize(params, meta);
    const double asked = std::isfinite(scale) && scale > 0 ? scale : 1.0;
    const double s = renderedScale(base, asked);
    const int w = evenTrunc(base.width * s), h = evenTrunc(base.height * s);
    if (s == asked) return {std::max(2, w), std::max(2, h)};
    return {std::clamp(w, 2, kMaxOutputSide), std::clamp(h, 2, kMaxOutputSide)};
}

Compositor::Compositor(const RenderParams& params, const RecordingMeta& meta, const std::vector<ZoomSegment>& segments,
                       std::function<double(double)> timeMap, const std::vector<MouseEvent>& events, double duration,
                       double scale, const std::vector<SubCue>& subtitles, const std::vector<SubCue>& subtitles2,
                       const std::vector<OverlayLayer>& overlays, std::vector<TimelineV3Clip> v3MotionClips,
                       std::vector<TimelineV3Clip> v3EffectClips, std::vector<TimelineV3Clip> v3ScreenClips,
                       PersonSegmenterFactory segmenter)
    : params_(params),
      meta_(meta),
      scale_(std::isfinite(scale) && scale > 0 ? scale : 1.0),
      v3MotionClips_(std::move(v3MotionClips)),
      v3EffectClips_(std::move(v3EffectClips)),
      v3ScreenClips_(std::move(v3ScreenClips)),
      srcW_(usablePixelSize(meta.pixelWidth)),
      srcH_(usablePixelSize(meta.pixelHeight)),
      timeMap_(std::move(timeMap)),
      segmenterFactory_(std::move(segmenter))
{
    // Output size. The render scale has no lower limit of its own, but a frame needs pixels:
    // the same 2-pixel floor as the unscaled size.
    const CompositorSize rendered = renderedSize(params_, meta_, scale_);
    outW_ = rendered.width;
    outH_ = rendered.height;
    scale_ = renderedScale(outputSize(params_, meta_), scale_);
    const double m = std::min(outW_, outH_);
    const bool plain = params_.bgMode == "none";

    // Card: the recording fitted into the padded area, sized and placed within what is left.
    const double pad = plain ? 0.0 : m * params_.paddingPct;
    const double aw = std::max(outW_ - 2 * pad, 1.0), ah = std::max(outH_ - 2 * pad, 1.0);
    const double a = srcW_ / srcH_;
    double fw = aw, fh = aw / a;
    if (ah < aw / a) {
        fw = a * ah;
        fh = ah;
    }
    const double s = std::clamp(params_.scrSizePct, 0.2, 1.0);
    const double cw = fw * s, ch = fh * s;
    const double fx = clamp01(params_.scrFX), fy = clamp01(params_.scrFY);
    cardRect_ = {pad + std::max(aw - cw, 0.0) * fx, outH_ - (pad + std::max(ah - ch, 0.0) * fy) - ch, cw, ch};
    cardRadius_ = plain ? 0.0f : static_cast<float>(params_.cornerRadius * meta_.scale * scale_);

    // Camera box, computed whether or not the recording has a camera.
    const double b = params_.camSizePct * m;
    double w = b, h = b;
    if (params_.camShape == "horizontal") {
        w = 1.5 * b;
        h = 0.9 * b;
    } else if (params_.camShape == "vertical") {
        w = 0.8 * b;
        h = 1.25 * b;
    }
    const double g = m * params_.camMargin;
    const double qx = clamp01(params_.camFX), qy = clamp01(params_.camFY);
    camRect_ = {g + std::max(outW_ - 2 * g - w, 0.0) * qx, outH_ - (std::max(outH_ - 2 * g - h, 0.0) * qy + g) - h, w,
                h};
    camRadius_ = params_.camShape == "square" && params_.camCircle ? std::min(w, h) / 2
                                                                    : params_.camCornerRadius * meta_.scale * scale_;
    borderWidth_ = m * std::max(params_.camBorderWidth, 1.0) / 1080;

    buildBackdrop();
    buildCameraLayers();

    if (!params_.camAvatarPath.empty()) avatarImage_ = loadPicture(params_.camAvatarPath);

    if (params_.clickRipple) {
        for (const MouseEvent& e : events)
            if (e.type == MouseEventType::down || e.type == MouseEventType::mark)
                clickTimes_.push_back({e.t, e.x, e.y});
        // Frames find their ripples by time; clicks repeated at one place and instant look
        // like one ripple, so they are drawn as one.
        for (const ClickTime& c : clickTimes_)
            if (std::isfinite(c.t) && std::isfinite(c.x) && std::isfinite(c.y)) ripples_.push_back(c);
        std::ranges::sort(ripples_, [](const ClickTime& a, const ClickTime& b) {
            return std::tie(a.t, a.x, a.y) < std::tie(b.t, b.x, b.y);
        });
        ripples_.erase(std::unique(ripples_.begin(), ripples_.end()), ripples_.end());
    }
    buildCursor(events);

    subtitles_ = std::make_unique<SubtitleWindow>(SubtitlePainter(subtitles, params_, outH_, outW_, 1, 1, 0));
    double lift2 = 0;
    if (!subtitles2.empty() && !subtitles.empty()) {
        // The second list sits above the tallest caption of the first: laid out, not drawn.
        double tallest = 0;
        for (size_t i = 0; i < subtitles.size(); ++i)
            if (const auto frame = subtitles_->painter().frame(i)) tallest = std::max(tallest, frame->height);
        lift2 = 0.012 * outH_ + tallest;
    }
    subtitles2_ =
        std::make_unique<SubtitleWindow>(SubtitlePainter(subtitles2, params_, outH_, outW_, 0.82, 0.85, lift2));
    overlayImages_ = makeOverlayImages(overlays, outW_, outH_);

    director_ = ZoomDirector{params_, srcW_, srcH_, duration};
    keys_ = director_.keyframes(segments);

    const bool wantsRoundedMask =
        std::any_of(v3ScreenClips_.begin(), v3ScreenClips_.end(), [](const TimelineV3Clip& c) {
            return c.properties.mask == std::optional<std::string>("rounded");
        });
    // Fixed output pixels: the rounded screen mask does not follow the render scale.
    if (wantsRoundedMask)
        roundedScreenMask_ = roundedRectangle(RectF{0, 0, double(outW_), double(outH_)}.insetBy(6, 6), 36,
                                              Color::white(), outExtent());
}

Compositor::~Compositor() = default;

void Compositor::buildBackdrop()
{
    const PixelRect out = outExtent();
    const std::string& mode = params_.bgMode;
    if (mode == "solid") {
        backdrop_ = constantColor(ciColorFromHex(params_.bgSolid), out);
    } else if (mode == "wallpaper") {
        const Image picture = params_.bgImagePath.empty() ? Image() : loadPicture(params_.bgImagePath);
        if (!picture.isNull()) {
            // Cover the output, centred.
            const PixelRect e = picture.extent();
            const double pw = e.width, ph = e.height;
            const double s = std::max(outW_ / pw, outH_ / ph);
            const Affine fit = Affine::scaling(s, s).then(
                Affine::translation((outW_ - pw * s) / 2 - s * e.x, (outH_ - ph * s) / 2 - s * e.y));
            backdrop_ = Image(out);
            drawTransformed(backdrop_, picture, fit, out);
        } else {
            backdrop_ = constantColor(Color::rgb(0.09, 0.09, 0.10), out);
        }
    } else if (mode == "none") {
        backdrop_ = constantColor(Color::black(), out);
    } else {
        backdrop_ = linearGradient(QPointF(outW_ / 2.0, outH_), ciColorFromHex(params_.bgTop), QPointF(outW_ / 2.0, 0),
                                   ciColorFromHex(params_.bgBottom), out);
        if (backdrop_.isNull()) backdrop_ = constantColor(Color::black(), out);
    }

    if (backdrop_.isNull()) backdrop_ = constantColor(Color::black(), out);

    // The card's shadow is part of the backdrop. The shape is made whole before blurring, so a card
    // touching the output's edge still casts an even shadow.
    const double shadowAlpha = params_.bgMode == "none" ? 0.0 : params_.shadowOpacity;
    if (shadowAlpha > 0) {
        const Image shape =
            roundedRectangle(cardRect_, cardRadius_, Color::black(shadowAlpha), cardRect_.enclosingPixels());
        const Image shadow = droppedShadow(shape, params_.shadowBlur * scale_, params_.shadowOffsetY * scale_, out);
        sourceOver(backdrop_, shadow);
    }
    cardMask_ = roundedRectangle(cardRect_, cardRadius_, Color::white(), out);
    const PixelRect card = cardMask_.extent();
    cardRows_.assign(size_t(std::max(card.height, 0)), CardRow{card.x, card.x});
    for (int y = card.y; y < card.maxY(); ++y) {
        const uint8_t* m = cardMask_.buffer().row(cardMask_.bufferRow(y));
        int first = 0;
        while (first < card.width && m[4 * first + 3] != 255) ++first;
        int last = card.width;
        while (last > first && m[4 * (last - 1) + 3] != 255) --last;
        // A row with a partly covered pixel between full ones does not occur for a rounded rectangle.
        cardRows_[size_t(y - card.y)] = {card.x + first, card.x + last};
    }
}

void Compositor::buildCameraLayers()
{
    const PixelRect out = outExtent();
    camMask_ = roundedRectangle(camRect_, camRadius_, Color::white(), out);
    // The shape is made whole only as far as its blur can reach into the output.
    const int reach = static_cast<int>(std::ceil(3 * 24 * scale_ + 8 * scale_)) + 2;
    const PixelRect shadowArea =
        camRect_.enclosingPixels().intersected(PixelRect{-reach, -reach, outW_ + 2 * reach, outH_ + 2 * reach});
    camShadow_ = droppedShadow(roundedRectangle(camRect_, camRadius_, Color::black(0.4), shadowArea), 24 * scale_,
                               8 * scale_, out);

    const std::string& style = params_.camBorderStyle;
    if (style == "none") return;
    const double bw = borderWidth_;
    Color ringColor = Color::white();
    if (style == "purple") ringColor = ciColorFromHex("#B385F0");
    if (style == "blue") ringColor = ciColorFromHex("#4B2FE0");
    const RectF grown = camRect_.insetBy(-bw, -bw);
    const Image outer = roundedRectangle(grown, camRadius_ + bw, ringColor, grown.enclosingPixels());
    const Image inner = roundedRectangle(camRect_, camRadius_, Color::white(), camRect_.enclosingPixels());
    if (outer.isNull() || inner.isNull()) return;
    Image ring = cropped(sourceOut(outer, inner), out);
    if (style == "gradient" && !ring.isNull()) {
        const Image gradient = smoothLinearGradient(QPointF(grown.minX(), grown.maxY()), ciColorFromHex("#FF5EA8"),
                                                    QPointF(grown.maxX(), grown.minY()), ciColorFromHex("#3EC5FF"),
                                                    ring.extent());
        Image blended = blendWithMask(gradient, Image(ring.extent()), ring);
        if (!blended.isNull()) ring = std::move(blended);
    }
    camBorder_ = std::move(ring);
}

void Compositor::buildCursor(const std::vector<MouseEvent>& events)
{
    std::vector<MouseEvent> path;
    for (const MouseEvent& e : events)
        if (e.type == MouseEventType::move || e.type == MouseEventType::down) path.push_back(e);
    if (!meta_.drawsCursor() || path.size() < 2) return;

    cursorTrack_ = std::make_shared<const CursorTrack>(path);
    const ArrowCursor& arrow = arrowCursor();
    cursorHotspot_ = arrow.hotSpot;
    if (arrow.picture.isNull()) return;
    cursorImage_ = arrow.picture;
    cursorPointSize_ = arrow.pointSize;
    cursorPxScale_ = arrow.pointSize.width() > 0 ? arrow.picture.width() / arrow.pointSize.width() : 1.0;

    // The opacity setting is fixed for the compositor's life: apply it once, not per frame.
    const double opacity = std::clamp(params_.cursorOpacity, 0.2, 1.0);
    cursorDrawn_ = cursorImage_;
    if (opacity < 0.999) {
        cursorDrawn_ = cursorImage_.clone();
        multiplyAlpha(cursorDrawn_, opacity);
    }
}

}  // namespace zv
