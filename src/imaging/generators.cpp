/*
 * Builds premultiplied RGBA images from parameters: solid fills, an antialiased rounded rectangle
 * and linear and radial gradients. Each gradient first builds a GradientTable from its two
 * colours. It then walks the output rows through pixel::forRows, maps each pixel centre (x + 0.5,
 * y + 0.5) to a parameter t and copies the table entry for t. drawRadialGradient uses the same
 * table but blends source-over into an existing image instead of allocating a new one. The rounded
 * rectangle instead turns a signed distance into a coverage byte that indexes a table of scaled
 * colours.
 */
#include "imaging/generators.h"

#include "imaging/pixel_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace zv {

namespace {

bool finite(double v)
{
    return std::isfinite(v);
}

double srgbToLinear(double c)
{
    // sRGB decoding: a linear segment up to 0.04045, then the 2.4 power curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double c)
{
    // sRGB encoding, the inverse of srgbToLinear.
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// Colours along t in [0, 1], mixed premultiplied in linear light, stored as premultiplied sRGB bytes.
class GradientTable {
public:
    // 1024 entries, so neighbouring entries differ by t = 1/1023.
    static constexpr int size = 1024;

    // Non-finite components count as 0 and all are clamped to [0, 1]. The end colours are
    // converted to linear light and premultiplied, and each entry interpolates both alpha and
    // premultiplied linear colour at t = i / 1023.
    GradientTable(const Color& c0, const Color& c1)
    {
        auto unit = [](double v) { return std::clamp(finite(v) ? v : 0.0, 0.0, 1.0); };
        const double a0 = unit(c0.a), a1 = unit(c1.a);
        const double l0[3] = {srgbToLinear(unit(c0.r)) * a0, srgbToLinear(unit(c0.g)) * a0, srgbToLinear(unit(c0.b)) * a0};
        const double l1[3] = {srgbToLinear(unit(c1.r)) * a1, srgbToLinear(unit(c1.g)) * a1, srgbToLinear(unit(c1.b)) * a1};
        for (int i = 0; i < size; ++i) {
            const double t = double(i) / (size - 1);
            const double alpha = a0 + (a1 - a0) * t;
            std::array<uint8_t, 4>& e = entries_[i];
            e[3] = static_cast<uint8_t>(std::lround(alpha * 255));
            for (int c = 0; c < 3; ++c) {
                const double premul = l0[c] + (l1[c] - l0[c]) * t;
                // sRGB encoding must act on straight colour, so the premultiplied mix is divided
                // by alpha, encoded, and multiplied by alpha again as bytes. A zero alpha gives 0,
                // so a fully transparent entry is all zeros.
                const double straight = alpha > 0 ? std::clamp(premul / alpha, 0.0, 1.0) : 0.0;
                e[c] = static_cast<uint8_t>(std::lround(linearToSrgb(straight) * alpha * 255));
            }
        }
    }

    const uint8_t* at(double t) const
    {
        // The negated test also sends NaN to the first entry.
        if (!(t > 0)) return entries_[0].data();
        if (t >= 1) return entries_[size - 1].data();
        // Rounds to the nearest entry, e.g. t = 0.5 → 511.5 + 0.5 → index 512.
        return entries_[static_cast<int>(t * (size - 1) + 0.5)].data();
    }

private:
    std::array<std::array<uint8_t, 4>, size> entries_{};
};

enum class Curve { linear, smooth };

// t is the pixel centre projected onto p0→p1, divided by the squared length, so t = 0 at p0 and 1
// at p1. For example, p0 = (0, 0), p1 = (10, 0) and centre x = 5.5 give t = 55 / 100 = 0.55.
Image linearLike(QPointF p0, const Color& c0, QPointF p1, const Color& c1, const PixelRect& extent, Curve curve)
{
    Image out(extent);
    if (out.isNull()) return {};
    const GradientTable table(c0, c1);
    const double dx = p1.x() - p0.x(), dy = p1.y() - p0.y();
    const double len2 = dx * dx + dy * dy;
    // A zero-length or non-finite axis gives t = 0 everywhere, i.e. the table's first entry.
    const bool degenerate = !(len2 > 1e-12) || !finite(len2) || !finite(p0.x()) || !finite(p0.y());
    pixel::forRows(extent, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* d = pixel::at(out, extent.x, y);
            const double cy = y + 0.5 - p0.y();
            for (int x = extent.x; x < extent.maxX(); ++x, d += 4) {
                // The linear curve leaves t unclamped; at() clamps it, which gives constant colour
                // beyond both ends.
                double t = degenerate ? 0.0 : ((x + 0.5 - p0.x()) * dx + cy * dy) / len2;
                if (curve == Curve::smooth) {
                    t = std::clamp(t, 0.0, 1.0);
                    // Smoothstep 3t² − 2t³, e.g. t = 0.25 → 0.15625, so the change is flat at both
                    // ends.
                    t = t * t * (3 - 2 * t);
                }
                std::memcpy(d, table.at(t), 4);
            }
        }
    });
    return out;
}

// Parameter t of a radial gradient at distance `dist`.
double radialT(double dist, double r0, double r1)
{
    // Equal radii give a hard edge: first entry inside r0, last entry from r0 outward. Otherwise,
    // e.g. r0 = 10, r1 = 20 and dist 15 give t = 0.5, and values outside [0, 1] are clamped by
    // at().
    if (r1 == r0) return dist < r0 ? 0.0 : 1.0;
    return (dist - r0) / (r1 - r0);
}

}  // namespace

Image constantColor(const Color& color, const PixelRect& extent)
{
    Image out(extent);
    out.fill(color);
    return out;
}

Image roundedRectangle(const RectF& rect, double radius, const Color& color, const PixelRect& clip)
{
    if (!finite(rect.x) || !finite(rect.y) || !finite(rect.width) || !finite(rect.height)) return {};
    const PixelRect extent = rect.enclosingPixels().intersected(clip);
    Image out(extent);
    if (out.isNull()) return {};
    const double hw = rect.width / 2, hh = rect.height / 2;
    // The radius is clamped to [0, min(hw, hh)], so the corner arcs never overlap; a non-finite
    // radius gives square corners.
    const double r = std::clamp(finite(radius) ? radius : 0.0, 0.0, std::min(hw, hh));
    const double mx = rect.midX(), my = rect.midY();

    // shade[i] is the premultiplied colour scaled by i / 255, so each pixel costs one lookup.
    std::array<std::array<uint8_t, 4>, 256> shade{};
    const auto full = color.premultiplied8();
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 4; ++c) shade[i][c] = static_cast<uint8_t>(pixel::div255(uint32_t(full[c]) * i));

    // This is a signed distance to the rounded box: qx and qy measure how far the point lies past
    // the straight part of each half-side, and sd is positive outside. 0.5 − sd ramps coverage
    // over about one pixel, e.g. sd = 0 gives 0.5 → index 128.
    auto coverage = [&](double qx, double qy) {
        const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
        const double sd = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
        const double cov = std::clamp(0.5 - sd, 0.0, 1.0);
        return static_cast<int>(cov * 255 + 0.5);
    };
    // Rows clear of the corners all look alike: compute one and copy it.
    std::vector<uint8_t> middle(4 * static_cast<size_t>(extent.width));
    for (int x = extent.x; x < extent.maxX(); ++x) {
        const double qx = std::abs(x + 0.5 - mx) - (hw - r);
        // With qy = −1e9, sd reduces to qx − r, so only the horizontal distance counts.
        std::memcpy(&middle[4 * static_cast<size_t>(x - extent.x)], shade[coverage(qx, -1e9)].data(), 4);
    }
    pixel::forRows(extent, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* d = pixel::at(out, extent.x, y);
            const double qy = std::abs(y + 0.5 - my) - (hh - r);
            // In these rows, qy can only change sd where qx < qy. There both qx − r and qy − r are
            // at most −0.5, so coverage is full either way and the precomputed row is exact.
            if (qy <= 0 && qy <= r - 0.5) {
                std::memcpy(d, middle.data(), middle.size());
                continue;
            }
            for (int x = extent.x; x < extent.maxX(); ++x, d += 4) {
                const double qx = std::abs(x + 0.5 - mx) - (hw - r);
                std::memcpy(d, shade[coverage(qx, qy)].data(), 4);
            }
        }
    });
    return out;
}

Image linearGradient(QPointF p0, const Color& c0, QPointF p1, const Color& c1, const PixelRect& extent)
{
    return linearLike(p0, c0, p1, c1, extent, Curve::linear);
}

Image smoothLinearGradient(QPointF p0, const Color& c0, QPointF p1, const Color& c1, const PixelRect& extent)
{
    return linearLike(p0, c0, p1, c1, extent, Curve::smooth);
}

Image radialGradient(QPointF center, double r0, const Color& c0, double r1, const Color& c1, const PixelRect& extent)
{
    Image out(extent);
    if (out.isNull()) return {};
    const GradientTable table(c0, c1);
    pixel::forRows(extent, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* d = pixel::at(out, extent.x, y);
            const double dy = y + 0.5 - center.y();
            for (int x = extent.x; x < extent.maxX(); ++x, d += 4) {
                const double dx = x + 0.5 - center.x();
                std::memcpy(d, table.at(radialT(std::sqrt(dx * dx + dy * dy), r0, r1)), 4);
            }
        }
    });
    return out;
}

// Source-over of premultiplied values, per channel including alpha: d = s + d·(255 − sa)/255. Only
// the overlap of target and extent is touched.
void drawRadialGradient(Image& target, QPointF center, double r0, const Color& c0, double r1, const Color& c1,
                        const PixelRect& extent)
{
    if (target.isNull()) return;
    const PixelRect region = target.extent().intersected(extent);
    // An empty overlap returns before the table is built.
    if (region.isEmpty()) return;
    const GradientTable table(c0, c1);
    pixel::forRows(region, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* d = pixel::at(target, region.x, y);
            const double dy = y + 0.5 - center.y();
            for (int x = region.x; x < region.maxX(); ++x, d += 4) {
                const double dx = x + 0.5 - center.x();
                const uint8_t* s = table.at(radialT(std::sqrt(dx * dx + dy * dy), r0, r1));
                const uint32_t inv = 255 - s[3];
                for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(s[c] + pixel::div255(d[c] * inv));
            }
        }
    });
}

}  // namespace zv
