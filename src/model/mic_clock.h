#pragma once
// The microphone's clock and the screen's.
//
// "aux.mov" starts `auxOffset` seconds ("meta.json") after the screen recording, and
// everything made from its sound keeps its times: the transcript ("transcript.srt"), the
// dubbed voice, the dub units and the dub's subtitles ("dub_<code>.srt"). Those files are
// written and read on the microphone's clock. The composition plays the moment t of that
// clock at the screen's t + auxOffset (a negative offset: the microphone started first), so
// whatever is shown beside the picture and has to stay with the voice (subtitle cues and
// their chips, the dubbing lane) takes the same step here when it leaves those files, and an
// edit made on the screen's clock takes the step back before it is written into them.
//
// Pure; safe on any thread.

#include <vector>

#include "model/sub_cue.h"

namespace zv {

// Seconds of "aux.mov" → seconds of "raw.mov".
inline double micToScreen(double t, double auxOffset) { return t + auxOffset; }
// Seconds of "raw.mov" → seconds of "aux.mov".
inline double screenToMic(double t, double auxOffset) { return t - auxOffset; }

// The cues moved onto the screen's clock, in their order; their texts and lengths unchanged.
std::vector<SubCue> cuesOnScreenClock(std::vector<SubCue> cues, double auxOffset);

}  // namespace zv
