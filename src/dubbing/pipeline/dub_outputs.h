#pragma once
// The second half of a dub: placement, assembly and the language's four files.
//
// The track "dub_" + lang + "_fx.m4a", its description "_fx.json", the units ".units.json"
// and the subtitles ".srt" are put in place as every dub is (DubbingEngine::writeDub): the
// track first, once whole, the description last, so a failure or a cancel before the track
// is whole leaves the language's earlier dub whole.

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "dubbing/engine/dub_writer.h"
#include "dubbing/pipeline/assembly.h"
#include "dubbing/pipeline/synthesis_stage.h"
#include "model/dub_unit.h"

namespace zv::DubPipeline {

// The event anchors of the project moved onto the clock of the transcribed words (the
// microphone's, which starts "auxOffset" after the screen recording's).
std::vector<double> anchorsOnWordsClock(const std::filesystem::path& projectDir, const std::vector<double>& anchors);

// Reports "assemble", places the units, lays the clips and commits the four files through
// `fileOps`; returns the track's path. `lang` must have passed checkFileNamePart.
Result<std::filesystem::path> placeAndWriteDub(const std::filesystem::path& projectDir, const std::string& lang,
                                               const std::string& voiceID, const std::string& provider,
                                               double videoDuration, std::vector<DubUnit>& units,
                                               const ClipList& segURLs, const StepCallback& onStep,
                                               std::stop_token stop = {},
                                               const DubbingEngine::DubFileOps& fileOps = {});

}  // namespace zv::DubPipeline
