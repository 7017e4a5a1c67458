#pragma once
// The voice the Audio lane draws.

#include <filesystem>
#include <string>

namespace zv {

struct LaneVoice {
    std::filesystem::path file;
    // What its peaks are cached under, and what tells one drawn voice from another.
    std::string key;
};

// The voice the preview's composition plays for `language`, by the composition's own choice:
// the dub (the current one, else the cloud dub) or the narration when a file of it exists,
// else the microphone. Reads the project's files and the voice setting.
LaneVoice laneVoice(const std::filesystem::path& folder, const std::string& language);

}  // namespace zv
