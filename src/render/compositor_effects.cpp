// Timeline effects and transitions, and the rounded screen mask, applied to a finished frame.
// Timed in output seconds: they stay where they are on the timeline when the recording is cut.
#include "render/compositor.h"

#include "imaging/filters.h"
#include "render/compositor_scratch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zv {

namespace {

bool holds(const TimelineV3Clip& clip, double t)
{
    return clip.start <= t && t <= clip.start + clip.duration;
}

uint8_t div255(uint32_t x)
{
    x += 128;
    return static_cast<uint8_t>((x + (x >> 8)) >> 8);
}

// Rec. 709 luminance of a premultiplied pixel, 255 for opaque white (how a mask's weight is read).
uint32_t luma(const uint8_t* p)
{
    return (54u * p[0] + 183u * p[1] + 19u * p[2] + 128u) >> 8;
}

uint8_t* rowAt(Image& image, int x, int y)
{
    return image.buffer().row(image.bufferRow(y)) + 4 * static_cast<size_t>(x - image.extent().x);
}
const uint8_t* rowAt(const Image& image, int x, int y)
{
    return image.buffer().row(image.bufferRow(y)) + 4 * static_cast<size_t>(x - image.extent().x);
}

// Dissolve from opaque black to the frame at q (0: black, 1: the frame), in place.
void fadeFromBlack(Image& frame, float q)
{
    const uint32_t w = static_cast<uint32_t>(std::lround(std::clamp(q, 0.0f, 1.0f) * 255));
    if (w == 255) return;
    const uint32_t blackAlpha = 255 * (255 - w);
    const PixelRect e = frame.extent();
    for (int y = e.y; y < e.maxY(); ++y) {
        uint8_t* d = rowAt(frame, e.x, y);
        for (int i = 0; i < e.width; ++i, d += 4) {
            for (int c = 0; c < 3; ++c) d[c] = div255(d[c] * w);
            d[3] = div255(d[3] * w + blackAlpha);
        }
    }
}

}  // namespace

void Compositor::applyEffects(Image& frame, double t) const
{
    ScratchLease lease(*this);
    applyEffects(frame, *lease, t);
}

void Compositor::applyEffects(Image& frame, Scratch& scratch, double t) const
{
    if (frame.isNull()) return;
    for (const TimelineV3Clip& clip : v3EffectClips_) {
        if (!holds(clip, t) || !clip.text) continue;
        const double intensity = clip.properties.intensity.value_or(0.7);
        const std::string& name = *clip.text;
        if (clip.kind == TimelineV3ClipKind::transition && name == "fade") {
            const double q = std::clamp((t - clip.start) / std::max(clip.duration, 0.01), 0.0, 1.0);
            fadeFromBlack(frame, static_cast<float>(q));
        } else if (clip.kind == TimelineV3ClipKind::effect && name == "monochrome") {
            mono(frame);
        } else if (clip.kind == TimelineV3ClipKind::effect && name == "vignette") {
            vignette(frame, 2 * intensity, std::min(outW_, outH_) * 0.6, outExtent());
        } else if (clip.kind == TimelineV3ClipKind::effect && name == "bloom") {
            bloom(frame, intensity, 12, scratch.bloom);
        }
    }

    for (const TimelineV3Clip& clip : v3ScreenClips_) {
        if (!holds(clip, t)) continue;
        if (clip.properties.mask == std::optional<std::string>("rounded")) drawRoundedScreenMask(frame);
        break;
    }
}

// The frame over black through the rounded mask: black outside the rounded output rectangle.
void Compositor::drawRoundedScreenMask(Image& frame) const
{
    const Image& mask = roundedScreenMask_;
    if (mask.isNull()) return;
    const PixelRect e = frame.extent();
    const PixelRect inside = mask.extent().intersected(e);
    for (int y = e.y; y < e.maxY(); ++y) {
        uint8_t* d = rowAt(frame, e.x, y);
        const bool rowInside = y >= inside.y && y < inside.maxY();
        const uint8_t* m = rowInside ? rowAt(mask, inside.x, y) : nullptr;
        for (int x = e.x; x < e.maxX(); ++x, d += 4) {
            uint32_t w = 0;
            if (rowInside && x >= inside.x && x < inside.maxX()) {
                w = luma(m);
                m += 4;
            }
            if (w == 255) continue;
            for (int c = 0; c < 3; ++c) d[c] = div255(d[c] * w);
            d[3] = div255(d[3] * w + 255 * (255 - w));
        }
    }
}

}  // namespace zv
