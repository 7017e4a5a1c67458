/*
 * Image filters on the same premultiplied four-channel buffers, built on OpenCV: Gaussian blur, an
 * outline by morphological gradient, alpha scaling, grey, vignette and bloom. Blur and outline
 * grow the extent by a padding so that pixels spreading outward are kept. blurMat is the shared
 * blur: a true Gaussian for small deviations, three box passes otherwise, and a reduced copy for
 * very wide blurs. The clipped blur and bloom reduce their input before calling it. The per-pixel
 * filters change the image in place, band by band through pixel::forRows.
 */
#include "imaging/filters.h"

#include "imaging/geometry.h"
#include "imaging/pixel_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <opencv2/imgproc.hpp>

namespace zv {

namespace {

// Wider blurs look the same (the shape has long faded out) and would need paddings beyond int.
constexpr double kMaxBlurRadius = 1000;

// How much a blur of deviation `sigma` over a `cols` × `rows` area may be reduced: the reduced
// deviation stays at 3 pixels or more, and the reduced area at 4 pixels or more a side.
int reductionFactor(double sigma, int cols, int rows)
{
    // Example: sigma 30 over 1000 × 600 gives min(10, 150) = 10, which is a 3-pixel blur on 100 ×
    // 60. Sigma 7 gives 1. A side under 4 pixels gives 0, which callers treat like 1 because they
    // only reduce at 2 or more.
    return sigma >= 8 ? std::min(static_cast<int>(sigma / 3), std::min(cols, rows) / 4) : 1;
}

// Three successive box filters approximate a Gaussian of the given deviation closely and cost
// the same whatever the radius; very wide blurs run on a reduced copy.
void blurMat(cv::Mat& m, double sigma, int border)
{
    // Below deviation 2 the kernel is small, so OpenCV's true Gaussian runs directly.
    if (sigma < 2) {
        cv::GaussianBlur(m, m, cv::Size(0, 0), sigma, sigma, border);
        return;
    }
    const int factor = reductionFactor(sigma, m.cols, m.rows);
    if (factor >= 2) {
        cv::Mat small;
        // The reduced size is rounded up so that every source pixel falls inside some reduced
        // pixel. The blurred copy is then scaled back into m's own size and buffer.
        cv::resize(m, small, cv::Size((m.cols + factor - 1) / factor, (m.rows + factor - 1) / factor), 0, 0,
                   cv::INTER_AREA);
        blurMat(small, sigma / factor, border);
        cv::resize(small, m, m.size(), 0, 0, cv::INTER_LINEAR);
        return;
    }
    constexpr int passes = 3;
    // Finds three box widths whose combined variance approaches sigma². Example: sigma 3 gives an
    // ideal width of √37 ≈ 6.08, so lower is 5 and upper is 7. mIdeal = (108 − 75 − 60 − 9) / −24
    // = 1.5 rounds to 2, so the passes are 5, 5, 7.
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double mIdeal = (12 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
                          (-4.0 * lower - 4);
    const int lowerCount = static_cast<int>(std::lround(mIdeal));
    for (int i = 0; i < passes; ++i) {
        const int w = i < lowerCount ? lower : upper;
        // Odd widths keep each box centred on its pixel, so the passes do not shift the image.
        cv::blur(m, m, cv::Size(w, w), cv::Point(-1, -1), border);
    }
}

// The mean of every `factor` × `factor` block of `source` placed `pad` pixels into a transparent
// area of `cols` × `rows` reduced pixels, without making the full-size padded copy.
cv::Mat reducedPadded(const cv::Mat& source, int pad, int factor, int cols, int rows)
{
    cv::Mat small(rows, cols, CV_8UC4, cv::Scalar::all(0));
    std::vector<uint32_t> sums(4 * static_cast<size_t>(cols));
    const uint32_t area = static_cast<uint32_t>(factor) * static_cast<uint32_t>(factor);
    for (int sy = 0; sy < rows; ++sy) {
        // These are the source rows that feed reduced row sy; the padding above the source adds
        // nothing to the sums. Example: with factor 4 and pad 6, reduced row 1 covers source rows
        // −2 to 1, and only rows 0 and 1 exist.
        const int first = std::max(sy * factor - pad, 0), last = std::min((sy + 1) * factor - pad, source.rows);
        if (first >= last) continue;
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = first; y < last; ++y) {
            const uint8_t* p = source.ptr<uint8_t>(y);
            // Column blocks start at the block that holds source column 0. With factor 4 and pad
            // 6, block 1 ends at 8 − 6 = 2 and so takes only source columns 0 and 1; each later
            // block takes factor columns.
            for (int bx = pad / factor, x = 0; x < source.cols; ++bx) {
                const int end = std::min((bx + 1) * factor - pad, source.cols);
                uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
                for (; x < end; ++x) {
                    s0 += p[4 * x];
                    s1 += p[4 * x + 1];
                    s2 += p[4 * x + 2];
                    s3 += p[4 * x + 3];
                }
                uint32_t* sum = &sums[4 * static_cast<size_t>(bx)];
                sum[0] += s0;
                sum[1] += s1;
                sum[2] += s2;
                sum[3] += s3;
            }
        }
        uint8_t* d = small.ptr<uint8_t>(sy);
        // The sums are divided by the full block area and rounded, so padding pixels count as
        // transparent, as they would in a padded blur at full size.
        for (size_t i = 0; i < sums.size(); ++i) d[i] = static_cast<uint8_t>((sums[i] + area / 2) / area);
    }
    return small;
}

Image padded(const Image& image, int pad)
{
    const PixelRect e = image.extent();
    // The padding is equal on every side, so the copy sits at (pad, pad) whichever way the buffer
    // rows run.
    Image out(PixelRect{e.x - pad, e.y - pad, e.width + 2 * pad, e.height + 2 * pad});
    if (out.isNull()) return {};
    cv::Mat dst = out.mat();
    image.mat().copyTo(dst(cv::Rect(pad, pad, e.width, e.height)));
    return out;
}

}  // namespace

Image gaussianBlur(const Image& image, double radius)
{
    if (image.isNull()) return {};
    if (!(radius > 0) || !std::isfinite(radius)) return image.clone();
    radius = std::min(radius, kMaxBlurRadius);
    // Three deviations hold nearly all of a Gaussian, so the extent grows by ceil(3 × radius) on
    // each side; radius 2.5 gives a padding of 8. The radius is used as the deviation.
    const int pad = static_cast<int>(std::ceil(3 * radius));
    Image out = padded(image, pad);
    if (out.isNull()) return {};
    cv::Mat m = out.mat();
    blurMat(m, radius, cv::BORDER_CONSTANT);
    return out;
}

Image gaussianBlur(const Image& image, double radius, const PixelRect& clip)
{
    if (image.isNull()) return {};
    if (!(radius > 0) || !std::isfinite(radius)) return cropped(image, clip);
    radius = std::min(radius, kMaxBlurRadius);
    const PixelRect e = image.extent();
    const int pad = static_cast<int>(std::ceil(3 * radius));
    const PixelRect whole{e.x - pad, e.y - pad, e.width + 2 * pad, e.height + 2 * pad};
    // Radii under 2 never reduce, as in blurMat. Without a reduction, the whole padded blur is
    // made and then cropped.
    const int factor = radius >= 2 ? reductionFactor(radius, whole.width, whole.height) : 1;
    if (factor < 2) return cropped(gaussianBlur(image, radius), clip);
    const PixelRect region = whole.intersected(clip);
    Image out(region);
    if (out.isNull()) return {};

    // Blur a reduced copy, then scale straight into the wanted region: the full-size blur is
    // never made. Buffer rows run top down, so the region starts whole.maxY() − region.maxY()
    // rows below the top of the full-size result.
    cv::Mat small = reducedPadded(image.mat(), pad, factor, (whole.width + factor - 1) / factor,
                                  (whole.height + factor - 1) / factor);
    blurMat(small, radius / factor, cv::BORDER_CONSTANT);
    const double x0 = region.x - whole.x, y0 = whole.maxY() - region.maxY();
    const double inverse = 1.0 / factor;
    // Maps each output pixel centre to the reduced image as u → (u + x0 + 0.5) / factor − 0.5.
    // Example: with factor 4 and x0 = 0, output column 2 samples reduced column 0.125. Column 0
    // samples −0.375, which the replicated border resolves to column 0's value.
    const cv::Matx23d toSmall(inverse, 0, (x0 + 0.5) * inverse - 0.5, 0, inverse, (y0 + 0.5) * inverse - 0.5);
    cv::Mat m = out.mat();
    cv::warpAffine(small, m, toSmall, m.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    return out;
}

Image morphologyGradient(const Image& image, double radius)
{
    if (image.isNull()) return {};
    // Positive radii that round to 0 still give a 1-pixel outline; radius 0.3 gives k = 1 and a 3
    // × 3 disc. Non-positive or non-finite radii give k = 0.
    const int k = radius > 0 && std::isfinite(radius) ? std::max(1, static_cast<int>(std::lround(radius))) : 0;
    if (k == 0) return Image(image.extent());
    Image out = padded(image, k);
    if (out.isNull()) return {};
    cv::Mat m = out.mat();
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * k + 1, 2 * k + 1));
    // Dilation minus erosion marks both sides of each edge. The padding of k pixels, with a
    // constant zero border, leaves room for the outer side.
    cv::morphologyEx(m, m, cv::MORPH_GRADIENT, disc, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return out;
}

void multiplyAlpha(Image& image, double factor)
{
    if (image.isNull()) return;
    // A non-finite factor leaves the image unchanged. Factor 0.5 gives w = 128, applied to all 4 ×
    // width bytes of every row.
    const double f = std::isfinite(factor) ? std::clamp(factor, 0.0, 1.0) : 1.0;
    const uint32_t w = static_cast<uint32_t>(std::lround(f * 255));
    if (w == 255) return;
    const PixelRect e = image.extent();
    pixel::forRows(e, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            pixel::scaleRow(pixel::at(image, e.x, y), 4 * e.width, w);
        }
    });
}

void mono(Image& image)
{
    if (image.isNull()) return;
    const PixelRect e = image.extent();
    pixel::forRows(e, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* d = pixel::at(image, e.x, y);
            for (int i = 0; i < e.width; ++i, d += 4) {
                // The luminance is capped at alpha so that the grey stays a valid premultiplied
                // colour. Alpha is kept.
                const uint8_t l = static_cast<uint8_t>(std::min<uint32_t>(pixel::luma(d), d[3]));
                d[0] = d[1] = d[2] = l;
            }
        }
    });
}

void vignette(Image& image, double intensity, double radius, const PixelRect& frame)
{
    if (image.isNull() || !std::isfinite(intensity) || !std::isfinite(radius) || !(radius > 0)) return;
    const PixelRect e = image.extent();
    // Distances run from the frame's centre to pixel centres at x + 0.5, in canvas coordinates, so
    // the effect follows the frame rather than the image's extent.
    const float cx = frame.x + frame.width / 2.0f, cy = frame.y + frame.height / 2.0f;
    const float r = static_cast<float>(radius), strength = static_cast<float>(intensity);
    pixel::forRows(e, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float dy = y + 0.5f - cy;
            // Pixels within the radius keep their colour: skip the span they form on this row.
            const float inside2 = r * r - dy * dy;
            const float half = inside2 > 0 ? std::sqrt(inside2) : -1.0f;
            // Pixel x is skipped when ceil(cx − half − 0.5) ≤ x ≤ floor(cx + half − 0.5). A row
            // beyond the radius gets skip0 > skip1, which is an empty span.
            const int skip0 = half >= 0 ? static_cast<int>(std::ceil(cx - half - 0.5f)) : e.maxX();
            const int skip1 = half >= 0 ? static_cast<int>(std::floor(cx + half - 0.5f)) : e.maxX() - 1;
            uint8_t* d = pixel::at(image, e.x, y);
            for (int x = e.x; x < e.maxX(); ++x, d += 4) {
                if (x >= skip0 && x <= skip1) continue;
                const float dx = x + 0.5f - cx;
                // t runs from 0 at the radius to 1 at twice the radius and is eased by smoothstep;
                // negative intensities brighten, up to double. Example: intensity 0.5 at 1.5 radii
                // gives t = 0.5, f = 0.75 and k = 192, and a channel of 200 becomes (200 × 192 +
                // 128) >> 8 = 150.
                const float t = std::min((std::sqrt(dx * dx + dy * dy) - r) / r, 1.0f);
                if (!(t > 0)) continue;
                const float f = std::clamp(1.0f - strength * t * t * (3 - 2 * t), 0.0f, 2.0f);
                const uint32_t k = static_cast<uint32_t>(f * 256 + 0.5f);
                const uint32_t a = d[3];
                // Colour is capped at the pixel's alpha so that brightening keeps the pixel
                // premultiplied.
                for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::min<uint32_t>(a, (d[c] * k + 128) >> 8));
            }
        }
    });
}

void bloom(Image& image, double intensity, double radius, Image& scratch)
{
    if (image.isNull() || !std::isfinite(intensity) || !(intensity > 0)) return;
    const PixelRect e = image.extent();
    // scratch is the caller's buffer for the blurred copy; it is reshaped to the image's extent.
    scratch.prepare(e, false);
    cv::Mat blurred = scratch.mat();
    const bool blur = radius > 0 && std::isfinite(radius);
    // The glow is smooth: blur a reduced copy (whole-number factor, the fast area path).
    const int factor = blur ? std::clamp(static_cast<int>(radius / 3), 1, std::max(1, std::min(e.width, e.height) / 8)) : 1;
    if (factor > 1) {
        cv::Mat small;
        cv::resize(image.mat(), small, cv::Size((e.width + factor - 1) / factor, (e.height + factor - 1) / factor), 0, 0,
                   cv::INTER_AREA);
        blurMat(small, radius / factor, cv::BORDER_REPLICATE);
        cv::resize(small, blurred, blurred.size(), 0, 0, cv::INTER_LINEAR);
    } else {
        image.mat().copyTo(blurred);
        if (blur) blurMat(blurred, radius, cv::BORDER_REPLICATE);
    }
    // Intensity is capped at 16 and held as a fixed-point value with 8 fraction bits, so intensity
    // 1 gives a gain of 256.
    const uint32_t gain = static_cast<uint32_t>(std::lround(std::min(intensity, 16.0) * 256));
    pixel::forRows(e, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            pixel::screenRow(pixel::at(image, e.x, y), pixel::at(scratch, e.x, y), 4 * e.width, gain);
        }
    });
}

}  // namespace zv
