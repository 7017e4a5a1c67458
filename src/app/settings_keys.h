/*
 * Gives each persisted setting its store key as a constant. readStartupSettings reads these keys
 * at start-up and the setting observers write them back on each assignment. Both sides use the
 * same constants, so changing a key's text leaves any value stored under the old text unread.
 */
#pragma once
// The settings keys of the application state.

#include <string_view>

namespace zv::SettingsKey {

inline constexpr std::string_view theme = "zorvella.theme";
inline constexpr std::string_view recordCamera = "zorvella.recordCamera";
inline constexpr std::string_view recordMic = "zorvella.recordMic";
inline constexpr std::string_view zoomMode = "zorvella.zoomMode";
inline constexpr std::string_view smoothCursor = "zorvella.smoothCursor";
inline constexpr std::string_view cameraID = "zorvella.cameraID";
inline constexpr std::string_view micID = "zorvella.micID";
// The observer widens the display id to int64_t before storing it; readDisplayID turns any value
// outside 0...4294967295 back into 0.
inline constexpr std::string_view displayID = "zorvella.displayID";
inline constexpr std::string_view dubTargetLang = "zorvella.dubTargetLang";
inline constexpr std::string_view englishLocale = "zorvella.englishLocale";
inline constexpr std::string_view dubVoice = "zorvella.dubVoice";
inline constexpr std::string_view dubVoiceName = "zorvella.dubVoiceName";
inline constexpr std::string_view showSubtitles = "zorvella.showSubtitles";
inline constexpr std::string_view snapEnabled = "zorvella.snapEnabled";
inline constexpr std::string_view linkTracks = "zorvella.linkTracks";
inline constexpr std::string_view inspectorWidth = "zorvella.inspectorWidth";
inline constexpr std::string_view timelineScaleY = "zorvella.timelineScaleY";
// This key is no user setting. initialTimelineHeightScale stores true here on its first run, so
// changing the text makes the next start count as a first run and reset the timeline scale to 0.7.
inline constexpr std::string_view timelineCompactDefault = "zorvella.timelineCompactDefaultV3";
inline constexpr std::string_view collapsedSections = "zorvella.collapsedSections";
inline constexpr std::string_view exportFormats = "zorvella.exportFormats";
inline constexpr std::string_view exportLanguages = "zorvella.exportLanguages";
inline constexpr std::string_view showOriginalSubtitle = "zorvella.showOriginalSubtitle";
inline constexpr std::string_view showTranslatedSubtitle = "zorvella.showTranslatedSubtitle";
// The main window's place: "x y width height", then " maximized" when it was.
inline constexpr std::string_view windowGeometry = "zorvella.windowGeometry";

}  // namespace zv::SettingsKey
