#pragma once
// The video composition: how a composition's video is drawn, frame by frame, through the
// frame compositor. Preview and export share it, so every output frame passes through
// handleCompositionRequest and Compositor::render.
//
// The pieces follow the custom video compositing model of desktop media frameworks:
// - VideoComposition: render size, frame duration, instructions over time, and the
//   compositing class made for the frames;
// - PreviewInstruction: one instruction carrying the Compositor and the source track
//   identifiers (screen first, camera second);
// - VideoCompositionRequest: one output frame to draw: the instruction, the composition
//   time, the source pictures by track, a pixel buffer of the render size;
// - PreviewCompositor: the compositing class; it answers each request synchronously
//   through handleCompositionRequest.
// videoFrameCompositor / exportVideoComposition drive a composition through the media
// layer's frame loop (runVideoFrameLoop, ExportSession): they play the framework's part of
// picking the instruction, collecting source pictures and handing out pixel buffers.
//
// Coordinates: pictures are imaging-layer canvas images, placed at (0, 0). Times: the
// composition time is output time (seconds of the edited video); the Compositor maps it to
// recording time itself.
//
// Threads: a VideoComposition and its instructions are immutable once made and may be read
// by several threads at once; the Compositor they carry renders concurrently, so the frame
// loop may compose several frames at a time. handleCompositionRequest runs on the thread
// that asks for the frame and takes no lock.

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/media_time.h"
#include "imaging/image.h"
#include "media/export_session.h"
#include "media/frame_loop.h"

namespace zv {

class Compositor;

// Errors of a frame request (domain "Zorvella").
inline constexpr const char* kVideoCompositionDomain = "Zorvella";
inline constexpr int kErrCompositorNotReady = 30;  // "合成器未就绪"
inline constexpr int kErrNoScreenFrame = 31;       // "缺少屏幕帧"
Error compositorNotReadyError();
Error noScreenFrameError();

// Pixel layout of the pictures a compositing class takes and gives.
enum class PixelFormat { rgba8Premultiplied };
struct PixelBufferAttributes {
    PixelFormat pixelFormat = PixelFormat::rgba8Premultiplied;
    bool operator==(const PixelBufferAttributes&) const = default;
};

struct RenderSize {
    double width = 0;
    double height = 0;
    bool operator==(const RenderSize&) const = default;
};

// What output buffers look like; handed to the compositing class before the first frame.
struct VideoCompositionRenderContext {
    RenderSize size;
    PixelBufferAttributes attributes;
};

// One span of a video composition and the source tracks its frames need.
class VideoCompositionInstruction {
public:
    virtual ~VideoCompositionInstruction() = default;
    virtual TimeRange timeRange() const = 0;
    virtual bool enablePostProcessing() const = 0;
    virtual bool containsTweening() const = 0;
    // None: the instruction needs no source tracks.
    virtual std::optional<std::vector<int32_t>> requiredSourceTrackIDs() const = 0;
    virtual int32_t passthroughTrackID() const = 0;
};

// The instruction of every composition drawn by a Compositor; it keeps the Compositor alive
// as long as the video composition lives.
class PreviewInstruction final : public VideoCompositionInstruction {
public:
    // `trackIDs`: screen track first, camera track second when there is one.
    PreviewInstruction(const TimeRange& timeRange, const std::vector<int32_t>& trackIDs,
                       std::shared_ptr<const Compositor> compositor);

    TimeRange timeRange() const override { return timeRange_; }
    bool enablePostProcessing() const override { return false; }
    bool containsTweening() const override { return true; }
    std::optional<std::vector<int32_t>> requiredSourceTrackIDs() const override { return requiredSourceTrackIDs_; }
    int32_t passthroughTrackID() const override { return 0; }
    const std::shared_ptr<const Compositor>& compositor() const { return compositor_; }

private:
    TimeRange timeRange_;
    std::vector<int32_t> requiredSourceTrackIDs_;
    std::shared_ptr<const Compositor> compositor_;
};

// One output frame to draw. Answered exactly once: finish with a picture or with an error.
class VideoCompositionRequest {
public:
    virtual ~VideoCompositionRequest() = default;
    // The instruction whose range holds the composition time; null when none does.
    virtual const VideoCompositionInstruction* videoCompositionInstruction() const = 0;
    virtual MediaTime compositionTime() const = 0;
    // The picture of a source track at this time, placed at (0, 0); a null image when the
    // track has no picture here.
    virtual Image sourceFrameByTrackID(int32_t trackID) const = 0;
    // A buffer at the render size whose pixels no one else holds; none when the render
    // context cannot give one.
    virtual std::optional<Image> newPixelBuffer() = 0;
    virtual void finishWithComposedVideoFrame(Image frame) = 0;
    virtual void finishWithError(Error error) = 0;
};

// The compositing protocol a video composition's frames are drawn through.
class VideoCompositing {
public:
    virtual ~VideoCompositing() = default;
    virtual std::optional<PixelBufferAttributes> sourcePixelBufferAttributes() const = 0;
    virtual PixelBufferAttributes requiredPixelBufferAttributesForRenderContext() const = 0;
    virtual void renderContextChanged(const VideoCompositionRenderContext& context) = 0;
    virtual void startVideoCompositionRequest(VideoCompositionRequest& request) = 0;
};

// The compositing class of every composition drawn by a Compositor. Made with no arguments
// and holding nothing of a project: everything a frame needs travels in its instruction.
class PreviewCompositor final : public VideoCompositing {
public:
    PreviewCompositor() = default;
    std::optional<PixelBufferAttributes> sourcePixelBufferAttributes() const override
    {
        return sourcePixelBufferAttributes_;
    }
    PixelBufferAttributes requiredPixelBufferAttributesForRenderContext() const override
    {
        return requiredPixelBufferAttributesForRenderContext_;
    }
    void renderContextChanged(const VideoCompositionRenderContext&) override {}
    // Draws the frame before returning.
    void startVideoCompositionRequest(VideoCompositionRequest& request) override;

private:
    const std::optional<PixelBufferAttributes> sourcePixelBufferAttributes_ = PixelBufferAttributes{};
    const PixelBufferAttributes requiredPixelBufferAttributesForRenderContext_{};
};

struct VideoComposition {
    // Makes the compositing object that draws the frames.
    std::function<std::unique_ptr<VideoCompositing>()> customVideoCompositorClass;
    RenderSize renderSize;
    MediaTime frameDuration{1, 30};
    std::vector<std::shared_ptr<const VideoCompositionInstruction>> instructions;
};

// The video composition for one Compositor: render size outW × outH, 30 frames per second
// whatever the recording's rate, and one PreviewInstruction from 0 lasting
// max(duration, 0.1) + 1 seconds (a duration that is not a number counts as 0.1), at
// timescale 600. `trackIDs`: screen track first, camera track second when there is one.
std::shared_ptr<VideoComposition> makeVideoComposition(std::shared_ptr<const Compositor> compositor,
                                                       const std::vector<int32_t>& trackIDs, double duration);

// Answers one request: the Compositor's frame for the request's output time, drawn with
// the screen picture of the first required track and the camera picture of the second
// (when it has one); error 30 for an instruction of another kind or no pixel buffer,
// error 31 without a screen picture.
void handleCompositionRequest(VideoCompositionRequest& request);

// --- driving a video composition through the media layer's frame loop -------------------------

// The source tracks the frame loop must read for `composition`: every instruction's
// required tracks, first appearance first.
std::vector<int32_t> requiredTrackIDs(const VideoComposition& composition);

// A frame compositor for runVideoFrameLoop with options.trackIDs = requiredTrackIDs(...):
// each frame request becomes a VideoCompositionRequest answered by one compositing object
// of the composition's class. Safe to call from several threads at once.
VideoFrameCompositor videoFrameCompositor(std::shared_ptr<const VideoComposition> composition);

// The same, described for an ExportSession: render size, frame rate, tracks, compositor.
ExportVideoComposition exportVideoComposition(std::shared_ptr<const VideoComposition> composition);

// The same for a Compositor still being set up on another thread, so that its set-up overlaps
// the export's opening of encoder, file and decoders: the render size (Compositor::renderedSize)
// and tracks are given up front, the first frame waits for the set-up, and the frames are then
// drawn through makeVideoComposition(compositor, trackIDs, duration).
ExportVideoComposition exportVideoComposition(std::shared_future<std::shared_ptr<const Compositor>> compositor,
                                              RenderSize renderSize, const std::vector<int32_t>& trackIDs,
                                              double duration);

}  // namespace zv
