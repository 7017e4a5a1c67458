#pragma once
// The video composition frame loop: for each output frame k of a composition, shown at
// k / fps for every k with k / fps before the end of the range, the source pictures of
// the required tracks go to a compositor callback and its image goes to a consumer.
//
// Pipeline and threads:
// - the calling thread starts one reader thread, which decodes the source pictures in
//   frame order (sequential reading, no seeking);
// - `composeThreads` worker threads call the compositor, then `prepare` (for example a
//   conversion for the encoder), several frames at once when more than one worker runs:
//   give more than one only when the compositor may be called concurrently;
// - the calling thread hands the frames to the consumer strictly in frame order.
// At most `maxFramesInFlight` frames exist between reading and consuming, which bounds
// memory. Source pictures are shared handles, never copied by the loop.
//
// The first failure (reading, compositor, prepare, consumer), or the stop token, stops
// every stage; the loop returns that error (the one of the lowest frame number when
// several fail at once), or a `cancelled` media error when stopped.

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "base/error.h"
#include "base/media_time.h"
#include "base/rgba_buffer.h"
#include "media/composition.h"
#include "media/ffmpeg_ptr.h"
#include "media/video_decoder.h"

namespace zv {

struct VideoFrameRequest {
    int64_t index = 0;  // output frame number
    MediaTime time;     // composition time of the frame, index / fps
    // One entry per required track, in the loop's track order; none where the track has
    // no picture at this time.
    std::vector<std::optional<DecodedVideoFrame>> sources;
};

struct ComposedVideoFrame {
    int64_t index = 0;
    MediaTime time;
    RgbaBuffer image;       // the compositor's output
    ff::FramePtr prepared;  // whatever `prepare` made of it (may stay empty)
};

// Draws one output frame. Called on a worker thread.
using VideoFrameCompositor = std::function<Result<RgbaBuffer>(const VideoFrameRequest& request)>;
// Runs after the compositor on the same worker; `worker` is 0 .. composeThreads − 1.
using VideoFramePrepare = std::function<Status(ComposedVideoFrame& frame, int worker)>;
// Receives every frame in order, on the calling thread.
using VideoFrameConsumer = std::function<Status(ComposedVideoFrame&& frame)>;

struct VideoFrameLoopOptions {
    std::vector<int32_t> trackIDs;              // required source tracks, screen first
    TimeRange range = TimeRange::invalid();     // invalid: from 0 to the composition's duration
    int fps = 30;
    int composeThreads = 1;
    int maxFramesInFlight = 0;  // 0: two per worker plus two
    VideoDecoderOptions decoder;
    std::stop_token stop;
};

// Number of output frames of a range starting at 0 and lasting `duration`: every k with k / fps < duration.
int64_t videoFrameCount(const MediaTime& duration, int fps);

Status runVideoFrameLoop(const Composition& composition, const VideoFrameLoopOptions& options,
                         const VideoFrameCompositor& compositor, const VideoFramePrepare& prepare,
                         const VideoFrameConsumer& consumer);

}  // namespace zv
