#pragma once
// The last stage of a dub: every line of one language spoken by the chosen speech provider,
// then placed, assembled into the dubbed track and written with its description, units and
// subtitles (see dub_outputs.h).
//
// Lines are served from the language's sentence cache "dub_segs_" + lang when their unit
// number, provider, provider voice and text are unchanged; the rest are synthesised with
// `width` requests in flight ("zorvella.ttsConcurrency": 4 by default, 1 to 8), two attempts
// each. A reply frees its request slot at once: its conversion to the clip runs on threads
// of its own (see synthesis_pool.h). A line that fails twice, or whose clip is refused as far
// longer than its line, stays silent instead of failing the dub: its length becomes 0 (so it
// has no subtitle) and the run tells how many lines are silent (silent_lines.h). Only the
// calling thread merges results, reports progress and writes the log.
//
// Blocking: run it on a worker. Once `stop` is requested no new line starts, requests in
// flight end, "tts_tmp" is removed and the run fails with dubCancelled(); the language's
// earlier files stay as they were.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "dubbing/engine/dub_writer.h"
#include "dubbing/pipeline/silent_lines.h"
#include "dubbing/pipeline/synthesis_pool.h"
#include "dubbing/pipeline/tts_provider.h"
#include "model/dub_unit.h"

namespace zv::DubPipeline {

using StepCallback = std::function<void(const std::string&)>;

// The error of a dub stopped by its caller (domain "Zorvella.HTTP", code 2, as a request
// ended by its stop token).
Error dubCancelled();

// "zorvella.ttsConcurrency": 4 when absent or below 1, else the value capped at 8.
int synthesisWidth();

// "seg_" + unit.i + "_" + sentenceCacheKey(provider, voice, unit.tgtText) + ".m4a" in `cacheDir`.
std::filesystem::path sentenceCacheFile(const std::filesystem::path& cacheDir, const DubUnit& unit,
                                        const std::string& provider, const std::string& voice);

// A finished dub: its track "dub_" + lang + "_fx.m4a" and the lines it left without sound.
struct DubResult {
    std::filesystem::path track;
    SilentLines silent;
};

// One line on the calling thread, as the pool runs it: two attempts at most (a failure or a
// clip of 0.05 s or less is a failed attempt; none after `stop`). A good clip replaces the
// cache file in one step (moved there by rename, or copied through a temporary name).
// Never throws.
TTSJobResult synthesizeJob(const TTSJob& job, const DubTTSProvider& provider, const std::string& voice,
                           const std::string& lang, const std::filesystem::path& tmpDir, std::stop_token stop = {});

// Speaks, places and assembles the units of `lang` and writes the language's four files;
// returns "dub_" + lang + "_fx.m4a" with the lines left silent. `voiceID` is the caller's
// choice, handed to the provider's clone and recorded in "_fx.json". `videoDuration` is
// +infinity when unknown. On success every unit with a clip carries this run's tgtDuration
// and placement; a silent line has tgtDuration 0 and keeps its earlier placement. When no
// line has a clip the run fails (every line failed, with the service's last answer, or the
// clips were too long) and no unit is changed. Reports "tts done/total" and "assemble"
// through `onStep`. What an earlier run of `lang` that was killed left is removed first
// (DubbingEngine::removeKilledRunLeftovers); the files are put in place through `fileOps`.
Result<DubResult> synthesizeAndAssemble(const std::filesystem::path& projectDir, const std::string& lang,
                                        const std::string& voiceID, double videoDuration, std::vector<DubUnit>& units,
                                        const StepCallback& onStep = {}, std::stop_token stop = {},
                                        const DubbingEngine::DubFileOps& fileOps = {});

}  // namespace zv::DubPipeline
