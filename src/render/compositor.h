#pragma once
// The frame compositor: turns one frame of the screen recording (and one of the camera, when there
// is one) into one finished output frame: backdrop, rounded screen card with its shadow, zoom and
// pan, the redrawn pointer with click ripples, the camera picture-in-picture, subtitles, stickers
// and the timeline's effects.
//
// Built once per preview composition and once per export job. Everything that does not change over
// time (output size, card and camera geometry, backdrop with the card's shadow, masks, the camera
// shadow and ring, avatar, pointer picture, click times, sticker pictures, camera keys) is prepared
// by the constructor; a frame only crops, resamples, blends and filters. Caption pictures are the
// exception: each cue's is drawn shortly before the frames that show it and dropped after them
// (render/subtitle_window.h), so a long cue list costs no memory.
//
// Coordinates: output rectangles and positions are output pixels with the origin at the bottom-left
// corner, y upwards (the imaging layer's canvas). Recorded pointer positions are points of the
// captured area and camera centres pixels of the recording, both with a top-left origin; they are
// turned over with the recording's height where they meet output coordinates.
//
// Times: `render` takes output time (seconds of the edited video); the time map turns it into
// source time (seconds of "raw.mov"). Timeline clips (camera motion, effects, screen) are timed in
// output time; camera keys, pointer path, click ripples, subtitles and stickers in source time.
//
// Threads: construction runs on the caller's thread and needs a QGuiApplication for text. After
// that the object is immutable (the lazily made person segmenter aside, guarded by a once-flag),
// and `render` may run on several threads at once for different times; each call borrows
// scratch images from a small pool so frames do not reallocate their working buffers.

#include "imaging/image.h"
#include "model/recording_files.h"
#include "model/render_params.h"
#include "model/sub_cue.h"
#include "model/overlay_layer.h"
#include "model/timeline/timeline_document.h"
#include "model/zoom_segment.h"
#include "render/cursor_track.h"
#include "render/person_segmenter.h"
#include "render/subtitle_images.h"
#include "render/subtitle_window.h"
#include "render/zoom_director.h"

#include <QPointF>
#include <QSizeF>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zv {

// Output size in pixels.
struct CompositorSize {
    int width = 0;
    int height = 0;
    bool operator==(const CompositorSize&) const = default;
};

// A click or marker that gets a ripple: source seconds and position in points (top-left origin).
struct ClickTime {
    double t = 0;
    double x = 0;
    double y = 0;
    bool operator==(const ClickTime&) const = default;
};

class Compositor {
public:
    // The largest output side: a larger frame is drawn at a lower render scale.
    static constexpr int kMaxOutputSide = 8192;
    // The most click ripples one frame draws (the newest ones): a burst of clicks, however
    // long, costs a frame no more than this many.
    static constexpr int kMaxRipplesPerFrame = 16;

    // Output size before the render scale: the canvas aspect's fixed size, or the largest frame of
    // a "w:h" ratio inside the recording, or the recording's own size made even; never below 2.
    static CompositorSize outputSize(const RenderParams& params, const RecordingMeta& meta);
    // The size of the frames `render` gives for a render `scale` (see the constructor): known
    // before the compositor is set up.
    static CompositorSize renderedSize(const RenderParams& params, const RecordingMeta& meta, double scale);

    // `timeMap`: output seconds → source seconds (empty: the identity); called from every thread that
    // renders, so it must be a pure function of its argument. `duration`: seconds of the
    // recording. `scale`: render scale applied to the output size and the pixel sizes of the look
    // (a scale that is not a positive finite number counts as 1; lowered so that neither side of
    // the output exceeds kMaxOutputSide). `segmenter`: makes the person segmenter on the first
    // cut-out (empty or giving none: the installed network segmenter, or one that finds nobody
    // without it). Never fails: a missing picture or file falls back to a plain default.
    Compositor(const RenderParams& params, const RecordingMeta& meta, const std::vector<ZoomSegment>& segments,
               std::function<double(double)> timeMap, const std::vector<MouseEvent>& events, double duration,
               double scale, const std::vector<SubCue>& subtitles, const std::vector<SubCue>& subtitles2,
               const std::vector<OverlayLayer>& overlays, std::vector<TimelineV3Clip> v3MotionClips,
               std::vector<TimelineV3Clip> v3EffectClips, std::vector<TimelineV3Clip> v3ScreenClips,
               PersonSegmenterFactory segmenter = {});
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // One output frame for output time `t`. `screen`: the recording's frame at its pixel size,
    // placed at (0, 0); `camera`: the camera's frame, or a null image when there is none. The
    // result covers (0, 0, outW, outH). Never fails.
    Image render(const Image& screen, const Image& camera, double t) const;
    // The same, drawn into `out`, whose pixels are reused when no other handle shares them.
    void render(Image& out, const Image& screen, const Image& camera, double t) const;

    // Where the camera looks at output time `t` (source time `srcT`): centre in recording pixels
    // (top-left origin) and zoom (≥ 1 when a timeline clip sets it).
    CameraView cameraState(double t, double srcT) const;

    // The timeline's effects, transitions and screen mask at output time `t`, applied in place to a
    // frame covering the output.
    void applyEffects(Image& frame, double t) const;

    // The person mask of `image`, scaled to lie over its extent, or none.
    std::optional<Image> personMask(const Image& image) const;
    // The segmenter, made on first use and kept for the compositor's life.
    const PersonSegmenter& foregroundMaskRequest() const;

    // --- prepared state (read-only) ---------------------------------------------------------
    const RenderParams& params() const { return params_; }
    const RecordingMeta& meta() const { return meta_; }
    int outW() const { return outW_; }
    int outH() const { return outH_; }
    PixelRect outExtent() const { return {0, 0, outW_, outH_}; }
    double renderScale() const { return scale_; }
    const RectF& cardRect() const { return cardRect_; }
    float cardCornerRadius() const { return cardRadius_; }
    const Image& backdrop() const { return backdrop_; }
    const Image& cardMask() const { return cardMask_; }
    const RectF& camRect() const { return camRect_; }
    double camCornerRadius() const { return camRadius_; }
    const Image& camMask() const { return camMask_; }
    const Image& camShadow() const { return camShadow_; }
    const Image& camBorder() const { return camBorder_; }  // null when there is no ring
    double camBorderWidth() const { return borderWidth_; }
    const ZoomDirector& director() const { return director_; }
    const std::vector<CameraKeyframe>& keys() const { return keys_; }
    const std::vector<TimelineV3Clip>& v3MotionClips() const { return v3MotionClips_; }
    const std::vector<TimelineV3Clip>& v3EffectClips() const { return v3EffectClips_; }
    const std::vector<TimelineV3Clip>& v3ScreenClips() const { return v3ScreenClips_; }
    double srcW() const { return srcW_; }
    double srcH() const { return srcH_; }
    const std::vector<ClickTime>& clickTimes() const { return clickTimes_; }
    const CursorTrack* cursorTrack() const { return cursorTrack_.get(); }
    const Image& cursorImage() const { return cursorImage_; }  // null when no pointer is drawn
    QPointF cursorHotspot() const { return cursorHotspot_; }
    QSizeF cursorPointSize() const { return cursorPointSize_; }
    double cursorPxScale() const { return cursorPxScale_; }
    const SubtitleWindow& subtitles() const { return *subtitles_; }
    const SubtitleWindow& subtitles2() const { return *subtitles2_; }
    const std::vector<TimedImage>& overlayImages() const { return overlayImages_; }
    const Image& avatarImage() const { return avatarImage_; }  // null without an avatar

private:
    struct Scratch;
    class ScratchLease;
    // Columns of one row of the card mask that are fully covered: [solidStart, solidEnd).
    struct CardRow {
        int solidStart = 0;
        int solidEnd = 0;
    };

    void buildBackdrop();
    void buildCameraLayers();
    void buildCursor(const std::vector<MouseEvent>& events);
    QPointF outputPosition(double px, double py, const RectF& view, double k) const;
    void drawCard(Image& out, Scratch& scratch, const Image& screen, double srcT, const RectF& view, double k) const;
    void drawCamera(Image& frame, Scratch& scratch, const Image& camera) const;
    void applyEffects(Image& frame, Scratch& scratch, double t) const;
    void drawRoundedScreenMask(Image& frame) const;

    RenderParams params_;
    RecordingMeta meta_;
    double scale_ = 1;
    int outW_ = 2;
    int outH_ = 2;
    RectF cardRect_;
    float cardRadius_ = 0;
    Image backdrop_;
    Image cardMask_;
    std::vector<CardRow> cardRows_;  // one per row of cardMask_, bottom first
    RectF camRect_;
    double camRadius_ = 0;
    Image camMask_;
    Image camShadow_;
    Image camBorder_;
    double borderWidth_ = 0;
    ZoomDirector director_;
    std::vector<CameraKeyframe> keys_;
    std::vector<TimelineV3Clip> v3MotionClips_;
    std::vector<TimelineV3Clip> v3EffectClips_;
    std::vector<TimelineV3Clip> v3ScreenClips_;
    double srcW_ = 1;
    double srcH_ = 1;
    std::function<double(double)> timeMap_;
    std::vector<ClickTime> clickTimes_;
    std::vector<ClickTime> ripples_;  // clickTimes_ by time, one per position and instant
    std::shared_ptr<const CursorTrack> cursorTrack_;
    Image cursorImage_;
    Image cursorDrawn_;  // the pointer picture with the pointer opacity already applied
    QPointF cursorHotspot_;
    QSizeF cursorPointSize_;
    double cursorPxScale_ = 1;
    std::unique_ptr<SubtitleWindow> subtitles_;
    std::unique_ptr<SubtitleWindow> subtitles2_;
    std::vector<TimedImage> overlayImages_;
    Image avatarImage_;
    Image roundedScreenMask_;  // made only when a screen clip asks for the rounded mask

    PersonSegmenterFactory segmenterFactory_;
    mutable std::once_flag segmenterOnce_;
    mutable std::unique_ptr<PersonSegmenter> segmenter_;

    mutable std::mutex scratchMutex_;
    mutable std::vector<std::unique_ptr<Scratch>> scratchPool_;
};

}  // namespace zv
