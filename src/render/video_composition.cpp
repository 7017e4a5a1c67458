/*
 * Builds the video compositions drawn by a Compositor and drives them frame by frame for preview
 * and export. makeVideoComposition wraps a Compositor in one PreviewInstruction.
 * videoFrameCompositor turns a composition into a per-frame function: each frame-loop request
 * becomes a FrameLoopRequest, is handed to one compositing object, and yields its single answer,
 * while handleCompositionRequest does the drawing. Output buffers come from a PixelBufferPool
 * shared by every call of one such function. The export overload that takes a future defers
 * building the composition to the first frame, which waits for the Compositor.
 */
#include "render/video_composition.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "render/compositor.h"

namespace zv {

Error compositorNotReadyError() { return Error{kVideoCompositionDomain, kErrCompositorNotReady, "合成器未就绪"}; }

Error noScreenFrameError() { return Error{kVideoCompositionDomain, kErrNoScreenFrame, "缺少屏幕帧"}; }

PreviewInstruction::PreviewInstruction(const TimeRange& timeRange, const std::vector<int32_t>& trackIDs,
                                       std::shared_ptr<const Compositor> compositor)
    : timeRange_(timeRange), requiredSourceTrackIDs_(trackIDs), compositor_(std::move(compositor))
{
}

void PreviewCompositor::startVideoCompositionRequest(VideoCompositionRequest& request)
{
    // The request is answered before this returns.
    handleCompositionRequest(request);
}

std::shared_ptr<VideoComposition> makeVideoComposition(std::shared_ptr<const Compositor> compositor,
                                                       const std::vector<int32_t>& trackIDs, double duration)
{
    auto composition = std::make_shared<VideoComposition>();
    composition->customVideoCompositorClass = [] { return std::make_unique<PreviewCompositor>(); };
    // Without a compositor the render size stays 0 × 0, so the pool's extent is empty and no frame
    // gets a buffer.
    if (compositor)
        composition->renderSize = RenderSize{static_cast<double>(compositor->outW()), static_cast<double>(compositor->outH())};
    composition->frameDuration = MediaTime{1, 30};
    // Example: a duration of 5 gives a 6 s range at timescale 600, and a NaN or negative duration
    // gives 1.1 s. Frames asked for up to a second past the duration still find the instruction.
    const double content = std::isnan(duration) ? 0.1 : std::max(duration, 0.1);
    const TimeRange range{MediaTime::zero(), MediaTime::fromSeconds(content + 1.0, 600)};
    composition->instructions.push_back(std::make_shared<PreviewInstruction>(range, trackIDs, std::move(compositor)));
    return composition;
}

void handleCompositionRequest(VideoCompositionRequest& request)
{
    // No instruction at this time, one of another kind, or one carrying no Compositor all end with
    // error 30.
    const auto* instruction = dynamic_cast<const PreviewInstruction*>(request.videoCompositionInstruction());
    if (!instruction || !instruction->compositor()) {
        request.finishWithError(compositorNotReadyError());
        return;
    }
    std::optional<Image> buffer = request.newPixelBuffer();
    if (!buffer) {
        request.finishWithError(compositorNotReadyError());
        return;
    }
    // The first track gives the screen and the second the camera; the camera stays a null image
    // when there is no second track or no picture at this time.
    const std::vector<int32_t> ids = instruction->requiredSourceTrackIDs().value_or(std::vector<int32_t>{});
    Image screen;
    Image camera;
    if (!ids.empty()) screen = request.sourceFrameByTrackID(ids[0]);
    if (ids.size() >= 2) camera = request.sourceFrameByTrackID(ids[1]);
    // Only the screen picture is required; without it the frame fails instead of coming out blank.
    if (screen.isNull()) {
        request.finishWithError(noScreenFrameError());
        return;
    }
    const double t = request.compositionTime().seconds();
    // Our pictures are sRGB throughout, so drawing into the buffer needs no colour conversion.
    instruction->compositor()->render(*buffer, screen, camera, t);
    // A buffer left null by rendering is reported as error 30 instead of being handed out.
    if (buffer->isNull()) {
        request.finishWithError(compositorNotReadyError());
        return;
    }
    request.finishWithComposedVideoFrame(std::move(*buffer));
}

std::vector<int32_t> requiredTrackIDs(const VideoComposition& composition)
{
    std::vector<int32_t> ids;
    for (const auto& instruction : composition.instructions) {
        if (!instruction) continue;
        // A missing list adds nothing; the linear search keeps each identifier once, at its first
        // appearance.
        for (int32_t id : instruction->requiredSourceTrackIDs().value_or(std::vector<int32_t>{}))
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return ids;
}

namespace {

// The render context's output buffers. A buffer handed out is owned by its frame alone (the
// Compositor draws into it in place only then); after drawing, the pool keeps a second
// handle, and once the frame loop has let go of the frame the buffer is lent again instead
// of allocating and clearing a new one for every frame.
class PixelBufferPool {
public:
    explicit PixelBufferPool(PixelRect extent) : extent_(extent) {}

    std::optional<Image> acquire()
    {
        // An empty extent gives no buffer, so newPixelBuffer fails and the request ends with error
        // 30.
        if (extent_.isEmpty()) return std::nullopt;
        {
            std::lock_guard lock(mutex_);
            for (auto it = idle_.begin(); it != idle_.end(); ++it)
                if (it->unique()) {
                    Image image(std::move(*it), extent_.x, extent_.y);
                    idle_.erase(it);
                    return image;
                }
        }
        Image image;
        image.prepare(extent_, false);
        return image;
    }

    void keep(const RgbaBuffer& buffer)
    {
        // Buffers of another size are not pooled, so acquire only hands out buffers of the
        // extent's size.
        if (buffer.width() != extent_.width || buffer.height() != extent_.height) return;
        std::lock_guard lock(mutex_);
        // At most 32 handles are kept; further buffers are freed along with their frames.
        if (idle_.size() < kMaxBuffers) idle_.push_back(buffer);
    }

private:
    static constexpr size_t kMaxBuffers = 32;
    PixelRect extent_;
    std::mutex mutex_;
    std::vector<RgbaBuffer> idle_;
};

// One frame of the loop seen as a composition request.
class FrameLoopRequest final : public VideoCompositionRequest {
public:
    FrameLoopRequest(const VideoComposition& composition, const std::vector<int32_t>& loopTrackIDs,
                     const VideoFrameRequest& frame, PixelBufferPool& pool)
        : composition_(composition), loopTrackIDs_(loopTrackIDs), frame_(frame), pool_(pool)
    {
    }

    const VideoCompositionInstruction* videoCompositionInstruction() const override
    {
        // The first instruction whose range holds the frame time wins; null leads to error 30.
        for (const auto& instruction : composition_.instructions)
            if (instruction && instruction->timeRange().contains(frame_.time)) return instruction.get();
        return nullptr;
    }

    MediaTime compositionTime() const override { return frame_.time; }

    Image sourceFrameByTrackID(int32_t trackID) const override
    {
        // loopTrackIDs_ and frame_.sources run in parallel, so source i belongs to track
        // loopTrackIDs_[i]; a track that was not read, or has no frame now, gives a null image.
        for (size_t i = 0; i < loopTrackIDs_.size() && i < frame_.sources.size(); ++i)
            if (loopTrackIDs_[i] == trackID && frame_.sources[i]) return Image(frame_.sources[i]->image, 0, 0);
        return Image();
    }

    std::optional<Image> newPixelBuffer() override { return pool_.acquire(); }

    void finishWithComposedVideoFrame(Image frame) override
    {
        // Only the first answer counts; any later one is ignored.
        if (finished_) return;
        finished_ = true;
        // The pool takes its second handle before the result is moved out, so once the frame loop
        // drops the result the buffer is unique again and can be lent.
        pool_.keep(frame.buffer());
        result_ = std::move(frame.buffer());
    }

    void finishWithError(Error error) override
    {
        if (finished_) return;
        finished_ = true;
        result_ = std::unexpected(std::move(error));
    }

    Result<RgbaBuffer> result() &&
    {
        // A compositing object that returns without answering yields error 30.
        if (!finished_) return fail(compositorNotReadyError());
        return std::move(result_);
    }

private:
    const VideoComposition& composition_;
    const std::vector<int32_t>& loopTrackIDs_;
    const VideoFrameRequest& frame_;
    PixelBufferPool& pool_;
    bool finished_ = false;
    Result<RgbaBuffer> result_ = RgbaBuffer();
};

PixelRect renderExtent(const VideoComposition& composition)
{
    // Non-finite sides and sides below 1 become 0, and fractions are cut off: 1920.7 gives 1920,
    // and 0.5 gives 0.
    auto side = [](double v) { return std::isfinite(v) && v >= 1 ? static_cast<int>(v) : 0; };
    return PixelRect{0, 0, side(composition.renderSize.width), side(composition.renderSize.height)};
}

int framesPerSecond(const VideoComposition& composition)
{
    const double seconds = composition.frameDuration.seconds();
    if (!(seconds > 0)) return 30;
    // Frames per second are rounded, with at least 1: a frame duration of 1/30 gives 30, and
    // 1001/30000 (29.97) also gives 30; a zero, negative or NaN duration gives 30.
    return std::max(1, static_cast<int>(std::lround(1.0 / seconds)));
}

}  // namespace

VideoFrameCompositor videoFrameCompositor(std::shared_ptr<const VideoComposition> composition)
{
    // One pool per frame function, shared by every frame and thread through the captured pointer.
    auto pool = std::make_shared<PixelBufferPool>(composition ? renderExtent(*composition) : PixelRect{});
    std::shared_ptr<VideoCompositing> compositing;
    if (composition && composition->customVideoCompositorClass) {
        // The compositing object is made once and given the render context before any frame.
        compositing = composition->customVideoCompositorClass();
        if (compositing)
            compositing->renderContextChanged(VideoCompositionRenderContext{
                composition->renderSize, compositing->requiredPixelBufferAttributesForRenderContext()});
    }
    const std::vector<int32_t> ids = composition ? requiredTrackIDs(*composition) : std::vector<int32_t>{};
    // Captured by value, so the function keeps the composition, compositing object and pool alive;
    // each call builds its request on the stack and gets the answer synchronously.
    return [composition, compositing, ids, pool](const VideoFrameRequest& frame) -> Result<RgbaBuffer> {
        // With no composition, or a class that made nothing, every frame fails with error 30.
        if (!composition || !compositing) return fail(compositorNotReadyError());
        FrameLoopRequest request(*composition, ids, frame, *pool);
        compositing->startVideoCompositionRequest(request);
        return std::move(request).result();
    };
}

ExportVideoComposition exportVideoComposition(std::shared_future<std::shared_ptr<const Compositor>> compositor,
                                              RenderSize renderSize, const std::vector<int32_t>& trackIDs,
                                              double duration)
{
    // What the ready compositor's own composition would say, without waiting for it.
    auto described = std::make_shared<VideoComposition>();
    described->renderSize = renderSize;
    described->instructions.push_back(
        std::make_shared<PreviewInstruction>(TimeRange{MediaTime::zero(), MediaTime{1, 600}}, trackIDs, nullptr));
    // This composition only describes the size, rate and tracks: its instruction carries no
    // Compositor and it has no compositing class, and its frame function is replaced just below.
    ExportVideoComposition video = exportVideoComposition(std::shared_ptr<const VideoComposition>(described));

    struct Deferred {
        std::once_flag once;
        VideoFrameCompositor frames;
    };
    // Shared by every copy of the frame function, so the composition is built once however many
    // threads call it.
    auto deferred = std::make_shared<Deferred>();
    video.compositor = [deferred, compositor, trackIDs, duration](const VideoFrameRequest& frame) -> Result<RgbaBuffer> {
        // call_once holds back concurrent first frames until one of them has waited on the future
        // and built the composition. If get() throws, the flag stays unset and the next frame
        // tries again.
        std::call_once(deferred->once, [&] {
            deferred->frames = videoFrameCompositor(makeVideoComposition(compositor.get(), trackIDs, duration));
        });
        return deferred->frames(frame);
    };
    return video;
}

ExportVideoComposition exportVideoComposition(std::shared_ptr<const VideoComposition> composition)
{
    ExportVideoComposition video;
    if (composition) {
        const PixelRect extent = renderExtent(*composition);
        video.renderWidth = extent.width;
        video.renderHeight = extent.height;
        video.fps = framesPerSecond(*composition);
        video.trackIDs = requiredTrackIDs(*composition);
    }
    // This runs even for a null composition; every frame then fails with error 30.
    video.compositor = videoFrameCompositor(std::move(composition));
    // The Compositor renders several frames at once safely, and the adapter keeps no state.
    video.compositorIsThreadSafe = true;
    return video;
}

}  // namespace zv
