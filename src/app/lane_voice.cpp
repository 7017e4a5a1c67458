#include "app/lane_voice.h"

#include "dubbing/engine/dub_choice.h"

namespace zv {

LaneVoice laneVoice(const std::filesystem::path& folder, const std::string& language)
{
    if (language != "original") {
        if (auto played = DubbingEngine::playedDubAudio(folder, language)) {
            // The cloud dub is another file than the fixed-voice dub of the same language:
            // their peaks are cached apart.
            return {*played, "dub_" + language + (DubbingEngine::hasCurrentDub(folder, language) ? "" : "_cloud")};
        }
    }
    return {folder / "mic_only.m4a", "mic"};
}

}  // namespace zv
