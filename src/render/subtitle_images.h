#pragma once
// Subtitle and sticker pictures, drawn once when a compositor is set up and laid over frames later.
//
// Coordinates: output pixels of the compositor (outW × outH), origin at the bottom-left corner.
// Each picture is already at its place in the output; `frame` is its exact placed rectangle (the
// image covers the whole pixels that rectangle touches). Times are source seconds, both ends included.
// Needs a QGuiApplication (fonts); runs on the caller's thread (the compositor's set-up).

#include "imaging/image.h"
#include "model/overlay_layer.h"
#include "model/render_params.h"
#include "model/sub_cue.h"

#include <vector>

namespace zv {

struct TimedImage {
    double start = 0;
    double end = 0;
    Image image;
    RectF frame;
};

// One picture per cue that can be drawn, in the order of `cues`: the cue's text in the caption style
// of `params` ("pill", "big", "neon"), centred across the output and lifted by `yOffset` plus the
// style's lift. `sizeFactor` scales the font, `alphaFactor` fades text, plate, outline and shadow.
std::vector<TimedImage> makeSubtitleImages(const std::vector<SubCue>& cues, const RenderParams& params, int outH,
                                           int outW, double sizeFactor, double alphaFactor, double yOffset);

// One picture per sticker that can be drawn (picture file, symbol, text or other), in list order,
// scaled to its size and centred on its position in the output.
std::vector<TimedImage> makeOverlayImages(const std::vector<OverlayLayer>& overlays, int outW, int outH);

// The caption font's size in output pixels for an output `outH` pixels high.
double subtitleFontSize(const RenderParams& params, int outH, double sizeFactor);

}  // namespace zv
