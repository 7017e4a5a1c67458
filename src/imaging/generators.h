#pragma once
// Images made from parameters: plain colour, antialiased rounded rectangle, gradients.
// Points and rectangles are canvas coordinates (bottom-left origin); each result covers `extent`
// (or the shape's own pixels, for the rounded rectangle). Gradient colours are mixed in linear light
// and stored as sRGB, premultiplied.

#include "imaging/image.h"

namespace zv {

Image constantColor(const Color& color, const PixelRect& extent);

// Filled rounded rectangle with antialiased edges; `radius` is limited to half the shorter side.
// The result covers the pixels the rectangle touches, cut to `clip`. Empty or non-finite input
// gives a null image.
Image roundedRectangle(const RectF& rect, double radius, const Color& color, const PixelRect& clip);

// Colour c0 at p0 changing linearly to c1 at p1, constant beyond both ends.
Image linearGradient(QPointF p0, const Color& c0, QPointF p1, const Color& c1, const PixelRect& extent);
// Like linearGradient, with a smoothstep curve between the ends.
Image smoothLinearGradient(QPointF p0, const Color& c0, QPointF p1, const Color& c1, const PixelRect& extent);
// c0 inside radius r0 around `center`, changing to c1 at radius r1, c1 beyond.
Image radialGradient(QPointF center, double r0, const Color& c0, double r1, const Color& c1,
                     const PixelRect& extent);
// The same, laid over `target` (source-over) within `extent`: draws a ripple without an extra image.
void drawRadialGradient(Image& target, QPointF center, double r0, const Color& c0, double r1, const Color& c1,
                        const PixelRect& extent);

}  // namespace zv
