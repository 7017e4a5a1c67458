#include "dubbing/engine/dub_writer.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/json_coding.h"
#include "dubbing/engine/dub_choice.h"

namespace zv::DubbingEngine {
namespace fs = std::filesystem;
namespace {

constexpr const char* kTrackMember = "trackSha256";
// Where the description's track digest goes until the track is whole: as long as a digest, so
// filling it in rewrites bytes in place and needs no more room on the disk.
const std::string kUnknownTrack(64, '0');

// The failure to put `file` in place, told as a failed write of it (a text every language has).
Error writeFailed(const fs::path& file, int code)
{
    return Error{kIoDomain, code, "写入失败:" + file.filename().string()};
}

// A file written under a temporary name beside its target.
Result<TemporarySibling> stage(const fs::path& target, const std::string& bytes)
{
    auto file = TemporarySibling::create(target);
    if (!file) return fail(file.error());
    if (auto written = file->writeAll(bytes); !written) return fail(written.error());
    return std::move(*file);
}

// Writes `digest` over the placeholder at `offset` of the staged description.
Status fillTrackDigest(const TemporarySibling& description, off_t offset, std::string_view digest)
{
    while (!digest.empty()) {
        const ssize_t n = ::pwrite(description.fd(), digest.data(), digest.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(writeFailed(description.target(), n < 0 ? errno : EIO));
        digest.remove_prefix(static_cast<size_t>(n));
        offset += n;
    }
    return {};
}

// An earlier description that names no track (written before descriptions did) would describe
// whatever track lies beside it, the new one too once it is in place: it is made to name the
// track it lies beside now, or removed when there is none to name, since it then describes no
// dub. A description no reader takes (malformed, not all texts) is left as it is.
Status tieEarlierDescription(const fs::path& target, const fs::path& track)
{
    auto bytes = readFileBytes(target);
    if (!bytes) return {};
    OrderedJson json = OrderedJson::parse(*bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object() || json.contains(kTrackMember)) return {};
    for (const auto& value : json)
        if (!value.is_string()) return {};
    const auto digest = trackDigest(track);
    if (!digest) {
        std::error_code ec;
        fs::remove(target, ec);
        if (ec) return fail(writeFailed(target, ec.value()));
        return {};
    }
    json[kTrackMember] = *digest;
    auto text = encodeJson(json, JsonKeyOrder::declaration, JsonLayout::compact);
    if (!text) return fail(text.error());
    return writeFileAtomically(target, *text);
}

}  // namespace

Result<fs::path> writeDub(const fs::path& projectDir, const std::string& lang, const DubDescription& description,
                          const std::vector<DubCompanion>& companions,
                          const std::function<Status(const fs::path& track)>& writeTrack, const DubFileOps& fileOps)
{
    const std::string prefix = "dub_" + lang;
    const fs::path track = projectDir / (prefix + "_fx.m4a");
    const fs::path descriptionTarget = projectDir / (prefix + "_fx.json");
    const auto commit = [&](TemporarySibling& file) { return fileOps.commit ? fileOps.commit(file) : file.commit(); };

    // Everything but the track is made ready first, so nothing of the earlier dub is touched
    // until the new track is whole; the staged files vanish with their owners on a failure.
    auto text = dubDescriptionText(description.voiceID, description.provider, description.cues, description.silent,
                                   kUnknownTrack);
    if (!text) return fail(text.error());
    // The digest is the description's last member, so its placeholder is the last run of zeros.
    const size_t digestAt = text->rfind(kUnknownTrack);
    if (digestAt == std::string::npos) return fail(writeFailed(descriptionTarget, EINVAL));
    auto descriptionFile = stage(descriptionTarget, *text);
    if (!descriptionFile) return fail(descriptionFile.error());
    std::vector<TemporarySibling> staged;
    staged.reserve(companions.size());
    for (const DubCompanion& companion : companions) {
        auto file = stage(companion.target, companion.bytes);
        if (!file) return fail(file.error());
        staged.push_back(std::move(*file));
    }
    if (auto tied = tieEarlierDescription(descriptionTarget, track); !tied) return fail(tied.error());

    if (auto written = writeTrack(track); !written) return fail(written.error());

    // The track is complete and in place. Until the description is too, the one in place names
    // the earlier track, so this track is no one's: a run stopped now leaves no dub that plays
    // with another run's subtitles. The other files follow, the description last, since it is
    // what marks the track as belonging to this voice and provider. An earlier description that
    // cannot be replaced goes: the run fails, as its dub would not play.
    const auto withoutDescription = [&](const Error& error) {
        std::error_code ignored;
        fs::remove_all(descriptionTarget, ignored);
        return fail(error);
    };
    const auto digest = trackDigest(track);
    if (!digest) return withoutDescription(writeFailed(track, EIO));
    if (auto filled = fillTrackDigest(*descriptionFile, static_cast<off_t>(digestAt), *digest); !filled)
        return withoutDescription(filled.error());
    for (TemporarySibling& file : staged)
        if (auto committed = commit(file); !committed) return withoutDescription(committed.error());
    if (auto committed = commit(*descriptionFile); !committed) return withoutDescription(committed.error());
    return track;
}

void removeKilledRunLeftovers(const fs::path& projectDir, const std::string& lang)
{
    const std::string prefix = "dub_" + lang;
    for (const char* file : {"_fx.m4a", "_fx.json", ".units.json", ".srt", ".mp3", ".m4a"})
        removeAbandonedTemporaries(projectDir / (prefix + file));
    std::error_code ignored;
    fs::remove_all(projectDir / "tts_tmp", ignored);
}

}  // namespace zv::DubbingEngine
