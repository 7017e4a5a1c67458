#pragma once
// A new dub of one language put in place: its track "dub_<code>_fx.m4a", the files that go
// with it, and its description "dub_<code>_fx.json", which marks the track as belonging to a
// voice and a speech provider (read by the dubbed-audio choice, dub_choice.h). Both dubbing
// roads, the current pipeline and the fixed-voice one, write their dubs through here.
//
// Blocks its calling thread while the track is written: call it from a worker.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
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

// Writes the dub of `lang` in `projectDir` and returns the track's path.
//
// The description and then the companions are first written whole under temporary names
// beside their targets; `writeTrack` then writes the track (it must put the track in place
// only once it is whole); only then are the companions put in place, in order, and the
// description last. A failure before the track is in place leaves the language's earlier dub
// and its files as they were. Once the new track is in place, an earlier description that the
// new one could not replace is removed: the track then counts as no one's, never as another
// voice's. `lang` must have passed checkFileNamePart.
Result<std::filesystem::path> writeDub(const std::filesystem::path& projectDir, const std::string& lang,
                                       const DubDescription& description, const std::vector<DubCompanion>& companions,
                                       const std::function<Status(const std::filesystem::path& track)>& writeTrack);

}  // namespace zv::DubbingEngine
