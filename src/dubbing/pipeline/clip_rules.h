#pragma once
// How long a line's speech clip may be, on every dubbing road. Pure; any thread.

namespace zv::DubPipeline {

// The longest clip a line may have, in seconds: 4 times the time the line was spoken in
// (`lineSeconds`, with up to 0.5 s of the pause after it, `pauseAfter`), counted as at least
// 1 s. A reading of a line is never that slow, and a far longer clip (minutes answered for a
// two-second line) would stretch or push the whole track; such a clip is refused and its line
// stays silent, on every dubbing road. A length that is not a number counts as 0.
double longestClip(double lineSeconds, double pauseAfter);

}  // namespace zv::DubPipeline
