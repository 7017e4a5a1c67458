// Narration spoken from the script typed in the narration sheet.

#include "app/app_state.h"
#include "dubbing/pipeline/units_files.h"
#include "l10n/l10n.h"

namespace zv {

namespace {

// Worded as a failure row (l10n), so every interface language has it.
constexpr const char* kNarrationFailed = "Narration failed: %@";

}  // namespace

void AppState::generateNarrationFromScript()
{
    if (!currentProject() || dubStatus() == "working") return;
    const std::string script = narrationScript();
    std::string voice = dubVoice();
    if (voice == "auto") voice = settings_->stringValue("zorvella.myVoiceID").value_or("");
    if (!DubPipeline::ttsProviderIsNotElevenLabs() && voice.empty()) {
        errorMessage = l10n_->t(L10nKey::narrationNeedVoice);
        return;
    }
    pause();
    dubStatus = "working";
    dubStep = "";
    errorMessage = std::nullopt;
    showNarrationSheet = false;
    startJob(
        jobScope("narration"), {"narration", kScratchResource},
        [narrate = dubbing_.narrate, check = dubbing_.checkKeys, projectDir = *currentProject(), script,
         voice](const DubStepHandler& onStep, std::stop_token stop) -> Status {
            if (auto ready = check(ServiceRun::narrate); !ready) return ready;
            return narrate(projectDir, script, voice, onStep, stop);
        },
        [](AppState& state, Status result, bool sameProject) {
            if (!sameProject) return;
            if (result) state.narrationDidFinish();
            else state.narrationDidFail(result.error());
        });
}

void AppState::narrationDidFinish()
{
    dubStatus = "idle";
    dubStep = "";
    hasNarration = true;
    flushUnsavedUnitEdits();
    audioLanguage = "narration";
    // The lanes show what now plays: the narration's waveform, and none of the lines of the
    // dub that played before.
    staleUnitIDs = std::set<int>{};
    dubUnits = std::vector<DubUnit>{};
    loadDubUnits();
    loadAudioTracks();
    focusSubtitleTrack(TimelineV3TrackKind::captions);
    reloadPreview();
}

void AppState::narrationDidFail(const Error& error)
{
    dubStatus = "failed";
    dubStep = "";
    // A narration is not a dub: its failure says so.
    errorMessage = l10n_->trFormat(kNarrationFailed, {l10n_->describe(error)});
}

}  // namespace zv
