#pragma once
// What a killed dub leaves in its project folder: its writers' ".partial-" files and anything
// under "tts_tmp", each as a path relative to the folder.

#include <filesystem>
#include <string>
#include <vector>

namespace zv::testing {

inline std::vector<std::string> dubLeftovers(const std::filesystem::path& project)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(project)) {
        const std::string path = std::filesystem::relative(entry.path(), project).string();
        if (path.find(".partial-") != std::string::npos || path.starts_with("tts_tmp/")) names.push_back(path);
    }
    return names;
}

}  // namespace zv::testing
