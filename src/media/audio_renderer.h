#pragma once
// Renders the audio tracks of a composition through its audio mix into interleaved float
// PCM (48 kHz stereo by default).
//
// Each segment's source is decoded and resampled, laid at its target time, and silence
// fills gaps and empty segments. A segment whose target length differs from its source
// length is stretched or squeezed with its pitch kept. Tracks are summed after each is
// multiplied by its mix volume at that instant (1.0 without a mix or without parameters
// for the track). Samples are not clipped.
//
// The renderer copies what it needs from the composition when it is made, so the
// composition may change or go away afterwards; one renderer belongs to one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <vector>

#include "base/error.h"
#include "base/media_time.h"
#include "media/audio_mix.h"
#include "media/composition.h"

namespace zv {

struct PcmBuffer {
    int sampleRate = 48000;
    int channels = 2;
    std::vector<float> samples;  // interleaved

    int64_t frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
    double seconds() const { return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0; }
};

// Reports progress from 0 to 1; called on the working thread.
using ProgressCallback = std::function<void(double fraction)>;

class AudioRenderer {
public:
    // `range` invalid: from 0 to the composition's duration.
    AudioRenderer(const Composition& composition, const AudioMix* mix, TimeRange range = TimeRange::invalid(),
                  int sampleRate = 48000, int channels = 2);
    ~AudioRenderer();
    AudioRenderer(const AudioRenderer&) = delete;
    AudioRenderer& operator=(const AudioRenderer&) = delete;

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    int64_t totalFrames() const { return totalFrames_; }
    int64_t position() const { return position_; }

    // Fills `out` with the next frames; returns the frames written, fewer than asked only at
    // the end of the range. A source that cannot be opened or decoded is an error.
    Result<int64_t> read(std::span<float> out);

private:
    struct TrackState;
    int sampleRate_;
    int channels_;
    double rangeStart_ = 0;
    int64_t totalFrames_ = 0;
    int64_t position_ = 0;
    std::vector<std::unique_ptr<TrackState>> tracks_;
};

// Renders the whole range into memory.
Result<PcmBuffer> renderAudio(const Composition& composition, const AudioMix* mix, TimeRange range = TimeRange::invalid(),
                              std::stop_token stop = {}, const ProgressCallback& progress = {});

}  // namespace zv
