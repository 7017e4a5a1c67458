#pragma once
// Porter-Duff style compositing of premultiplied images (canvas coordinates, bottom-left origin).
//
// Every operation is eager and writes into an image the caller owns, so a frame loop can keep its
// buffers and reuse them frame after frame. Areas outside an image's extent count as transparent.
// Large regions are split into row bands and run in parallel. Any thread; no shared state.

#include "imaging/image.h"

namespace zv {

// Lays `top` over `target` (source-over) where their extents meet. `target` keeps its extent.
void sourceOver(Image& target, const Image& top);

// The parts of `source` where `background` is transparent: source × (1 − background alpha).
// The result has the extent of `source`.
Image sourceOut(const Image& source, const Image& background);

// Component-wise product of the premultiplied values of both images (all four channels), so two
// masks multiply into their intersection. The result covers the intersection of the extents.
Image multiplyCompositing(const Image& input, const Image& background);

// Blend with mask: background + (input − background) × m, where m is the luminance of the mask's
// premultiplied colour (white = input, transparent or black = background). `out` gets the extent of
// `background` and may be the same object as `background` (then only the masked area is touched).
void blendWithMask(Image& out, const Image& input, const Image& background, const Image& mask);
Image blendWithMask(const Image& input, const Image& background, const Image& mask);

// Dissolve from `from` to `to` at time t in [0, 1] (t = 0 gives `from`); the result covers
// `region`. `out` may be the same object as `from` or `to`.
void dissolve(Image& out, const Image& from, const Image& to, double t, const PixelRect& region);

}  // namespace zv
