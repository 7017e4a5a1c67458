/*
 * Decides which dub audio file and which subtitle cues a language code plays, from the JSON record
 * kept beside a fixed-voice dub (dub_<code>_fx). dubDescriptionText writes that record; readFxMeta
 * accepts it only when version, provider and any recorded track SHA-256 match, and
 * isCurrentFixedVoiceDub also requires the recorded voice to match the chosen one. dubAudioURL,
 * hasCurrentDub and playedDubAudio pick files from that answer, while silentCuePositions and
 * screenSubtitleCues drop the cues the record marks silent. trackDigest shares a mutex-guarded
 * digest cache keyed by path and file identity.
 */
#include "dubbing/engine/dub_choice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "base/file_io.h"
#include "base/json_coding.h"
#include "base/settings_store.h"
#include "base/sha256.h"
#include "dubbing/engine/dub_error.h"
#include "dubbing/engine/service_settings.h"
#include "dubbing/engine/srt_parser.h"
#include "dubbing/engine/text_utils.h"
#include "model/mic_clock.h"

namespace zv::DubbingEngine {
namespace fs = std::filesystem;
namespace {

// Member names of the record; every member, these included, is written and read as a JSON string.
constexpr const char* kSilentMember = "silent";
constexpr const char* kCuesMember = "cues";
constexpr const char* kSilentCuesMember = "silentCues";
constexpr const char* kTrackMember = "trackSha256";
constexpr std::size_t kIdentityDigits = 16;
// Far above any dub's track (hours of speech): a giant file planted as a track is not read.
constexpr std::uintmax_t kMaxTrackBytes = std::uintmax_t{4} << 30;

// A count or position written in plain decimal digits.
std::optional<std::size_t> decimal(std::string_view text)
{
    // from_chars rejects a sign, so "-1" fails, as do "", "12a" and a number too large for size_t.
    std::size_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The entries of a list joined by ",", empty ones included ("a," has two).
std::vector<std::string_view> commaEntries(std::string_view list)
{
    // An empty list gives one empty entry and "a,,b" gives three, so stray commas reach callers as
    // empty entries they can reject.
    std::vector<std::string_view> entries;
    for (;;) {
        const std::size_t comma = list.find(',');
        entries.push_back(list.substr(0, comma));
        if (comma == std::string_view::npos) return entries;
        list.remove_prefix(comma + 1);
    }
}

bool isCurrentFixedVoiceDub(const fs::path& projectDir, const std::string& code)
{
    // Current means the fx track exists, its record passes readFxMeta, and the recorded voice
    // matches the dubVoice setting after normalizing, an unset setting read as "auto".
    if (!fileExists(projectDir / ("dub_" + code + "_fx.m4a"))) return false;
    const auto voice = readFxMeta(projectDir, code);
    if (!voice) return false;
    const std::string wanted = SettingsStore::shared().stringValue("zorvella.dubVoice").value_or("auto");
    return normalizeVoiceID(*voice) == normalizeVoiceID(wanted);
}

}  // namespace

std::optional<std::string> readFxMeta(const fs::path& projectDir, const std::string& code)
{
    // The code becomes part of a file name, so an unsafe one is refused before any path is built.
    if (!isSafeFileNamePart(code)) return std::nullopt;
    auto bytes = readFileBytes(projectDir / ("dub_" + code + "_fx.json"));
    if (!bytes) return std::nullopt;
    auto json = parseJson(*bytes);
    if (!json || !json->is_object()) return std::nullopt;
    // One non-string member rejects the whole record, so the get<std::string> calls below never
    // meet another type.
    for (const auto& value : *json)
        if (!value.is_string()) return std::nullopt;

    const auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = json->find(key);
        if (it == json->end()) return std::nullopt;
        return it->get<std::string>();
    };
    if (text("v") != "6") return std::nullopt;
    // A record without a provider counts as "elevenlabs", so it is current only while that is the
    // provider setting.
    const std::string fileProvider = text("provider").value_or("elevenlabs");
    if (fileProvider != currentSpeechProvider()) return std::nullopt;
    // Compared only when a digest was recorded; a record without one skips this check.
    if (const auto track = text(kTrackMember)) {
        if (trackDigest(projectDir / ("dub_" + code + "_fx.m4a")) != *track) return std::nullopt;
    }
    // A record without a voice yields none and so is never current.
    return text("voice");
}

namespace {

// What tells one file from another, and a file from itself rewritten: a track replaced by
// rename is a new inode, one rewritten in place has new change times.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    std::int64_t changed = 0;

    bool operator==(const FileIdentity&) const = default;
};

std::int64_t nanoseconds(const timespec& time) { return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

struct KnownDigest {
    FileIdentity identity;
    std::string digest;
};

// A handful of projects' tracks; dropped whole when full, as any entry is only a saving.
constexpr std::size_t kKnownDigests = 64;
std::mutex knownDigestsMutex;
std::map<std::string, KnownDigest> knownDigests;

}  // namespace

std::optional<std::string> trackDigest(const fs::path& track)
{
    // Non-blocking: a FIFO planted under the track's name must not hold the caller.
    const int fd = ::open(track.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // fstat on the opened descriptor checks the very file that will be hashed; anything but a
    // regular file is refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxTrackBytes) return std::nullopt;
    const FileIdentity identity{info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim),
                                nanoseconds(info.st_ctim)};
    // The path string is the key, so one file reached through two spellings of its path is cached
    // once per spelling.
    const std::string key = track.string();
    {
        std::lock_guard lock(knownDigestsMutex);
        const auto known = knownDigests.find(key);
        // A cached digest is reused only when device, inode, size and both times all match.
        if (known != knownDigests.end() && known->second.identity == identity) return known->second.digest;
    }
    // Read outside the lock: other tracks' readers need not wait for this one.
    auto digest = sha256HexOfFile(fd, kMaxTrackBytes);
    if (!digest) return std::nullopt;
    std::lock_guard lock(knownDigestsMutex);
    // At 64 entries the whole map is cleared before inserting, leaving only this one.
    if (knownDigests.size() >= kKnownDigests) knownDigests.clear();
    knownDigests[key] = KnownDigest{identity, *digest};
    return digest;
}

std::string currentSpeechProvider()
{
    std::string provider = readSetting("zorvella.ttsProvider", "tts_provider");
    return provider.empty() ? std::string("fish") : provider;
}

std::string cueIdentity(const SubCue& cue)
{
    // Times are rounded to whole milliseconds, so 1.2344 s and 1.2336 s both give 1234; a
    // non-finite time is written as "nan". A cue from 1.5 s to 3.25 s reading Hi hashes
    // "1500\n3250\nHi".
    const auto milliseconds = [](double seconds) {
        return std::isfinite(seconds) ? std::to_string(std::llround(seconds * 1000)) : std::string("nan");
    };
    const std::string identified = milliseconds(cue.start) + "\n" + milliseconds(cue.end) + "\n" + cue.text;
    return sha256Hex(identified).substr(0, kIdentityDigits);
}

Result<std::string> dubDescriptionText(const std::string& voiceID, const std::string& provider,
                                       const std::vector<SubCue>& cues, const std::vector<std::size_t>& silent,
                                       const std::string& trackSha256)
{
    OrderedJson description{{"voice", voiceID}, {"v", "6"}, {"provider", provider}};
    if (!silent.empty()) {
        std::string positions;
        std::string identities;
        for (const std::size_t position : silent) {
            if (!positions.empty()) positions += ',';
            positions += std::to_string(position);
            // A position past the end is still listed in silent but gets no identity: with 5 cues
            // and silent {1, 7} the record holds "1,7" and one identity.
            if (position >= cues.size()) continue;
            if (!identities.empty()) identities += ',';
            identities += cueIdentity(cues[position]);
        }
        description[kSilentMember] = positions;
        description[kCuesMember] = std::to_string(cues.size());
        description[kSilentCuesMember] = identities;
    }
    // An empty digest writes no member, which makes readFxMeta skip the track check.
    if (!trackSha256.empty()) description[kTrackMember] = trackSha256;
    return encodeJson(description, JsonKeyOrder::declaration, JsonLayout::compact);
}

namespace {

// The positions of the cues whose identity the record lists; none when an entry is not an
// identity.
std::set<std::size_t> silentByIdentity(const std::string& list, const std::vector<SubCue>& cues)
{
    std::unordered_set<std::string> identities;
    for (const std::string_view entry : commaEntries(list)) {
        // Only 16 lowercase hex digits pass; one bad entry, or an empty list whose single entry is
        // empty, gives no silent cues at all.
        const bool hex = entry.size() == kIdentityDigits &&
                         entry.find_first_not_of("0123456789abcdef") == std::string_view::npos;
        if (!hex) return {};
        identities.emplace(entry);
    }
    std::set<std::size_t> positions;
    // Every cue whose identity is listed is silent, so two cues with equal times and text are both
    // dropped.
    for (std::size_t position = 0; position < cues.size(); ++position)
        if (identities.contains(cueIdentity(cues[position]))) positions.insert(position);
    return positions;
}

// A record of an earlier version: positions, valid only while the file holds `cues` cues.
std::set<std::size_t> silentByPosition(const std::string& list, const std::string& count, std::size_t cueCount)
{
    // The recorded count must equal the current cue count exactly, and any entry that is not an
    // in-range decimal voids the whole list.
    if (decimal(count) != cueCount) return {};
    std::set<std::size_t> positions;
    for (const std::string_view entry : commaEntries(list)) {
        const auto position = decimal(entry);
        if (!position || *position >= cueCount) return {};
        positions.insert(*position);
    }
    return positions;
}

}  // namespace

std::set<std::size_t> silentCuePositions(const fs::path& projectDir, const std::string& code,
                                         const std::vector<SubCue>& cues)
{
    // Narration and the original never have silent cues, nor does a dub whose fx track is not
    // current.
    if (code == "narration" || code == "original" || !isCurrentFixedVoiceDub(projectDir, code)) return {};
    auto bytes = readFileBytes(projectDir / ("dub_" + code + "_fx.json"));
    if (!bytes) return {};
    auto json = parseJson(*bytes);
    if (!json || !json->is_object()) return {};
    const auto member = [&](const char* key) -> std::optional<std::string> {
        const auto it = json->find(key);
        if (it == json->end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    // Subtitles are rewritten (lines deleted, added, retimed) after the dub was made: a silent
    // cue is known by its times and text, never by where it stood.
    if (const auto identities = member(kSilentCuesMember)) return silentByIdentity(*identities, cues);
    const auto silent = member(kSilentMember);
    const auto count = member(kCuesMember);
    if (!silent || !count) return {};
    return silentByPosition(*silent, *count, cues.size());
}

std::string normalizeVoiceID(const std::string& id)
{
    // Both "auto" and the user's own voice ID map to "~myvoice", so either recorded value matches
    // either setting; with no myVoiceID set, other IDs compare as written.
    if (id == "auto") return "~myvoice";
    const auto mine = SettingsStore::shared().stringValue("zorvella.myVoiceID");
    if (!mine || mine->empty()) return id;
    return id == *mine ? "~myvoice" : id;
}

fs::path dubAudioURL(const fs::path& projectDir, const std::string& code)
{
    if (code == "narration") return projectDir / "dub_narration.m4a";
    // An unsafe code gives an empty path, which playedDubAudio reads as no audio.
    if (!isSafeFileNamePart(code)) return {};
    if (isCurrentFixedVoiceDub(projectDir, code)) return projectDir / ("dub_" + code + "_fx.m4a");
    return projectDir / ("dub_" + code + ".m4a");
}

bool hasCurrentDub(const fs::path& projectDir, const std::string& code)
{
    // For a language only a current fx dub counts; a plain dub_<code>.m4a does not.
    if (code == "narration") return fileExists(projectDir / "dub_narration.m4a");
    if (!isSafeFileNamePart(code)) return false;
    return isCurrentFixedVoiceDub(projectDir, code);
}

std::optional<fs::path> playedDubAudio(const fs::path& projectDir, const std::string& code)
{
    const fs::path chosen = dubAudioURL(projectDir, code);
    if (chosen.empty()) return std::nullopt;
    // The MP3 is the fallback only when the chosen .m4a file is missing.
    if (fileExists(chosen)) return chosen;
    const fs::path mp3 = projectDir / ("dub_" + code + ".mp3");
    if (fileExists(mp3)) return mp3;
    return std::nullopt;
}

std::vector<SubCue> subtitleCues(const fs::path& projectDir, const std::string& code)
{
    // Narration has no subtitle file, and an unsafe code is refused before a path is built.
    if (code == "narration" || !isSafeFileNamePart(code)) return {};
    const fs::path file = projectDir / (code == "original" ? std::string("transcript.srt") : "dub_" + code + ".srt");
    auto bytes = readFileBytes(file);
    // A file that is not valid UTF-8 gives no cues rather than being parsed.
    if (!bytes || !detail::isValidUtf8(*bytes)) return {};
    return parseSRT(*bytes);
}

std::vector<SubCue> screenSubtitleCues(const fs::path& projectDir, const std::string& code, double auxOffset)
{
    std::vector<SubCue> cues = subtitleCues(projectDir, code);
    const std::set<std::size_t> silent = silentCuePositions(projectDir, code, cues);
    if (!silent.empty()) {
        std::vector<SubCue> voiced;
        // Every silent position is below cues.size(), so the subtraction cannot wrap.
        voiced.reserve(cues.size() - silent.size());
        for (std::size_t position = 0; position < cues.size(); ++position)
            if (!silent.contains(position)) voiced.push_back(std::move(cues[position]));
        cues = std::move(voiced);
    }
    // Silent cues are removed before the shift, the kept cues stay in order, and cuesOnScreenClock
    // then receives auxOffset.
    return cuesOnScreenClock(std::move(cues), auxOffset);
}

}  // namespace zv::DubbingEngine
