#pragma once
// H.264 (libx264) and HEVC (libx265) encoding of premultiplied RGBA frames.
//
// Frames are converted to yuv420p with BT.709 coefficients and limited range, the
// colour description every player assumes for HD content. yuv420p needs even sizes:
// the encoder size is rounded down to even, and a frame one pixel larger than the
// encoder (an odd source) is cropped by that pixel instead of being resampled, which
// keeps screen text sharp. Frames of any other size are scaled to the encoder size.
// Alpha is ignored: premultiplied pixels read as RGB are the image over black.
//
// Threads: a VideoEncoder is used from one thread at a time. VideoFrameConverter
// objects are independent; give each worker thread its own to convert in parallel.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/rgba_buffer.h"
#include "media/ffmpeg_ptr.h"
#include "media/media_error.h"

namespace zv {

enum class VideoCodec { h264, hevc };

struct VideoEncoderSettings {
    VideoCodec codec = VideoCodec::h264;
    int width = 0;   // pixels; rounded down to even, at least 2
    int height = 0;
    int fps = 30;    // constant frame rate; frame k is shown at k / fps seconds
    int crf = 18;    // constant rate factor of the codec (lower is better quality)
    std::string preset = "medium";  // x264 / x265 speed preset
    std::string tune;               // x264 / x265 tune, empty for none
    int keyframeSeconds = 2;        // maximum distance between key frames
    int threads = 0;                // frame threads (x264 threads, x265 frame threads), 0 = the encoder's choice
    int lookahead = -1;             // rate-control lookahead in frames, < 0 = the speed preset's
    int lookaheadThreads = 0;       // H.264 threads sharing the lookahead analysis, 0 = x264's choice
    int workerThreads = 0;          // HEVC thread pool (rows and lookahead work), 0 = x265's choice
    int bframes = -1;               // consecutive B-frames at most, < 0 = the speed preset's
    int references = 0;             // reference frames, 0 = the speed preset's

    bool operator==(const VideoEncoderSettings&) const = default;
};

// The even size a yuv420p encoder uses for a requested size.
int evenVideoDimension(int size);

// The largest pictures a codec's highest level holds (H.264 and HEVC level 6.2): at most
// `maxPixels` in the picture, counted in whole coding blocks (16 × 16 macroblocks for H.264,
// the 8 × 8 luma grid for HEVC), and `maxSide` on either side, the level's sqrt(8 × picture)
// rule (H.264 further bounded by libx264's own 16384). Beyond them libx264 refuses to open,
// while libx265 takes any size and then allocates what that size needs: gigabytes for a 16K
// picture, and an allocation it cannot make crashes the process rather than failing.
struct VideoSizeLimits {
    int64_t maxPixels = 0;
    int maxSide = 0;
    bool operator==(const VideoSizeLimits&) const = default;
};
VideoSizeLimits videoSizeLimits(VideoCodec codec);
// Whether a picture of `width` × `height` (positive) lies within `codec`'s limits above.
bool videoSizeFits(VideoCodec codec, int64_t width, int64_t height);

// Receives every encoded packet with the time base of its timestamps. The packet
// is only valid during the call; a failure stops the encoder's current call.
using VideoPacketSink = std::function<Status(AVPacket& packet, AVRational timeBase)>;

// Converts RGBA (or BGRA) images into yuv420p frames of one output size (BT.709, limited
// range). Images of the output size (or one pixel larger) take the direct conversion of
// media/rgba_to_yuv.h; others are scaled by FFmpeg's scaler. The fourth byte is never read. The frames' pixels come from
// a pool that outlives the converter, so a steady stream of frames reuses a few buffers
// instead of mapping fresh memory for every frame.
class VideoFrameConverter {
public:
    VideoFrameConverter(int width, int height);
    ~VideoFrameConverter();
    VideoFrameConverter(const VideoFrameConverter&) = delete;
    VideoFrameConverter& operator=(const VideoFrameConverter&) = delete;
    int width() const { return width_; }
    int height() const { return height_; }
    // A new reference-counted frame; its pts is left unset.
    Result<ff::FramePtr> convert(const RgbaBuffer& image, PixelOrder order = PixelOrder::rgba);
    // Puts `frames` buffers, their memory touched, into the pool: a live source's first frames
    // then cost no more than later ones.
    void prepare(int frames);

private:
    Result<ff::FramePtr> newFrame();

    int width_;
    int height_;
    ff::SwsPtr sws_;
    int srcW_ = 0;
    int srcH_ = 0;
    PixelOrder srcOrder_ = PixelOrder::rgba;
    AVBufferPool* pool_ = nullptr;
    int linesizes_[3] = {0, 0, 0};
};

class VideoEncoder {
public:
    // `globalHeader`: the container wants parameter sets out of band (MP4 and MOV do;
    // HEVC in MP4 then carries the `hvc1` sample entry). A size beyond the codec's levels
    // (videoSizeFits) is refused before the codec is touched.
    static Result<std::unique_ptr<VideoEncoder>> open(const VideoEncoderSettings& settings, bool globalHeader = true);

    const AVCodecContext& context() const { return *context_; }
    int width() const { return context_->width; }
    int height() const { return context_->height; }
    const VideoEncoderSettings& settings() const { return settings_; }

    // Encodes frame `frameIndex` (shown at frameIndex / fps); indexes must increase.
    Status encode(const RgbaBuffer& image, int64_t frameIndex, const VideoPacketSink& sink);
    // Same for a frame already converted by a VideoFrameConverter of this encoder's size.
    Status encode(ff::FramePtr frame, int64_t frameIndex, const VideoPacketSink& sink);
    // Drains the delayed frames; call once after the last frame.
    Status flush(const VideoPacketSink& sink);

private:
    VideoEncoder() = default;
    Status send(AVFrame* frame, const VideoPacketSink& sink);

    VideoEncoderSettings settings_;
    ff::CodecContextPtr context_;
    ff::PacketPtr packet_;
    std::unique_ptr<VideoFrameConverter> converter_;
};

}  // namespace zv
