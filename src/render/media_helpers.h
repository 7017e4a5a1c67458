#pragma once
// Small shared services of the playback engine: the project's debug log, volume
// envelopes on audio-mix inputs, the identifier of a composition track that received
// media, and the adapter that turns a track-list load into a value or an error.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/media_time.h"
#include "media/audio_mix.h"
#include "media/composition.h"
#include "media/media_asset.h"

namespace zv::PlaybackEngine {

// Appends "[HH:mm:ss] " + message + "\n" (local time, UTF-8) to "dub_debug.log" in
// `projectDir`, creating it. One O_APPEND write per line, so callers on any thread never
// lose or interleave lines. Failures are dropped.
void debugLog(const std::filesystem::path& projectDir, std::string_view message);

// A constant `volume` over [start, end] with a linear fade-in from 0 at `start` and a
// fade-out to 0 ending at `end` (seconds, each at most half the span; negative or NaN
// counts as 0; 0.01 s or less means no fade). A span of 0.05 s or less (or NaN) only
// sets `volume` at `start`. Fade lengths are media times at timescale 600.
void applyVolumeEnvelope(AudioMixInputParameters& params, const MediaTime& start, const MediaTime& end, float volume,
                         double fadeIn, double fadeOut);

// The track's identifier when it has at least one segment; none for an empty or absent track.
std::optional<int32_t> nonEmptyTrackID(const CompositionTrack* track);

// Track lists load synchronously here (MediaAsset), so no completion handler has to be
// bridged; this keeps the one rule such a bridge had for loaders that report a list and an
// error separately: an error wins over a list, and an absent list is an empty one.
Result<std::vector<AssetTrack>> resumeWithTracks(std::optional<std::vector<AssetTrack>> tracks,
                                                 std::optional<Error> error);

}  // namespace zv::PlaybackEngine
