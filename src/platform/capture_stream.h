#pragma once
// The live screen-and-sound stream of a take: pictures of one rectangle of the X screen at a
// steady rate, and the sound the system plays, each with its presentation time.
//
// Time: every presentation time is in seconds on CLOCK_MONOTONIC (capture_clock.h), the one
// clock of a take, so pointer events, markers and samples subtract directly.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.h"
#include "media/live_movie_writer.h"
#include "platform/capture_content.h"

namespace zv {

// Status of a screen picture; only complete pictures start or feed a recording.
inline constexpr int kFrameStatusComplete = 0;
inline constexpr int kFrameStatusIdle = 1;

struct ScreenSample {
    bool valid = true;
    std::optional<int> frameStatus = kFrameStatusComplete;  // none: the picture carries no status
    std::optional<CaptureFrame> image;                          // none: no picture in the sample
    double presentationSeconds = 0;
};

struct AudioSample {
    bool valid = true;
    std::vector<float> interleaved;  // 32-bit float, channels interleaved
    int sampleRate = 48000;
    int channels = 2;
    double presentationSeconds = 0;  // when the first sample was heard
};

struct CaptureStreamConfiguration {
    CaptureRect sourceRect;  // root-window coordinates of what is recorded
    int width = 0;           // pixels of the delivered pictures
    int height = 0;
    int fps = 60;            // at most this many pictures per second, on a steady tick
    bool showsCursor = true; // draw the system pointer into the pictures
    int queueDepth = 6;
    bool capturesAudio = true;
    int sampleRate = 48000;
    int channelCount = 2;
};

// One stream; outputs are added before startCapture and called until stopCapture returns.
// Threads: screen samples arrive on the stream's picture thread ("capture.video"), sound on its
// sound thread ("capture.audio"); each output is called by one thread at a time, in order.
class CaptureStream {
public:
    using ScreenOutput = std::function<void(ScreenSample)>;
    using AudioOutput = std::function<void(AudioSample)>;

    virtual ~CaptureStream() = default;
    virtual Status addScreenOutput(ScreenOutput output) = 0;
    virtual Status addAudioOutput(AudioOutput output) = 0;
    // Makes ready what the first picture needs (the connection, the memory pictures are grabbed
    // into), so that startCapture only has to begin grabbing; fails when the screen cannot be
    // grabbed. Optional: startCapture prepares whatever was not prepared.
    virtual Status prepareCapture() { return {}; }
    // Returns once pictures (and sound, when asked for) flow; fails when the screen cannot be
    // grabbed. A sound source that cannot be opened only means no sound samples.
    virtual Status startCapture() = 0;
    // Stops both sources; when it returns no output call is running or will follow.
    virtual void stopCapture() = 0;
};

using CaptureStreamFactory = std::function<Result<std::unique_ptr<CaptureStream>>(const CaptureStreamConfiguration&)>;

}  // namespace zv
