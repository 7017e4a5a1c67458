#include "dubbing/engine/dub_choice.h"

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
    return cuesOnScreenClock(subtitleCues(projectDir, code), auxOffset);
}

}  // namespace zv::DubbingEngine
