#include "dubbing/engine/dub_choice.h"

#include <charconv>
#include <string_view>

#include "base/file_io.h"
#include "base/json_coding.h"
#include "base/settings_store.h"
#include "dubbing/engine/dub_error.h"
#include "dubbing/engine/service_settings.h"
#include "dubbing/engine/srt_parser.h"
#include "dubbing/engine/text_utils.h"
#include "model/mic_clock.h"

namespace zv::DubbingEngine {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSilentMember = "silent";
constexpr const char* kCuesMember = "cues";

// A count or position written in plain decimal digits.
std::optional<std::size_t> decimal(std::string_view text)
{
    std::size_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool isCurrentFixedVoiceDub(const fs::path& projectDir, const std::string& code)
{
    if (!fileExists(projectDir / ("dub_" + code + "_fx.m4a"))) return false;
    const auto voice = readFxMeta(projectDir, code);
    if (!voice) return false;
    const std::string wanted = SettingsStore::shared().stringValue("zorvella.dubVoice").value_or("auto");
    return normalizeVoiceID(*voice) == normalizeVoiceID(wanted);
}

}  // namespace

std::optional<std::string> readFxMeta(const fs::path& projectDir, const std::string& code)
{
    if (!isSafeFileNamePart(code)) return std::nullopt;
    auto bytes = readFileBytes(projectDir / ("dub_" + code + "_fx.json"));
    if (!bytes) return std::nullopt;
    auto json = parseJson(*bytes);
    if (!json || !json->is_object()) return std::nullopt;
    for (const auto& value : *json)
        if (!value.is_string()) return std::nullopt;

    const auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = json->find(key);
        if (it == json->end()) return std::nullopt;
        return it->get<std::string>();
    };
    if (text("v") != "6") return std::nullopt;
    const std::string fileProvider = text("provider").value_or("elevenlabs");
    std::string currentProvider = readSetting("zorvella.ttsProvider", "tts_provider");
    if (currentProvider.empty()) currentProvider = "fish";
    if (fileProvider != currentProvider) return std::nullopt;
    return text("voice");
}

Result<std::string> fixedVoiceDescription(const std::string& voiceID, const std::vector<std::size_t>& silent,
                                          std::size_t cueCount)
{
    OrderedJson description{{"voice", voiceID}, {"v", "6"}};
    if (!silent.empty()) {
        std::string positions;
        for (const std::size_t position : silent) {
            if (!positions.empty()) positions += ',';
            positions += std::to_string(position);
        }
        description[kSilentMember] = positions;
        description[kCuesMember] = std::to_string(cueCount);
    }
    return encodeJson(description, JsonKeyOrder::declaration, JsonLayout::compact);
}

std::set<std::size_t> silentCuePositions(const fs::path& projectDir, const std::string& code, std::size_t cueCount)
{
    if (code == "narration" || code == "original" || !isCurrentFixedVoiceDub(projectDir, code)) return {};
    auto bytes = readFileBytes(projectDir / ("dub_" + code + "_fx.json"));
    if (!bytes) return {};
    auto json = parseJson(*bytes);
    if (!json || !json->is_object()) return {};
    const auto silent = json->find(kSilentMember);
    const auto cues = json->find(kCuesMember);
    if (silent == json->end() || cues == json->end() || !silent->is_string() || !cues->is_string()) return {};
    // Subtitles rewritten since the dub was made are no longer the cues it spoke.
    if (decimal(cues->get<std::string>()) != cueCount) return {};
    std::set<std::size_t> positions;
    const std::string list = silent->get<std::string>();
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const auto position = decimal(rest.substr(0, comma));
        if (!position || *position >= cueCount) return {};
        positions.insert(*position);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return positions;
}

std::string normalizeVoiceID(const std::string& id)
{
    if (id == "auto") return "~myvoice";
    const auto mine = SettingsStore::shared().stringValue("zorvella.myVoiceID");
    if (!mine || mine->empty()) return id;
    return id == *mine ? "~myvoice" : id;
}

fs::path dubAudioURL(const fs::path& projectDir, const std::string& code)
{
    if (code == "narration") return projectDir / "dub_narration.m4a";
    if (!isSafeFileNamePart(code)) return {};
    if (isCurrentFixedVoiceDub(projectDir, code)) return projectDir / ("dub_" + code + "_fx.m4a");
    return projectDir / ("dub_" + code + ".m4a");
}

bool hasCurrentDub(const fs::path& projectDir, const std::string& code)
{
    if (code == "narration") return fileExists(projectDir / "dub_narration.m4a");
    if (!isSafeFileNamePart(code)) return false;
    return isCurrentFixedVoiceDub(projectDir, code);
}

std::optional<fs::path> playedDubAudio(const fs::path& projectDir, const std::string& code)
{
    const fs::path chosen = dubAudioURL(projectDir, code);
    if (chosen.empty()) return std::nullopt;
    if (fileExists(chosen)) return chosen;
    const fs::path mp3 = projectDir / ("dub_" + code + ".mp3");
    if (fileExists(mp3)) return mp3;
    return std::nullopt;
}

std::vector<SubCue> subtitleCues(const fs::path& projectDir, const std::string& code)
{
    if (code == "narration" || !isSafeFileNamePart(code)) return {};
    const fs::path file = projectDir / (code == "original" ? std::string("transcript.srt") : "dub_" + code + ".srt");
    auto bytes = readFileBytes(file);
    if (!bytes || !detail::isValidUtf8(*bytes)) return {};
    return parseSRT(*bytes);
}

std::vector<SubCue> screenSubtitleCues(const fs::path& projectDir, const std::string& code, double auxOffset)
{
    std::vector<SubCue> cues = subtitleCues(projectDir, code);
    const std::set<std::size_t> silent = silentCuePositions(projectDir, code, cues.size());
    if (!silent.empty()) {
        std::vector<SubCue> voiced;
        voiced.reserve(cues.size() - silent.size());
        for (std::size_t position = 0; position < cues.size(); ++position)
            if (!silent.contains(position)) voiced.push_back(std::move(cues[position]));
        cues = std::move(voiced);
    }
    return cuesOnScreenClock(std::move(cues), auxOffset);
}

}  // namespace zv::DubbingEngine
