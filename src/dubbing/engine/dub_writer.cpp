#include "dubbing/engine/dub_writer.h"

#include <optional>
#include <system_error>

#include "base/file_io.h"
#include "dubbing/engine/dub_choice.h"

namespace zv::DubbingEngine {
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

Result<fs::path> writeDub(const fs::path& projectDir, const std::string& lang, const DubDescription& description,
                          const std::vector<DubCompanion>& companions,
                          const std::function<Status(const fs::path& track)>& writeTrack)
{
    const std::string prefix = "dub_" + lang;
    const fs::path track = projectDir / (prefix + "_fx.m4a");
    const fs::path descriptionTarget = projectDir / (prefix + "_fx.json");

    // Everything but the track is made ready first, so nothing of the earlier dub is touched
    // until the new track is whole; the staged files vanish with their owners on a failure.
    auto text = dubDescriptionText(description.voiceID, description.provider, description.cues, description.silent);
    if (!text) return fail(text.error());
    auto descriptionFile = stage(descriptionTarget, *text);
    if (!descriptionFile) return fail(descriptionFile.error());
    std::vector<TemporarySibling> staged;
    staged.reserve(companions.size());
    for (const DubCompanion& companion : companions) {
        auto file = stage(companion.target, companion.bytes);
        if (!file) return fail(file.error());
        staged.push_back(std::move(*file));
    }

    if (auto written = writeTrack(track); !written) return fail(written.error());

    // The track is complete and in place: the other files follow it, the description last,
    // since it is what marks the track as belonging to this voice and provider. An earlier
    // description left beside the new track would describe another voice's track: without one
    // the track is no one's, and the run fails, as its dub would not play.
    const auto withoutDescription = [&](const Error& error) {
        std::error_code ignored;
        fs::remove_all(descriptionTarget, ignored);
        return fail(error);
    };
    for (TemporarySibling& file : staged)
        if (auto committed = file.commit(); !committed) return withoutDescription(committed.error());
    if (auto committed = descriptionFile->commit(); !committed) return withoutDescription(committed.error());
    return track;
}

}  // namespace zv::DubbingEngine
