/*
 * Implements the affine transform type and the resampling of images between canvas coordinates
 * (bottom-left origin) and OpenCV buffers (top-left origin). drawTransformed does the work: it
 * clips to the target and to the transformed source bounds, and in replace mode clears whatever
 * the source cannot reach. When the transform is axis-aligned and one axis scales below 0.5, it
 * area-shrinks the source first. It then composes one matrix from source buffer pixels to target
 * buffer pixels and runs cv::warpAffine, either into the target or into a per-thread scratch that
 * is blended source-over. Both transformed overloads allocate an image of the right extent and
 * call drawTransformed in replace mode.
 */
#include "imaging/geometry.h"

#include "imaging/pixel_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>

namespace zv {

Affine Affine::then(const Affine& n) const
{
    // The product n·this, so this transform acts first. For example, translation(1,
    // 0).then(scaling(2, 2)) maps x = 0 to 2.
    return {n.a * a + n.c * b,          n.b * a + n.d * b,          n.a * c + n.c * d,
            n.b * c + n.d * d,          n.a * tx + n.c * ty + n.tx, n.b * tx + n.d * ty + n.ty};
}

bool Affine::isInvertible() const
{
    const double det = a * d - b * c;
    // Besides a determinant of at least 1e-12 in size, the translation must be finite, so a
    // transform that passes this check has a finite inverse.
    return std::isfinite(det) && std::abs(det) > 1e-12 && std::isfinite(tx) && std::isfinite(ty);
}

Affine Affine::inverted() const
{
    // The 2×2 inverse over the determinant; the translation is the inverted linear part applied to
    // (tx, ty), negated. With det = 0 this yields infinities, so it is used here only after
    // isInvertible passes.
    const double det = a * d - b * c;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

RectF Affine::mapBounds(const RectF& r) const
{
    // An affine map sends the box's extremes to its corners, so the box around the four mapped
    // corners is exact.
    const QPointF corners[4] = {map({r.minX(), r.minY()}), map({r.maxX(), r.minY()}), map({r.minX(), r.maxY()}),
                                map({r.maxX(), r.maxY()})};
    double x0 = corners[0].x(), x1 = x0, y0 = corners[0].y(), y1 = y0;
    for (const QPointF& p : corners) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Image cropped(const Image& image, const PixelRect& rect)
{
    if (image.isNull()) return {};
    const PixelRect region = image.extent().intersected(rect);
    Image out(region);
    if (out.isNull()) return {};
    // The same canvas row is passed for both images; pixel::at maps it to each one's own buffer
    // row.
    for (int y = region.y; y < region.maxY(); ++y)
        std::memcpy(pixel::at(out, region.x, y), pixel::at(image, region.x, y), 4 * static_cast<size_t>(region.width));
    return out;
}

namespace {

RectF toRectF(const PixelRect& r)
{
    return {double(r.x), double(r.y), double(r.width), double(r.height)};
}

// Canvas → top-left buffer coordinates of an image with extent e (pixel edges at integers).
Affine canvasToBuffer(const PixelRect& e)
{
    // Flips y about the extent's top edge. For e = {10, 20, 4, 5}, canvas y = 25 → 0 and y = 20 →
    // 5, and x = 10 → 0.
    return {1, 0, 0, -1, -double(e.x), double(e.y + e.height)};
}

void clearRegion(Image& image, const PixelRect& region)
{
    for (int y = region.y; y < region.maxY(); ++y)
        std::memset(pixel::at(image, region.x, y), 0, 4 * static_cast<size_t>(region.width));
}

// Clears `area` of `image` except `keep` (which lies inside `area`).
void clearAround(Image& image, const PixelRect& area, const PixelRect& keep)
{
    // With no keep rectangle, the whole area is cleared.
    if (keep.isEmpty()) {
        clearRegion(image, area);
        return;
    }
    // Bands at lower and higher y span the full width; the left and right pieces cover only keep's
    // rows. Widths stay non-negative only because keep lies inside area.
    clearRegion(image, {area.x, area.y, area.width, keep.y - area.y});
    clearRegion(image, {area.x, keep.maxY(), area.width, area.maxY() - keep.maxY()});
    clearRegion(image, {area.x, keep.y, keep.x - area.x, keep.height});
    clearRegion(image, {keep.maxX(), keep.y, area.maxX() - keep.maxX(), keep.height});
}

// Both matrices are the ROI size; transparent source pixels are skipped, since they would leave
// the destination unchanged.
void overMat(cv::Mat& dst, const cv::Mat& src)
{
    const PixelRect rows{0, 0, dst.cols, dst.rows};
    pixel::forRows(rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* d = dst.ptr<uint8_t>(y);
            const uint8_t* s = src.ptr<uint8_t>(y);
            for (int i = 0; i < dst.cols; ++i, d += 4, s += 4) {
                const uint32_t sa = s[3];
                if (sa == 0) continue;
                const uint32_t inv = 255 - sa;
                for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(s[c] + pixel::div255(d[c] * inv));
            }
        }
    });
}

}  // namespace

void drawTransformed(Image& target, const Image& source, const Affine& transform, const PixelRect& clip,
                     DrawMode mode)
{
    if (target.isNull()) return;
    const PixelRect area = target.extent().intersected(clip);
    if (area.isEmpty()) return;
    if (source.isNull() || !transform.isInvertible()) {
        // Replace mode still clears the clip, so the previous pixels do not show through.
        if (mode == DrawMode::replace) clearRegion(target, area);
        return;
    }
    const PixelRect region = transform.mapBounds(toRectF(source.extent())).enclosingPixels().intersected(area);
    // warpAffine writes only region, so replace mode clears the rest of the area here.
    if (mode == DrawMode::replace) clearAround(target, area, region);
    if (region.isEmpty()) return;

    // Shrinking below half size: average areas first, so bilinear sampling does not skip pixels.
    const Image* from = &source;
    Affine toCanvas = transform;
    Image shrunk;
    const double sx = std::abs(transform.a), sy = std::abs(transform.d);
    // Only axis-aligned transforms take the shrink path, since cv::resize scales along the axes
    // only.
    if (transform.b == 0 && transform.c == 0 && (sx < 0.5 || sy < 0.5)) {
        // The source area that feeds region, padded by 2 pixels for the bilinear footprint and cut
        // to the source.
        const RectF needed = transform.inverted().mapBounds(toRectF(region));
        const PixelRect roi = RectF{needed.x - 2, needed.y - 2, needed.width + 4, needed.height + 4}
                                  .enclosingPixels()
                                  .intersected(source.extent());
        if (roi.isEmpty()) return;
        // Only axes below 1 are reduced. For example, sx = 0.25 and a roi 400 wide give nw = 100,
        // leaving a remaining horizontal scale of about 1 for warpAffine.
        const double fx = sx < 1 ? sx : 1, fy = sy < 1 ? sy : 1;
        const int nw = std::max(1, static_cast<int>(std::lround(roi.width * fx)));
        const int nh = std::max(1, static_cast<int>(std::lround(roi.height * fy)));
        shrunk = Image(PixelRect{0, 0, nw, nh});
        const cv::Mat all = source.mat();
        // The roi's top buffer row belongs to its highest canvas row, maxY − 1.
        const int top = source.bufferRow(roi.maxY() - 1);
        cv::Mat dst = shrunk.mat();
        cv::resize(all(cv::Rect(roi.x - source.extent().x, top, roi.width, roi.height)), dst, cv::Size(nw, nh), 0, 0,
                   cv::INTER_AREA);
        // Shrunk pixels → source canvas, then the caller's transform.
        const Affine shrunkToSource{double(roi.width) / nw, 0, 0, double(roi.height) / nh, double(roi.x),
                                    double(roi.y)};
        // The shrunk image's extent starts at (0, 0), so scaling by roi/n and offsetting by the
        // roi origin returns to source canvas coordinates.
        toCanvas = shrunkToSource.then(transform);
        from = &shrunk;
    }

    // OpenCV pixel centres sit at integers; our pixel edges do.
    const PixelRect te = target.extent();
    const int roiLeft = region.x - te.x;
    const int roiTop = target.bufferRow(region.maxY() - 1);
    // Chain: OpenCV source index (+0.5 to our pixel edges) → source buffer → source canvas →
    // target canvas → target buffer → ROI-relative OpenCV index (−0.5).
    const Affine srcCvToDstCv = Affine::translation(0.5, 0.5)
                                    .then(canvasToBuffer(from->extent()).inverted())
                                    .then(toCanvas)
                                    .then(canvasToBuffer(te))
                                    .then(Affine::translation(-roiLeft - 0.5, -roiTop - 0.5));
    if (!srcCvToDstCv.isInvertible()) return;
    // WARP_INVERSE_MAP expects the map from destination back to source. The 2×3 rows [a c tx; b d
    // ty] match x' = a·x + c·y + tx.
    const Affine inv = srcCvToDstCv.inverted();
    const cv::Matx23d m(inv.a, inv.c, inv.tx, inv.b, inv.d, inv.ty);

    cv::Mat targetMat = target.mat();
    // A view into the target's buffer, so warpAffine writes in place.
    cv::Mat roiMat = targetMat(cv::Rect(roiLeft, roiTop, region.width, region.height));
    const cv::Mat sourceMat = from->mat();
    if (mode == DrawMode::replace) {
        cv::warpAffine(sourceMat, roiMat, m, roiMat.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_CONSTANT, cv::Scalar::all(0));
    } else {
        // Each thread has its own scratch, which is reused across calls; warpAffine sizes it to
        // the ROI.
        thread_local cv::Mat scratch;
        cv::warpAffine(sourceMat, scratch, m, roiMat.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_CONSTANT, cv::Scalar::all(0));
        overMat(roiMat, scratch);
    }
}

Image transformed(const Image& source, const Affine& transform)
{
    if (source.isNull() || !transform.isInvertible()) return {};
    // Without a clip, the result covers every pixel the transformed extent touches.
    const PixelRect region = transform.mapBounds(toRectF(source.extent())).enclosingPixels();
    return transformed(source, transform, region);
}

Image transformed(const Image& source, const Affine& transform, const PixelRect& clip)
{
    if (source.isNull() || !transform.isInvertible()) return {};
    const PixelRect region = transform.mapBounds(toRectF(source.extent())).enclosingPixels().intersected(clip);
    Image out(region);
    if (out.isNull()) return {};
    drawTransformed(out, source, transform, region, DrawMode::replace);
    return out;
}

}  // namespace zv
