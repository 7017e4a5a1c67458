#pragma once
// Names of the files inside a project folder ("rec_yyyyMMdd_HHmmss") and in the projects root.

#include <string_view>

namespace zv::ProjectFile {

inline constexpr std::string_view raw = "raw.mov";
inline constexpr std::string_view aux = "aux.mov";
inline constexpr std::string_view events = "events.json";
inline constexpr std::string_view meta = "meta.json";
inline constexpr std::string_view edit = "edit.json";
inline constexpr std::string_view zoom = "zoom.json";
inline constexpr std::string_view overlays = "overlays.json";
inline constexpr std::string_view audio = "audio.json";
inline constexpr std::string_view aspectLayouts = "aspect_layouts.json";
// In the projects root, beside the project folders.
inline constexpr std::string_view myTemplates = "my_templates.json";

}  // namespace zv::ProjectFile
