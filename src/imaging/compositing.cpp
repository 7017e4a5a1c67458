/*
 * Carries out the compositing operations of the header on premultiplied pixels of four bytes,
 * addressed in canvas coordinates through pixel::at. Each operation intersects the extents
 * involved and hands the rectangle to pixel::forRows, which works through it in bands of rows.
 * Areas an image does not cover are read as zero, that is transparent, pixels. spanOf finds that
 * cover row by row for the operations that must handle images covering only part of the region.
 * Nothing is kept between calls.
 */
#include "imaging/compositing.h"

#include "imaging/pixel_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zv {

using pixel::div255;

namespace {

// Copies the pixels of `from` inside `region` into `to` (both must cover the region).
void copyRegion(Image& to, const Image& from, const PixelRect& region)
{
    // Each row of the region is one contiguous run of 4 × width bytes in both images, so one
    // memcpy per row copies it.
    pixel::forRows(region, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::memcpy(pixel::at(to, region.x, y), pixel::at(from, region.x, y), 4 * static_cast<size_t>(region.width));
    });
}

// Column range [x0, x1) of `image` inside canvas row y, limited to [lo, hi); empty when the row misses it.
struct Span {
    int x0 = 0;
    int x1 = 0;
};
// An empty result is {lo, lo}, so a test x0 ≤ x < x1 fails for every column. Example: an image
// over columns 10 to 50 limited to [0, 30) gives {10, 30}; limited to [60, 90) both ends clamp to
// 60, so the empty span is returned.
Span spanOf(const Image& image, int y, int lo, int hi)
{
    const PixelRect e = image.extent();
    if (image.isNull() || y < e.y || y >= e.maxY()) return {lo, lo};
    const int x0 = std::clamp(e.x, lo, hi);
    const int x1 = std::clamp(e.maxX(), lo, hi);
    return x1 > x0 ? Span{x0, x1} : Span{lo, lo};
}

}  // namespace

// Premultiplied source-over, where each channel becomes s + d × (255 − sa) / 255. Transparent top
// pixels are skipped and opaque ones are copied, which saves the arithmetic in the two commonest
// cases.
void sourceOver(Image& target, const Image& top)
{
    if (target.isNull() || top.isNull()) return;
    const PixelRect region = target.extent().intersected(top.extent());
    pixel::forRows(region, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* d = pixel::at(target, region.x, y);
            const uint8_t* s = pixel::at(top, region.x, y);
            for (int i = 0; i < region.width; ++i, d += 4, s += 4) {
                const uint32_t sa = s[3];
                if (sa == 0) continue;
                if (sa == 255) {
                    std::memcpy(d, s, 4);
                    continue;
                }
                const uint32_t inv = 255 - sa;
                // A premultiplied channel never exceeds its alpha, so the sum stays within 255.
                // Example: (128, 128, 128, 128) over opaque white gives 128 + 255 × 127 / 255 =
                // 255.
                for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(s[c] + div255(d[c] * inv));
            }
        }
    });
}

// Works on a copy of the whole source, so pixels outside the background's extent, where the
// background counts as transparent, keep their value. A null background returns the copy
// unchanged.
Image sourceOut(const Image& source, const Image& background)
{
    if (source.isNull()) return {};
    Image out = source.clone();
    if (background.isNull()) return out;
    const PixelRect region = out.extent().intersected(background.extent());
    pixel::forRows(region, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* d = pixel::at(out, region.x, y);
            const uint8_t* b = pixel::at(background, region.x, y);
            for (int i = 0; i < region.width; ++i, d += 4, b += 4) {
                const uint32_t keep = 255 - b[3];
                for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(div255(d[c] * keep));
            }
        }
    });
    return out;
}

// A product is zero wherever either image is absent, so the output is sized to the intersection.
// Disjoint extents give an empty rectangle, a null image and so a null result.
Image multiplyCompositing(const Image& input, const Image& background)
{
    if (input.isNull() || background.isNull()) return {};
    const PixelRect region = input.extent().intersected(background.extent());
    Image out(region);
    if (out.isNull()) return {};
    pixel::forRows(region, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            pixel::multiplyRow(pixel::at(out, region.x, y), pixel::at(input, region.x, y),
                               pixel::at(background, region.x, y), 4 * region.width);
        }
    });
    return out;
}

void blendWithMask(Image& out, const Image& input, const Image& background, const Image& mask)
{
    // Unless it is writing into the background itself, out is reshaped to the background's extent
    // and filled with a copy of it. When out is the background, only the masked pixels change.
    if (&out != &background) {
        if (background.isNull()) {
            out = Image();
            return;
        }
        out.prepare(background.extent(), false);
        copyRegion(out, background, background.extent());
    }
    if (out.isNull() || mask.isNull()) return;
    const PixelRect region = out.extent().intersected(mask.extent());
    pixel::forRows(region, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* d = pixel::at(out, region.x, y);
            const uint8_t* m = pixel::at(mask, region.x, y);
            // The input may cover only part of the row. Its span picks the fast path, which needs
            // it across the whole masked width, or the per-pixel path, where s stays null if the
            // row misses the input.
            const Span in = spanOf(input, y, region.x, region.maxX());
            const uint8_t* s = in.x1 > in.x0 ? pixel::at(input, in.x0, y) : nullptr;
            if (in.x0 == region.x && in.x1 == region.maxX()) {
                // Common case: the input covers the whole span; opaque mask pixels copy straight.
                for (int i = 0; i < region.width; ++i, d += 4, m += 4, s += 4) {
                    const uint32_t w = pixel::luma(m);
                    if (w == 0) continue;
                    if (w == 255) {
                        std::memcpy(d, s, 4);
                        continue;
                    }
                    const uint32_t inv = 255 - w;
                    for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(div255(s[c] * w + d[c] * inv));
                }
                continue;
            }
            // Outside the input, the input counts as transparent, so the mask only fades the
            // background by (255 − w) / 255. s advances only inside the span because it started at
            // the span's first column.
            for (int x = region.x; x < region.maxX(); ++x, d += 4, m += 4) {
                const bool inside = x >= in.x0 && x < in.x1;
                const uint32_t w = pixel::luma(m);
                if (w != 0) {
                    const uint32_t inv = 255 - w;
                    if (inside) {
                        for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(div255(s[c] * w + d[c] * inv));
                    } else {
                        for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(div255(d[c] * inv));
                    }
                }
                if (inside) s += 4;
            }
        }
    });
}

Image blendWithMask(const Image& input, const Image& background, const Image& mask)
{
    Image out;
    blendWithMask(out, input, background, mask);
    return out;
}

void dissolve(Image& out, const Image& from, const Image& to, double t, const PixelRect& region)
{
    if (region.isEmpty()) {
        out = Image();
        return;
    }
    // When out is also a source and must change extent, preparing it would lose that source's
    // pixels. The dissolve therefore runs into a temporary, which is then assigned. When the
    // extent already matches, the mix runs in place.
    const bool aliased = &out == &from || &out == &to;
    if (aliased && out.extent() != region) {
        Image result;
        dissolve(result, from, to, t, region);
        out = result;
        return;
    }
    if (!aliased) out.prepare(region, false);
    // A non-finite t counts as 0, which gives all of `from`. Example: t = 0.5 gives w =
    // lround(127.5) = 128 and inv = 127.
    const double clamped = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
    const uint32_t w = static_cast<uint32_t>(std::lround(clamped * 255));
    const uint32_t inv = 255 - w;
    // Whole rows are mixed only when both images cover the region. Otherwise each pixel reads zero
    // where its image is absent, so that image fades against transparency.
    const bool fromCovers = !from.isNull() && from.extent().intersected(region) == region;
    const bool toCovers = !to.isNull() && to.extent().intersected(region) == region;
    pixel::forRows(region, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            if (fromCovers && toCovers) {
                pixel::mixRow(pixel::at(out, region.x, y), pixel::at(from, region.x, y), pixel::at(to, region.x, y),
                              4 * region.width, w);
                continue;
            }
            const Span fs = spanOf(from, y, region.x, region.maxX());
            const Span ts = spanOf(to, y, region.x, region.maxX());
            uint8_t* d = pixel::at(out, region.x, y);
            for (int x = region.x; x < region.maxX(); ++x, d += 4) {
                const uint8_t* f = x >= fs.x0 && x < fs.x1 ? pixel::at(from, x, y) : nullptr;
                const uint8_t* g = x >= ts.x0 && x < ts.x1 ? pixel::at(to, x, y) : nullptr;
                for (int c = 0; c < 4; ++c) {
                    const uint32_t fv = f ? f[c] : 0;
                    const uint32_t gv = g ? g[c] : 0;
                    d[c] = static_cast<uint8_t>(div255(fv * inv + gv * w));
                }
            }
        }
    });
}

}  // namespace zv
