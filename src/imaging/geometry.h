#pragma once
// Cropping and affine resampling (scale, translate, mirror) in canvas coordinates (bottom-left origin).

#include "imaging/image.h"

namespace zv {

// x' = a·x + c·y + tx, y' = b·x + d·y + ty, on the canvas.
struct Affine {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    static Affine translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    static Affine scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Left-right mirror within the vertical band minX ... maxX (x ↦ minX + maxX − x).
    static Affine mirrorX(double minX, double maxX) { return {-1, 0, 0, 1, minX + maxX, 0}; }
    // This transform followed by `next`.
    Affine then(const Affine& next) const;
    bool isInvertible() const;
    Affine inverted() const;
    QPointF map(QPointF p) const { return {a * p.x() + c * p.y() + tx, b * p.x() + d * p.y() + ty}; }
    RectF mapBounds(const RectF& r) const;
    bool operator==(const Affine&) const = default;
};

// A copy of the part of `image` inside `rect` (the result's extent is the intersection).
Image cropped(const Image& image, const PixelRect& rect);

enum class DrawMode { replace, over };

// Resamples `source` through `transform` onto `target`, limited to `clip` (and to target's extent).
// `replace` writes the resampled pixels (transparent where the source does not reach); `over` lays
// them over what is there. Bilinear filtering, with area averaging first when shrinking below half
// size, so edges stay antialiased and downscales do not alias. A non-invertible or non-finite
// transform draws nothing (and `replace` clears the clip).
void drawTransformed(Image& target, const Image& source, const Affine& transform, const PixelRect& clip,
                     DrawMode mode = DrawMode::replace);

// The resampled image on its own, covering the pixels its transformed extent touches (limited to
// `clip` when given).
Image transformed(const Image& source, const Affine& transform);
Image transformed(const Image& source, const Affine& transform, const PixelRect& clip);

}  // namespace zv
