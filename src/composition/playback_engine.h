#pragma once
// The composition builder: turns a project folder into a playable, editable composition.

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "composition/composition_bundle.h"
#include "model/audio_settings.h"
#include "model/edit_list.h"

namespace zv::PlaybackEngine {

// Error domain and codes of a build that cannot produce a picture.
inline constexpr const char* kCompositionDomain = "Zorvella";
inline constexpr int kErrRawNoVideo = 32;       // "raw.mov" holds no video track
inline constexpr int kErrNoScreenTrack = 33;    // the composition gave no screen track
inline constexpr int kErrNoSliceOnScreen = 34;  // no slice reached the screen track

// Assembles the project in `projectDir`:
// - the screen recording "raw.mov" cut into `slices` (played one after another; an empty
//   list plays the whole recording) on the screen track (identifier 1), its system audio
//   beside it (identifier 3);
// - the camera picture and the voice from "aux.mov" (remuxed first), shifted by the
//   recorded `auxOffset` of "meta.json": a source time t of "aux.mov" belongs to the screen
//   time t + auxOffset;
// - the voice: the microphone when `audioLanguage` is exactly "original"; any other value
//   plays the language's dubbed file in the microphone's place (the microphone still plays
//   when no dubbed file can be used);
// - the background music of `audio`, laid in once at `musicStart` and cut at the end;
// - an audio mix with a volume envelope per audio track.
//
// Only the screen recording fails a build: the probe's own error when "raw.mov" cannot be
// opened, then the codes above (domain "Zorvella"). Everything else only leaves media out;
// problems in dub mode are written to the project's "dub_debug.log".
//
// Blocks while media is probed, the camera file remuxed and a dubbed MP3 converted: call it
// from a worker thread. Keeps nothing between calls; concurrent builds of one project share
// only the debug log and the remuxed camera file.
Result<CompositionBundle> buildComposition(const std::filesystem::path& projectDir, const std::vector<ClipSlice>& slices,
                                           const std::string& audioLanguage, const AudioSettings& audio);

}  // namespace zv::PlaybackEngine
