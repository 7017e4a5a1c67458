#pragma once
// AAC audio files: M4A (the iPod/M4A flavour of MPEG-4), QuickTime and MP4.
//
// Every file is written under a hidden temporary name beside the target and renamed over
// the target only when finish() succeeds; a failed, cancelled or abandoned write removes
// the temporary file and leaves any earlier file at the target untouched.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>

#include "base/error.h"
#include "base/media_time.h"
#include "media/audio_encoder.h"
#include "media/audio_renderer.h"

namespace zv {

enum class AudioContainer { m4a, mov, mp4 };

class AudioFileWriter {
public:
    static Result<std::unique_ptr<AudioFileWriter>> create(const std::filesystem::path& target, AudioContainer container,
                                                           AudioEncoderSettings settings = {});
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Interleaved float PCM at the settings' rate and channel count.
    Status write(std::span<const float> interleaved);
    // Drains the encoder, writes the index and moves the file into place.
    Status finish();

private:
    AudioFileWriter() = default;
    struct State;
    std::unique_ptr<State> state_;
};

// Writes a whole buffer as an AAC file.
Status writeAudioFile(const std::filesystem::path& target, AudioContainer container, const PcmBuffer& pcm);

// The export of a composition's audio: renders `range` (invalid: the whole composition)
// through `mix` (may be null) and encodes it, 48 kHz stereo AAC. Scaled segments keep
// their pitch. Progress runs from 0 to 1 on the calling thread.
Status exportAudio(const Composition& composition, const AudioMix* mix, const std::filesystem::path& target,
                   AudioContainer container, std::stop_token stop = {}, const ProgressCallback& progress = {},
                   TimeRange range = TimeRange::invalid());

// Converts the first audio track of any decodable file (WAV, MP3, AAC, ...) into an M4A
// file at `target`, keeping its sample rate and up to two channels.
Status convertAudioToM4A(const std::filesystem::path& source, const std::filesystem::path& target,
                         std::stop_token stop = {});
// The same for audio that may last `longestSeconds` at most. Longer audio is not converted
// (nothing is written at `target`) and the result is its length as known when that was seen:
// the length the file states, judged before anything is decoded, or, for a file that states
// none, the seconds decoded once they passed the bound (or its length estimated from its bit
// rate when that is longer). None: converted.
Result<std::optional<double>> convertAudioToM4A(const std::filesystem::path& source,
                                                const std::filesystem::path& target, double longestSeconds,
                                                std::stop_token stop = {});

}  // namespace zv
