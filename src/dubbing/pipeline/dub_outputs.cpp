#include "dubbing/pipeline/dub_outputs.h"

#include "dubbing/engine/dub_writer.h"
#include "dubbing/pipeline/timing_reconciler.h"
#include "dubbing/pipeline/units_files.h"
#include "media/media_error.h"
#include "model/recording_files.h"
#include "render/media_helpers.h"

namespace zv::DubPipeline {
namespace fs = std::filesystem;

std::vector<double> anchorsOnWordsClock(const fs::path& projectDir, const std::vector<double>& anchors)
{
    const double offset = loadAuxOffset(projectDir);
    std::vector<double> moved;
    moved.reserve(anchors.size());
    for (const double a : anchors) moved.push_back(a - offset);
    return moved;
}

Result<fs::path> placeAndWriteDub(const fs::path& projectDir, const std::string& lang, const std::string& voiceID,
                                  const std::string& provider, double videoDuration, std::vector<DubUnit>& units,
                                  const ClipList& segURLs, const StepCallback& onStep, std::stop_token stop,
                                  const DubbingEngine::DubFileOps& fileOps)
{
    if (onStep) onStep("assemble");
    const std::vector<double> anchors = eventAnchors(projectDir);
    if (!anchors.empty())
        PlaybackEngine::debugLog(projectDir, "事件锚点:" + std::to_string(anchors.size()) + " 个(点击 + 运镜起点)");
    const auto placements =
        DubTimingReconciler::reconcileTiming(units, anchorsOnWordsClock(projectDir, anchors), projectDir, videoDuration);

    auto composition = layClips(units, segURLs, placements, projectDir);
    if (!composition) return fail(composition.error());

    const std::string prefix = "dub_" + lang;
    auto unitBytes = unitsFileBytes(units);
    if (!unitBytes) return fail(unitBytes.error());
    // The track writer encodes under its own temporary name beside the track and renames it
    // into place only once the track is whole; a temporary of a temporary would be one no
    // sweep of the track's leftovers recognises. A cancel that comes once the track is in
    // place is too late to keep the earlier dub; the new one is finished whole.
    auto track = DubbingEngine::writeDub(
        projectDir, lang, DubbingEngine::DubDescription{voiceID, provider, {}, {}},
        {{projectDir / (prefix + ".units.json"), *unitBytes}, {projectDir / (prefix + ".srt"), srtCues(units)}},
        [&](const fs::path& output) -> Status {
            if (auto exported = exportDubTrack(*composition, output, stop); !exported) {
                if (stop.stop_requested()) return fail(dubCancelled());
                return fail(exported.error());
            }
            return {};
        },
        fileOps);
    if (!track) return fail(track.error());

    PlaybackEngine::debugLog(projectDir, "v5 完成:" + track->filename().string());
    return track;
}

}  // namespace zv::DubPipeline
