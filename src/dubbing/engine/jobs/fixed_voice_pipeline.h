#pragma once
// The fixed-voice dubbing of one language: every cue of the language's subtitles spoken
// one by one in a chosen ElevenLabs voice, laid on one audio track at its cue's start
// (never overlapping), squeezed with its pitch kept when it outlasts the screen recording,
// and exported as "dub_" + code + "_fx.m4a" with "dub_" + code + "_fx.json" beside it.
//
// Blocks its calling thread (a worker, never the interface thread); cues are spoken one
// after another. It shares the project's "tts_tmp" folder with the narration and the
// current pipeline, so the caller runs no other dubbing or narration job meanwhile.

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "base/error.h"
#include "dubbing/engine/dub_writer.h"
#include "dubbing/pipeline/silent_lines.h"

namespace zv::DubbingEngine {

// A finished fixed-voice dub: its track "dub_" + lang + "_fx.m4a" and the cues it left
// without sound.
struct FixedVoiceDub {
    std::filesystem::path track;
    DubPipeline::SilentLines silent;
};

// Removes a file, or a folder with its contents (a link itself, never what it points at);
// nothing there and any other failure are ignored.
void removeIfExists(const std::filesystem::path& path);

// Dubs `lang` in `voiceID` and returns the path of "dub_" + lang + "_fx.m4a" with the cues
// left silent.
//
// The subtitles are "dub_" + lang + ".srt"; when missing, the transcript of the cloud job
// named in "dub_" + lang + ".id" is fetched into it, and when that fails a whole cloud
// dubbing job runs first (reported as "translate"). Each cue gets one retry; a clip that
// cannot be used or is far longer than its cue (DubPipeline::longestClip) counts as a failed
// attempt. A cue that fails twice stays silent, is counted (with the service's last answer,
// or the clips refused as too long) and is recorded in the metadata, so no subtitle of it
// shows while this dub plays (dub_choice.h); the other cues keep their places. `onStep`
// (any thread: the caller's) gets "translate", "tts k/n" before cue k of n, and "assemble".
//
// The new track replaces an earlier one only once its export is complete, and its
// metadata, which names the track it was written with, is written after that, so a failed run
// leaves the earlier dub and its metadata as they were (see writeDub), and a run killed between
// the two leaves no metadata that describes the new track. "tts_tmp" is removed on every path once made. `lang` and `voiceID` go
// into file names and request paths, so anything but ASCII letters, digits, "-" and "_"
// is refused before any request. `stop` ends the run at the next request or export. What an
// earlier run of `lang` that was killed left is removed first (removeKilledRunLeftovers); the
// files are put in place through `fileOps`.
Result<FixedVoiceDub> generateFixedLegacy(const std::filesystem::path& projectDir, const std::string& lang,
                                          const std::string& voiceID,
                                          const std::function<void(const std::string&)>& onStep = {},
                                          std::stop_token stop = {}, const DubFileOps& fileOps = {});

// Whether a laid track of `trackSeconds` is squeezed to a recording of `videoSeconds`:
// only when it ends more than 0.05 s after it; never for an unknown (infinite) length.
bool squeezesToVideo(double trackSeconds, double videoSeconds);

}  // namespace zv::DubbingEngine
