#pragma once
// Internal helpers of the imaging layer's pixel loops (not part of its API).

#include "imaging/image.h"

#include <cstdint>
#include <opencv2/core/utility.hpp>

namespace zv::pixel {

// x / 255 rounded, exact for x in 0 ... 255·255.
inline uint32_t div255(uint32_t x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Luminance (Rec. 709 weights summing to 256) of a premultiplied pixel: 255 for opaque white.
inline uint32_t luma(const uint8_t* p)
{
    return (54u * p[0] + 183u * p[1] + 19u * p[2] + 128u) >> 8;
}

// Row kernels over n bytes. Plain loops with a local count, so that the compiler vectorises them
// (a uint8_t store could otherwise alias the count). mixRow may run in place (d == a or d == b).
inline void mixRow(uint8_t* d, const uint8_t* a, const uint8_t* b, int n, uint32_t w)
{
    const uint32_t inv = 255 - w;
    for (int i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(div255(a[i] * inv + b[i] * w));
}
inline void multiplyRow(uint8_t* __restrict d, const uint8_t* __restrict a, const uint8_t* __restrict b, int n)
{
    for (int i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(div255(uint32_t(a[i]) * b[i]));
}
inline void scaleRow(uint8_t* __restrict d, int n, uint32_t w)
{
    for (int i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(div255(d[i] * w));
}
// d = screen(d, min(255, b × gain / 256)).
inline void screenRow(uint8_t* __restrict d, const uint8_t* __restrict b, int n, uint32_t gain)
{
    for (int i = 0; i < n; ++i) {
        uint32_t glow = (b[i] * gain + 128) >> 8;
        glow = glow > 255 ? 255 : glow;
        const uint32_t s = d[i];
        d[i] = static_cast<uint8_t>(s + glow - div255(s * glow));
    }
}

// Address of the canvas pixel (x, y), which must lie inside the image's extent.
inline uint8_t* at(Image& image, int x, int y)
{
    return image.buffer().row(image.bufferRow(y)) + 4 * static_cast<size_t>(x - image.extent().x);
}
inline const uint8_t* at(const Image& image, int x, int y)
{
    return image.buffer().row(image.bufferRow(y)) + 4 * static_cast<size_t>(x - image.extent().x);
}

// Calls fn(y0, y1) for bands of canvas rows of `region`, in parallel when the region is large.
template <class Fn>
void forRows(const PixelRect& region, Fn&& fn)
{
    if (region.isEmpty()) return;
    const long pixels = static_cast<long>(region.width) * region.height;
    if (pixels < 128 * 1024 || region.height < 8) {
        fn(region.y, region.maxY());
        return;
    }
    const int stripes = std::min(region.height / 4, 4 * std::max(1, cv::getNumThreads()));
    cv::parallel_for_(
        cv::Range(region.y, region.maxY()), [&](const cv::Range& r) { fn(r.start, r.end); }, stripes);
}

}  // namespace zv::pixel
