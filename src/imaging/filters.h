#pragma once
// Filters over premultiplied images: blur, morphology and colour effects.
// Radii are canvas pixels. Any thread; no shared state.

#include "imaging/image.h"

namespace zv {

// Gaussian blur with standard deviation `radius`; the result grows by 3·radius on every side
// (transparent beyond the input's extent). A radius ≤ 0 returns a copy; radii above 1000 count
// as 1000.
Image gaussianBlur(const Image& image, double radius);

// The same blur cut to `clip`, for a soft shadow: only the pixels within `clip` are made, and a
// wide blur runs on a reduced copy scaled straight into them (within a couple of levels of the
// full-size result).
Image gaussianBlur(const Image& image, double radius, const PixelRect& clip);

// Morphological gradient (dilation minus erosion with a disc of `radius`): the outline of a mask.
// The result grows by `radius` on every side.
Image morphologyGradient(const Image& image, double radius);

// Colour matrix that scales alpha by `factor` (clamped to [0, 1]), in place.
void multiplyAlpha(Image& image, double factor);

// Black-and-white photo effect (luminance), in place.
void mono(Image& image);

// Darkens the periphery, in place: pixels farther than `radius` from the centre of `frame` fade
// towards black, reaching 1 − intensity at twice the radius.
void vignette(Image& image, double intensity, double radius, const PixelRect& frame);

// Glow: a Gaussian blur of the image with `radius`, scaled by `intensity`, screened over it, in place.
// `scratch` is reused between calls.
void bloom(Image& image, double intensity, double radius, Image& scratch);

}  // namespace zv
