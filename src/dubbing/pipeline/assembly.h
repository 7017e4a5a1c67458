#pragma once
// The dubbed track of one language: every clip laid on one audio track at its placement,
// time-scaled with its pitch kept where the placement asks for it, exported as M4A.

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "dubbing/pipeline/timing_reconciler.h"
#include "media/composition.h"
#include "model/dub_unit.h"

namespace zv::DubPipeline {

using ClipList = std::vector<std::optional<std::filesystem::path>>;

// Inserts the clip of every unit that has one at max(start, 0) (an insert: what follows
// moves later), scales it to its length × stretch when the stretch differs from 1 by more
// than 0.001, and copies the placement into the unit (placedStart unclamped). A clip without
// an audio track is logged and skipped. Fails "配音拼装为空" when nothing was laid, or with
// the error of a clip that cannot be opened or inserted.
Result<std::shared_ptr<Composition>> layClips(std::vector<DubUnit>& units, const ClipList& segURLs,
                                              const std::vector<DubTimingReconciler::Placement>& placements,
                                              const std::filesystem::path& projectDir);

// Exports the composition's audio as M4A to `output`, which is replaced only once the file
// is complete.
Status exportDubTrack(const std::shared_ptr<const Composition>& composition, const std::filesystem::path& output,
                      std::stop_token stop = {});

// layClips, then the export to "dub_" + lang + "_fx.m4a" in `projectDir`; an earlier track
// stays until the new one is complete. `lang` must have passed checkFileNamePart.
Result<std::filesystem::path> assemble(std::vector<DubUnit>& units, const ClipList& segURLs,
                                       const std::vector<DubTimingReconciler::Placement>& placements,
                                       const std::filesystem::path& projectDir, const std::string& lang,
                                       std::stop_token stop = {});

}  // namespace zv::DubPipeline
