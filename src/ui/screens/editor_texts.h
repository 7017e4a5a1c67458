#pragma once
// Texts the editor shows that are worked out from the state: the window title and the two
// canvas chips. Looked up at every call, so a change of the interface language shows at once.
//
// Main thread (they read the localisation store's language).

#include <filesystem>
#include <optional>
#include <string>

namespace zv {

class L10n;

// The open project's folder name (rec_20250101_093000), or "Untitled Recording" in the
// interface language when none is open.
std::string editorWindowTitle(const L10n& loc, const std::optional<std::filesystem::path>& project);

// A window title shown exactly as given: Qt reads "[*]" in a title as the unsaved-changes
// marker, so a folder name holding it is escaped.
std::string literalWindowTitle(const std::string& text);

// The first chip: "Source" in the interface language for the source aspect, else the
// aspect text itself ("9:16").
std::string aspectChipLabel(const L10n& loc, const std::string& canvasAspect);

// The second chip: "Original", "Narration" (both localised), else the dub language's name;
// a code the language table does not know shows in capitals.
std::string audioChipLabel(const L10n& loc, const std::string& audioLanguage);

}  // namespace zv
