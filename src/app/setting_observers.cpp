// What an assignment of each persisted setting does: write its key at once (also for an equal
// value), and for the microphone choices restart or stop the live meter on the home screen.

#include "app/app_state.h"
#include "app/settings_keys.h"

namespace zv {

namespace {

// The store takes lists, so a set is written in its sorted order; readStringSet turns the list
// back into a set.
std::vector<std::string> asList(const std::set<std::string>& set)
{
    return {set.begin(), set.end()};
}

}  // namespace

void AppState::writeSetting(std::string_view key, SettingsValue value)
{
    // A setting that cannot be stored is not worth interrupting the user for; the store keeps
    // the value in memory and the next successful write persists it.
    (void)settings_->set(std::string(key), std::move(value));
}

// Each writer captures this and the field by reference. Both are members of the same AppState, so
// they live as long as the observers stored in the fields.
void AppState::installObservers()
{
    // Each observer ignores the value it is handed and reads the field again through field().
    const auto writesString = [this](Published<std::string>& field, std::string_view key) {
        field.setObserver([this, &field, key](const std::string&) { writeSetting(key, field()); });
    };
    const auto writesBool = [this](Published<bool>& field, std::string_view key) {
        field.setObserver([this, &field, key](const bool&) { writeSetting(key, field()); });
    };
    const auto writesSet = [this](Published<std::set<std::string>>& field, std::string_view key) {
        field.setObserver([this, &field, key](const std::set<std::string>&) { writeSetting(key, asList(field())); });
    };

    writesString(theme, SettingsKey::theme);
    writesBool(recordCamera, SettingsKey::recordCamera);
    // recordMic and selectedMicID get handlers of their own because, besides writing their key,
    // they drive the microphone meter.
    recordMic.setObserver([this](const bool&) { recordMicDidChange(); });
    writesString(recordZoomMode, SettingsKey::zoomMode);
    writesBool(recordSmoothCursor, SettingsKey::smoothCursor);
    writesString(selectedCameraID, SettingsKey::cameraID);
    selectedMicID.setObserver([this](const std::string&) { selectedMicIDDidChange(); });
    // The uint32_t id is stored as int64_t.
    selectedDisplayID.setObserver(
        [this](const uint32_t&) { writeSetting(SettingsKey::displayID, int64_t(selectedDisplayID())); });
    writesString(dubTargetLang, SettingsKey::dubTargetLang);
    writesString(englishLocale, SettingsKey::englishLocale);
    writesString(dubVoice, SettingsKey::dubVoice);
    writesString(dubVoiceName, SettingsKey::dubVoiceName);
    writesBool(showSubtitles, SettingsKey::showSubtitles);
    writesBool(snapEnabled, SettingsKey::snapEnabled);
    writesBool(linkTracks, SettingsKey::linkTracks);
    // The doubles are written as they are; the start-up reading applies the minimum width and the
    // scale clamp.
    inspectorWidth.setObserver([this](const double&) { writeSetting(SettingsKey::inspectorWidth, inspectorWidth()); });
    timelineHeightScale.setObserver(
        [this](const double&) { writeSetting(SettingsKey::timelineScaleY, timelineHeightScale()); });
    writesSet(collapsedSections, SettingsKey::collapsedSections);
    writesSet(exportPicked, SettingsKey::exportFormats);
    writesSet(exportLanguagePicked, SettingsKey::exportLanguages);
    writesBool(showOriginalSubtitle, SettingsKey::showOriginalSubtitle);
    writesBool(showTranslatedSubtitle, SettingsKey::showTranslatedSubtitle);

    // These three write no key here: params and audioSettings go to their own change handlers.
    params.setObserver([this](const RenderParams& old) { paramsDidChange(old); });
    // Choosing a preset applies it to a copy of params and assigns the whole copy. The params
    // observer above then runs once for the change.
    easePreset.setObserver([this](const EasePreset&) {
        RenderParams copy = params();
        copy.apply(easePreset());
        params = std::move(copy);
    });
    audioSettings.setObserver([this](const AudioSettings& old) { audioSettingsDidChange(old); });
}

// The key is written first, so the choice persists even during a take. The meter changes only in
// the idle phase. Turning the microphone off also sets micLevel to 0, so no old level stays on
// screen.
void AppState::recordMicDidChange()
{
    writeSetting(SettingsKey::recordMic, recordMic());
    if (phase() != Phase::idle) return;
    if (recordMic()) {
        startMicMeter();
    } else {
        micMeter.stop();
        micLevel = 0.0;
    }
}

// A new microphone restarts the meter only when idle with the microphone on; otherwise the choice
// is only stored.
void AppState::selectedMicIDDidChange()
{
    writeSetting(SettingsKey::micID, selectedMicID());
    if (phase() == Phase::idle && recordMic()) startMicMeter();
}

// The value is stored through store() rather than by assignment, and then the caller's observer
// runs, if there is one, seeing the new value.
void AppState::setObservedString(std::string value, Published<std::string> AppState::*field,
                                 const std::function<void(AppState&)>& observer)
{
    (this->*field).store(std::move(value));
    if (observer) observer(*this);
}

void AppState::setObservedBool(bool value, Published<bool> AppState::*field,
                               const std::function<void(AppState&)>& observer)
{
    (this->*field).store(value);
    if (observer) observer(*this);
}

}  // namespace zv
