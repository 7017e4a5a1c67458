#pragma once
// Sequential decoding of one audio stream of a file into interleaved float PCM at a chosen
// sample rate and channel count (libswresample converts rate, layout and format).
// One instance belongs to one thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "base/error.h"

struct AVFrame;

namespace zv {

class AudioReader {
public:
    // Opens stream `streamIndex` of `path` (-1: the first audio stream). A channel count or
    // rate of 0 keeps the stream's own (channels above 2 are mixed down to stereo).
    static Result<std::unique_ptr<AudioReader>> open(const std::filesystem::path& path, int streamIndex,
                                                     int sampleRate, int channels);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    int sampleRate() const { return outRate_; }
    int channels() const { return outChannels_; }
    // Length of the stream in seconds as the file states it (0 when unknown).
    double streamDuration() const { return streamDuration_; }
    // Time of the stream's first sample on the file's timeline (0 when unknown).
    double streamStart() const { return streamStart_; }
    // Seconds from the stream's first sample to the end its header or index states, known
    // before anything is decoded; 0 when the file states no end (or only an estimate from its
    // bit rate). It may fall short of what decodes by a codec's lead-in (AAC's priming), never
    // exceed the audio of a whole file by more than an encoder's end padding.
    double statedLength() const { return statedLength_; }

    // Makes the next read start with the sample at `seconds` on the file's timeline. Time
    // before the stream's first sample reads as silence.
    Status seek(double seconds);
    // Reads up to out.size() / channels() frames; returns the frames read, fewer only at the
    // end of the stream. A read or decode error of the file is an error, not an early end.
    Result<int64_t> read(std::span<float> out);

private:
    AudioReader() = default;
    Status decodeMore();  // appends to buffer_; sets ended_ at the end of the stream
    Status appendResampled(const AVFrame* frame);

    struct State;
    std::unique_ptr<State> state_;
    int outRate_ = 0;
    int outChannels_ = 0;
    double streamDuration_ = 0;
    double streamStart_ = 0;
    double statedLength_ = 0;
    std::vector<float> buffer_;  // decoded, not yet read (interleaved)
    size_t head_ = 0;
    double position_ = 0;        // file time of the next sample to hand out
    bool aligned_ = false;       // the first decoded samples after a seek were lined up with position_
    bool ended_ = false;
};

}  // namespace zv
