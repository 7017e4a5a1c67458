#pragma once
// Changing the length of audio while keeping its pitch (Rubber Band, offline, its finer
// R3 engine: the high-quality spectral time-pitch method).

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"

namespace zv {

// Stretches interleaved float PCM to exactly `outputFrames` frames (trimmed or padded with
// silence after Rubber Band's own rounding). Pure function; any thread.
Result<std::vector<float>> stretchKeepingPitch(std::span<const float> interleaved, int channels, int sampleRate,
                                               int64_t outputFrames);

}  // namespace zv
