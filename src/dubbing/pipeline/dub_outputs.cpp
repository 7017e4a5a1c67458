#include "dubbing/pipeline/dub_outputs.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "base/file_io.h"
#include "base/json_coding.h"
#include "dubbing/pipeline/timing_reconciler.h"
#include "dubbing/pipeline/units_files.h"
#include "media/media_error.h"
#include "model/recording_files.h"
#include "render/media_helpers.h"

namespace zv::DubPipeline {
namespace fs = std::filesystem;
namespace {

// A file written under a temporary name beside its target.
Result<TemporarySibling> stage(const fs::path& target, const std::string& bytes)
{
    auto file = TemporarySibling::create(target);
    if (!file) return fail(file.error());
    if (auto written = file->writeAll(bytes); !written) return fail(written.error());
    return std::move(*file);
}

}  // namespace

std::vector<double> anchorsOnWordsClock(const fs::path& projectDir, const std::vector<double>& anchors)
{
    const double offset = loadAuxOffset(projectDir);
    std::vector<double> moved;
    moved.reserve(anchors.size());
    for (const double a : anchors) moved.push_back(a - offset);
    return moved;
}

Result<std::string> dubDescription(const std::string& voiceID, const std::string& provider)
{
    OrderedJson description = OrderedJson::object();
    description["voice"] = voiceID;
    description["v"] = "6";
    description["provider"] = provider;
    return encodeJson(description, JsonKeyOrder::declaration, JsonLayout::compact);
}

Result<fs::path> placeAndWriteDub(const fs::path& projectDir, const std::string& lang, const std::string& voiceID,
                                  const std::string& provider, double videoDuration, std::vector<DubUnit>& units,
                                  const ClipList& segURLs, const StepCallback& onStep, std::stop_token stop)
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
    const fs::path track = projectDir / (prefix + "_fx.m4a");
    auto description = dubDescription(voiceID, provider);
    if (!description) return fail(description.error());
    auto unitBytes = unitsFileBytes(units);
    if (!unitBytes) return fail(unitBytes.error());

    auto descriptionFile = stage(projectDir / (prefix + "_fx.json"), *description);
    if (!descriptionFile) return fail(descriptionFile.error());
    auto unitsFile = stage(projectDir / (prefix + ".units.json"), *unitBytes);
    if (!unitsFile) return fail(unitsFile.error());
    auto subtitlesFile = stage(projectDir / (prefix + ".srt"), srtCues(units));
    if (!subtitlesFile) return fail(subtitlesFile.error());
    // The track writer encodes under its own temporary name beside the track and renames it
    // into place only once the track is whole; a temporary of a temporary would be one no
    // sweep of the track's leftovers recognises.
    if (auto exported = exportDubTrack(*composition, track, stop); !exported) {
        if (stop.stop_requested()) return fail(dubCancelled());
        return fail(exported.error());
    }

    // The track is complete and in place: the other three follow it, the description last,
    // since it is what marks the track as belonging to this voice and provider. A cancel
    // that comes now is too late to keep the earlier dub; the new one is finished whole.
    for (TemporarySibling* file : {&*unitsFile, &*subtitlesFile, &*descriptionFile})
        if (auto committed = file->commit(); !committed) return fail(committed.error());

    PlaybackEngine::debugLog(projectDir, "v5 完成:" + track.filename().string());
    return track;
}

}  // namespace zv::DubPipeline
