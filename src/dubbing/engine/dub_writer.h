#pragma once
// A new dub of one language put in place: its track "dub_<code>_fx.m4a", the files that go
// with it, and its description "dub_<code>_fx.json", which marks the track as belonging to a
// voice and a speech provider (read by the dubbed-audio choice, dub_choice.h) and names the
// track it was written with, so that it is never taken for another. Both dubbing roads, the
// current pipeline and the fixed-voice one, write their dubs through here.
//
// Blocks its calling thread while the track is written: call it from a worker.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/file_io.h"
#include "model/sub_cue.h"

namespace zv::DubbingEngine {

// What a dub's description says (dubDescriptionText): the voice it was spoken in, the speech
// provider chosen when it was made and, for a fixed-voice dub, the cues of its subtitles left
// without sound (0-based positions in `cues`, ascending).
struct DubDescription {
    std::string voiceID;
    std::string provider;
    std::vector<SubCue> cues;
    std::vector<std::size_t> silent;
};

// A file that goes with the track (its units, its subtitles): where it goes and what it holds.
struct DubCompanion {
    std::filesystem::path target;
    std::string bytes;
};

// The operation that puts each staged file of a dub (companions, then the description) over
// its target once the track is in place: replaceable, so that tests can stop a run between any
// two of them as a kill would. Unset: TemporarySibling::commit.
struct DubFileOps {
    std::function<Status(TemporarySibling& staged)> commit;
};

// Writes the dub of `lang` in `projectDir` and returns the track's path.
//
// The description and then the companions are first written whole under temporary names
// beside their targets, and an earlier description that names no track (written before
// descriptions did) is made to name the track it lies beside; `writeTrack` then writes the
// track (it must put the track in place only once it is whole); only then is the description
// completed with the new track's digest and the companions put in place, in order, and the
// description last. A failure before the track is in place leaves the language's earlier dub
// and its files as they were. Whatever moment the run stops at, the description in place names
// the track it was written with, so the track beside it is never taken for that dub (see
// readFxMeta). Once the new track is in place, an earlier description that the new one could
// not replace is removed. `lang` must have passed checkFileNamePart.
Result<std::filesystem::path> writeDub(const std::filesystem::path& projectDir, const std::string& lang,
                                       const DubDescription& description, const std::vector<DubCompanion>& companions,
                                       const std::function<Status(const std::filesystem::path& track)>& writeTrack,
                                       const DubFileOps& fileOps = {});

// Removes what a run of `lang` that was killed left in `projectDir`: the temporaries of the
// language's dub files whose writing processes have ended, and the folder "tts_tmp" (a link
// there is removed, never followed). Runs of the language call it as they start; the caller
// runs no other dub or narration meanwhile, since "tts_tmp" is theirs too. Failures are
// ignored. `lang` must have passed checkFileNamePart.
void removeKilledRunLeftovers(const std::filesystem::path& projectDir, const std::string& lang);

}  // namespace zv::DubbingEngine
