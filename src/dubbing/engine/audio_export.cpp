/*
 * Writes the M4A audio files of the dubbing work by building small compositions and running them
 * through exportAsync, which wraps exportAudio and records how it ended in an AudioExportSession.
 * exportMicTrack puts the microphone track of the remuxed aux.mov on one audio track.
 * exportCloneReference calls it first, then lays a readable user voice sample after the microphone
 * file. The convertToM4A overloads check the source for an audio track before handing it to
 * convertAudioToM4A, and ensureM4A converts only when no M4A exists yet.
 */
#include "dubbing/engine/audio_export.h"

#include <limits>
#include <system_error>

#include "base/file_io.h"
#include "dubbing/engine/dub_error.h"
#include "dubbing/engine/service_settings.h"
#include "media/audio_file_writer.h"
#include "media/media_asset.h"
#include "media/media_error.h"
#include "render/aux_flatten.h"

namespace zv::DubbingEngine {
namespace fs = std::filesystem;
namespace {

constexpr const char* kNoMicrophone = "This project has no microphone track (the microphone was off while recording)";

// Any error, a missing file included, is discarded, so callers can run it before every write of
// the target.
void removeQuietly(const fs::path& file)
{
    std::error_code ignored;
    fs::remove(file, ignored);
}

// The recording the microphone is read from.
Status finishedExport(const AudioExportSession& session, const char* fallbackKey)
{
    // Completed is the only success; otherwise the session's own error is returned, or a dub
    // failure with fallbackKey when the session recorded none.
    if (session.status == AudioExportSession::Status::completed) return {};
    return fail(session.error.value_or(dubFailure(fallbackKey)));
}

}  // namespace

void exportAsync(AudioExportSession& session, std::stop_token stop)
{
    // Cleared first so a reused session never reports an error from an earlier run.
    session.error.reset();
    // A session without a composition fails at once with a noTrack media error and never reaches
    // exportAudio.
    if (!session.composition) {
        session.status = AudioExportSession::Status::failed;
        session.error = mediaError(MediaErrorCode::noTrack, "The audio export has nothing to export");
        return;
    }
    session.status = AudioExportSession::Status::exporting;
    const AudioMix* mix = session.audioMix ? &*session.audioMix : nullptr;
    auto done = exportAudio(*session.composition, mix, session.outputURL, AudioContainer::m4a, stop, {},
                            session.timeRange);
    if (done) {
        session.status = AudioExportSession::Status::completed;
        return;
    }
    // Only a media-domain cancelled error marks the session cancelled; every other error marks it
    // failed. Either way the error is kept.
    session.status = done.error().domain == kMediaDomain && done.error().code == int(MediaErrorCode::cancelled)
                         ? AudioExportSession::Status::cancelled
                         : AudioExportSession::Status::failed;
    session.error = done.error();
}

Result<std::optional<double>> convertToM4A(const fs::path& source, const fs::path& destination, double longestSeconds,
                                           std::stop_token stop)
{
    auto asset = MediaAsset::open(source);
    // The source must open and hold an audio track; otherwise the dub failure text is returned and
    // convertAudioToM4A is not called.
    if (!asset || !(*asset)->firstTrack(MediaType::audio)) return fail(dubFailure("Could not start converting the dub audio"));
    // The writer replaces an earlier file only once the conversion is complete: a source that
    // turns out to be cut short must not cost the earlier (possibly paid-for) result.
    return convertAudioToM4A(source, destination, longestSeconds, stop);
}

Status convertToM4A(const fs::path& source, const fs::path& destination, std::stop_token stop)
{
    // An infinite bound makes no source too long, so the returned length is dropped and only
    // success or failure is passed on.
    auto converted = convertToM4A(source, destination, std::numeric_limits<double>::infinity(), stop);
    if (!converted) return fail(converted.error());
    return {};
}

Result<fs::path> ensureM4A(const fs::path& source, std::stop_token stop)
{
    // For example, dub_fr.mp3 maps to dub_fr.m4a; a source already named .m4a maps to itself and,
    // as it exists, is returned unconverted.
    fs::path target = source;
    target.replace_extension("m4a");
    if (fileExists(target)) return target;
    if (auto converted = convertToM4A(source, target, stop); !converted) return fail(converted.error());
    return target;
}

Result<fs::path> exportMicTrack(const fs::path& projectDir, std::stop_token stop)
{
    const fs::path aux = projectDir / "aux.mov";
    // A missing aux.mov is reported with the same text as an aux.mov without an audio track.
    if (!fileExists(aux)) return fail(dubFailure(kNoMicrophone));
    // The remuxed copy has clean sample times; it is "aux.mov" itself when no copy can be made.
    auto asset = MediaAsset::open(PlaybackEngine::flattenedAux(aux, projectDir));
    if (!asset) return fail(asset.error());
    const auto microphone = (*asset)->firstTrack(MediaType::audio);
    if (!microphone) return fail(dubFailure(kNoMicrophone));
    const TimeRange range = microphone->timeRange();
    if (!range.isValid())
        return fail(mediaError(MediaErrorCode::decodeFailed, "The length of the microphone track cannot be read"));

    auto composition = std::make_shared<Composition>();
    CompositionTrack* track = composition->addMutableTrack(MediaType::audio);
    if (!track) return fail(dubFailure("Could not create the audio track"));
    // Inserted at its own start, so a late start keeps its offset with silence before it.
    if (auto inserted = track->insertTimeRange(range, *microphone, range.start); !inserted)
        return fail(inserted.error());

    const fs::path output = projectDir / "mic_only.m4a";
    // Removed before exporting, so a failed export leaves no earlier mic_only.m4a behind.
    removeQuietly(output);
    AudioExportSession session;
    session.composition = composition;
    session.outputURL = output;
    // exportAsync returns only after the export has ended, so the session's status is final on the
    // next line.
    exportAsync(session, stop);
    if (auto done = finishedExport(session, "Exporting the microphone track failed"); !done) return fail(done.error());
    return output;
}

Result<fs::path> exportCloneReference(const fs::path& projectDir, std::stop_token stop)
{
    auto microphoneFile = exportMicTrack(projectDir, stop);
    // A failure to get the microphone file is returned unchanged; only later problems fall back.
    if (!microphoneFile) return microphoneFile;
    const fs::path folder = userFolder();
    if (folder.empty()) return microphoneFile;
    const fs::path sampleFile = folder / "voice_sample_en.m4a";
    if (!fileExists(sampleFile)) return microphoneFile;

    // From here on every problem falls back to the microphone file alone.
    auto microphoneAsset = MediaAsset::open(*microphoneFile);
    auto sampleAsset = MediaAsset::open(sampleFile);
    if (!microphoneAsset || !sampleAsset) return microphoneFile;
    const auto microphone = (*microphoneAsset)->firstTrack(MediaType::audio);
    const auto sample = (*sampleAsset)->firstTrack(MediaType::audio);
    if (!microphone || !sample) return microphoneFile;
    const TimeRange microphoneRange = microphone->timeRange();
    const TimeRange sampleRange = sample->timeRange();
    if (!microphoneRange.isValid() || !sampleRange.isValid()) return microphoneFile;

    auto composition = std::make_shared<Composition>();
    CompositionTrack* track = composition->addMutableTrack(MediaType::audio);
    if (!track) return microphoneFile;
    // 360/600 s is 0.6 s: with a 12 s microphone track the sample starts at 12.6 s, with no audio
    // between them.
    const MediaTime gap{360, 600};  // 0.6 s
    if (!track->insertTimeRange(microphoneRange, *microphone, MediaTime::zero()) ||
        !track->insertTimeRange(sampleRange, *sample, microphoneRange.duration + gap))
        return microphoneFile;

    const fs::path output = projectDir / "clone_reference.m4a";
    removeQuietly(output);
    AudioExportSession session;
    session.composition = composition;
    session.outputURL = output;
    exportAsync(session, stop);
    // Any end other than completed, a cancel included, returns the microphone file instead of an
    // error.
    if (session.status != AudioExportSession::Status::completed) return microphoneFile;
    return output;
}

}  // namespace zv::DubbingEngine
