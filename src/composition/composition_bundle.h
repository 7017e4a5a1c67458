#pragma once
// What the composition builder hands to the preview and the export: the assembled
// composition and the facts the frame compositor and the audio renderer need about it.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "media/audio_mix.h"
#include "media/composition.h"
#include "model/edit_list.h"

namespace zv {

struct CompositionBundle {
    // Tracks without any segment are already removed. Shared so that a player and an
    // export can read the same finished composition at once.
    std::shared_ptr<Composition> composition;
    // The screen track first; a second identifier only when the camera picture was placed:
    // the first other video track holding segments.
    std::vector<int32_t> trackIDs;
    double duration = 0;        // seconds of the composed (edited) timeline
    double sourceDuration = 0;  // seconds of "raw.mov"
    // The slices as the screen track plays them, one after another: limited to the recording,
    // at the composition's own tick times, those that placed nothing left out. The time map
    // from composed time to recording time (export, preview) is sourceTime over this list.
    std::vector<ClipSlice> placedSlices;
    // One input per audio track of the composition; none when it has no audio track.
    std::optional<AudioMix> audioMix;
    // A dubbing language or the narration whose audio could not be used (no file, or one with no
    // readable audio track): the recorded microphone is the voice instead.
    bool voiceFallback = false;
};

}  // namespace zv
