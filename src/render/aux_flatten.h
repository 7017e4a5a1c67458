#pragma once
// The camera-and-microphone file rewritten once, sample for sample, into
// "aux_flat_v2.mov" beside it, which readers use from then on.

#include <filesystem>

namespace zv::PlaybackEngine {

// Returns "aux_flat_v2.mov" in `projectDir` (made now, or reused while its modification
// time is not older than `aux`'s), or `aux` itself when the copy cannot be made; never
// fails. The video and audio tracks of `aux` are copied in file order without decoding,
// keeping their sample times. The copy is written under a temporary name and renamed on
// success, so a crash or a source cut short never leaves a partial "aux_flat_v2.mov" to be
// reused; a failed copy removes any earlier one. Calls for the same project run one after
// another, so a second caller waits and then reuses the first caller's copy.
// Blocking: call it from a worker thread.
std::filesystem::path flattenedAux(const std::filesystem::path& aux, const std::filesystem::path& projectDir);

}  // namespace zv::PlaybackEngine
