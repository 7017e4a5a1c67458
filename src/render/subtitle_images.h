#pragma once
// Subtitle and sticker pictures, laid over frames by the compositor. Sticker pictures are drawn
// when a compositor is set up; caption pictures are drawn cue by cue when they are needed (see
// render/subtitle_window.h), through a SubtitlePainter.
//
// Coordinates: output pixels of the compositor (outW × outH), origin at the bottom-left corner.
// Each picture is already at its place in the output; `frame` is its exact placed rectangle (the
// image covers the whole pixels that rectangle touches). Times are source seconds, both ends included.
// Needs a QGuiApplication (fonts); any thread may draw once it exists.

#include "imaging/image.h"
#include "imaging/text_render.h"
#include "model/overlay_layer.h"
#include "model/render_params.h"
#include "model/sub_cue.h"

#include <QFont>
#include <optional>
#include <vector>

namespace zv {

struct TimedImage {
    double start = 0;
    double end = 0;
    Image image;
    RectF frame;
};

// Draws the captions of one cue list, one cue at a time: the cue's text in the caption style of
// `params` ("pill", "big", "neon"), centred across the output and lifted by `yOffset` plus the
// style's lift. `sizeFactor` scales the font, `alphaFactor` fades text, plate, outline and shadow.
// Immutable once made; `draw` and `frame` may run on several threads at once.
class SubtitlePainter {
public:
    SubtitlePainter() = default;
    SubtitlePainter(std::vector<SubCue> cues, const RenderParams& params, int outH, int outW, double sizeFactor,
                    double alphaFactor, double yOffset);

    const std::vector<SubCue>& cues() const { return cues_; }
    // The placed picture of cue `index`; none when it cannot be drawn (no text to measure, or a
    // size beyond any picture).
    std::optional<TimedImage> draw(size_t index) const;
    // Where that picture goes, from the text's layout alone (nothing is drawn).
    std::optional<RectF> frame(size_t index) const;

private:
    struct Placement;
    std::optional<Placement> place(size_t index) const;

    std::vector<SubCue> cues_;
    TextStyle style_;
    bool pill_ = false;
    double fs_ = 11;
    double px_ = 0;
    double py_ = 0;
    double lift_ = 0;
    double yOffset_ = 0;
    double alphaFactor_ = 1;
    double wrapWidth_ = 0;
    int outW_ = 0;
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
