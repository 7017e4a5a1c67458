#pragma once
// The audio files the dubbing work hands to speech services or builds from what they
// return, all AAC in an M4A file.
//
// Every operation blocks its calling thread while media loads and encodes: call them from
// a worker (never the interface thread). `stop` cancels between chunks; a cancelled or
// failed write never leaves a file at its target: each output is encoded under a hidden
// temporary name beside the target and renamed over it only when complete. Outputs have
// fixed names in the project folder, so callers must not run two operations that write the
// same file of one project at once.

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

#include "base/error.h"
#include "base/media_time.h"
#include "media/audio_mix.h"
#include "media/composition.h"

namespace zv::DubbingEngine {

// An export of a composition's audio into an M4A file: what to render and where, and,
// once exportAsync has returned, how it ended.
struct AudioExportSession {
    // Numbered as the platform numbers export states, so a status shown as a number matches.
    enum class Status { unknown = 0, waiting = 1, exporting = 2, completed = 3, failed = 4, cancelled = 5 };

    std::shared_ptr<const Composition> composition;
    std::optional<AudioMix> audioMix;
    std::filesystem::path outputURL;
    TimeRange timeRange = TimeRange::invalid();  // invalid: the whole composition

    Status status = Status::waiting;
    std::optional<Error> error;  // set when status is failed or cancelled
};

// Runs the export and returns when it has ended; the outcome is in the session's `status`
// and `error`. Only `completed` counts as success.
void exportAsync(AudioExportSession& session, std::stop_token stop = {});

// Transcodes the first audio track of any audio file into an M4A file at `destination`,
// replacing what was there only once the conversion is complete: after a failure (a source
// cut short, a cancel) an earlier file at `destination` stays as it was.
Status convertToM4A(const std::filesystem::path& source, const std::filesystem::path& destination,
                    std::stop_token stop = {});
// The same for a clip that may last `longestSeconds` at most: a longer source is not
// converted, and its length is returned as soon as it is known (convertAudioToM4A with a
// bound), so a clip far too long costs no conversion. None: converted.
Result<std::optional<double>> convertToM4A(const std::filesystem::path& source,
                                           const std::filesystem::path& destination, double longestSeconds,
                                           std::stop_token stop = {});

// The M4A file beside `source` (same name, extension "m4a"), converted from `source` only
// when no file exists there yet; an existing file is returned as it is.
Result<std::filesystem::path> ensureM4A(const std::filesystem::path& source, std::stop_token stop = {});

// Exports the first audio track of the project's "aux.mov" into "mic_only.m4a", keeping its
// offset (audio that starts late is preceded by silence). Exported anew on every call.
Result<std::filesystem::path> exportMicTrack(const std::filesystem::path& projectDir, std::stop_token stop = {});

// Builds "clone_reference.m4a": the microphone track, 0.6 s of silence, then the English
// voice sample "~/.zorvella/voice_sample_en.m4a". Returns the microphone file instead when
// there is no usable sample or the reference cannot be built; fails only as
// exportMicTrack does.
Result<std::filesystem::path> exportCloneReference(const std::filesystem::path& projectDir,
                                                   std::stop_token stop = {});

}  // namespace zv::DubbingEngine
