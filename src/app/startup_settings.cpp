/*
 * Reads each setting with its type's getter and a default, so a missing key or one of another
 * stored type gives the default, and gathers the values into the StartupSettings that the
 * application state starts from. Only initialTimelineHeightScale writes to the store.
 */
#include "app/startup_settings.h"

#include <algorithm>

#include "app/settings_keys.h"

namespace zv {

namespace {

bool readBool(const SettingsStore& store, std::string_view key, bool fallback)
{
    return store.boolValue(std::string(key)).value_or(fallback);
}

std::string readString(const SettingsStore& store, std::string_view key, std::string fallback)
{
    return store.stringValue(std::string(key)).value_or(std::move(fallback));
}

// A missing list gives an empty set. Duplicates in a stored list collapse and the stored order is
// lost.
std::set<std::string> readStringSet(const SettingsStore& store, std::string_view key)
{
    auto list = store.stringListValue(std::string(key));
    if (!list) return {};
    return {list->begin(), list->end()};
}

// Casting without the check would wrap; for example, -1 would become 4294967295 instead of 0.
uint32_t readDisplayID(const SettingsStore& store)
{
    const int64_t value = store.intValue(std::string(SettingsKey::displayID)).value_or(0);
    if (value < 0 || value > int64_t(UINT32_MAX)) return 0;
    return uint32_t(value);
}

// A missing key reads as 0, so it gives 340 just as any stored width under 280 does; 280 itself is
// kept.
double readInspectorWidth(const SettingsStore& store)
{
    const double width = store.doubleValue(std::string(SettingsKey::inspectorWidth)).value_or(0);
    return width >= 280 ? width : 340;
}

}  // namespace

double initialTimelineHeightScale(SettingsStore& store)
{
    if (!store.boolValue(std::string(SettingsKey::timelineCompactDefault)).value_or(false)) {
        // Failures to store are not the user's concern here: the next start simply runs this again.
        (void)store.set(std::string(SettingsKey::timelineCompactDefault), true);
        (void)store.set(std::string(SettingsKey::timelineScaleY), 0.7);
        return 0.7;
    }
    const double stored = store.doubleValue(std::string(SettingsKey::timelineScaleY)).value_or(0);
    // For example, a stored 0.5 gives 0.7, a stored 2.4 gives 1.9, and a stored 0.2 or a missing
    // value also gives 0.7, so every result lies within 0.7...1.9.
    if (stored > 0.3) return std::clamp(stored, 0.7, 1.9);
    return 0.7;
}

StartupSettings readStartupSettings(SettingsStore& store)
{
    StartupSettings s;
    s.theme = readString(store, SettingsKey::theme, "dark");
    s.params = RenderParams::load(store);
    s.recordCamera = readBool(store, SettingsKey::recordCamera, true);
    s.recordMic = readBool(store, SettingsKey::recordMic, true);
    s.recordZoomMode = readString(store, SettingsKey::zoomMode, "auto");
    s.recordSmoothCursor = readBool(store, SettingsKey::smoothCursor, true);
    s.selectedCameraID = readString(store, SettingsKey::cameraID, "");
    s.selectedMicID = readString(store, SettingsKey::micID, "");
    s.selectedDisplayID = readDisplayID(store);
    s.dubTargetLang = readString(store, SettingsKey::dubTargetLang, "en");
    s.englishLocale = readString(store, SettingsKey::englishLocale, "US");
    s.dubVoice = readString(store, SettingsKey::dubVoice, "auto");
    s.dubVoiceName = readString(store, SettingsKey::dubVoiceName, "");
    s.showSubtitles = readBool(store, SettingsKey::showSubtitles, true);
    s.snapEnabled = readBool(store, SettingsKey::snapEnabled, true);
    s.linkTracks = readBool(store, SettingsKey::linkTracks, true);
    s.inspectorWidth = readInspectorWidth(store);
    // On a first run this call also writes the flag and the scale to the store.
    s.timelineHeightScale = initialTimelineHeightScale(store);
    s.collapsedSections = readStringSet(store, SettingsKey::collapsedSections);
    s.exportPicked = readStringSet(store, SettingsKey::exportFormats);
    s.exportLanguagePicked = readStringSet(store, SettingsKey::exportLanguages);
    s.showOriginalSubtitle = readBool(store, SettingsKey::showOriginalSubtitle, true);
    s.showTranslatedSubtitle = readBool(store, SettingsKey::showTranslatedSubtitle, false);
    return s;
}

}  // namespace zv
