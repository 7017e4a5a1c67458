#pragma once
// The settings as the application state reads them once at start-up. Reading never writes,
// except the first-run rule of the timeline height (initialTimelineHeightScale).

#include <cstdint>
#include <set>
#include <string>

#include "base/settings_store.h"
#include "model/render_params.h"

namespace zv {

struct StartupSettings {
    std::string theme = "dark";
    RenderParams params;
    bool recordCamera = true;
    bool recordMic = true;
    std::string recordZoomMode = "auto";
    bool recordSmoothCursor = true;
    std::string selectedCameraID;
    std::string selectedMicID;
    uint32_t selectedDisplayID = 0;
    std::string dubTargetLang = "en";
    std::string englishLocale = "US";
    std::string dubVoice = "auto";
    std::string dubVoiceName;
    bool showSubtitles = true;
    bool snapEnabled = true;
    bool linkTracks = true;
    double inspectorWidth = 340;
    double timelineHeightScale = 0.7;
    std::set<std::string> collapsedSections;
    std::set<std::string> exportPicked;
    std::set<std::string> exportLanguagePicked;
    bool showOriginalSubtitle = true;
    bool showTranslatedSubtitle = false;
};

// Booleans count only when stored as Booleans and texts only as texts (an empty text is
// kept); any other stored type gives the default. The display id must be an integer within
// 0...4294967295, else 0. An inspector width under 280 gives 340.
StartupSettings readStartupSettings(SettingsStore& store);

// First run (the flag "zorvella.timelineCompactDefaultV3" is not a stored true): stores the
// flag and 0.7 and gives 0.7. Later runs: the stored value clamped to 0.7...1.9 when it is
// above 0.3, else 0.7.
double initialTimelineHeightScale(SettingsStore& store);

}  // namespace zv
