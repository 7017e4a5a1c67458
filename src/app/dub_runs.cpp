// Dub runs (the choice between the current and the fixed-voice pipeline, their steps and
// their end), the subtitle switch and the transcription run.

#include "app/app_state.h"
#include "app/unit_edits.h"
#include "base/file_io.h"
#include "dubbing/engine/jobs/dub_road_keys.h"
#include "l10n/l10n.h"
#include "render/media_helpers.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLegacyLogLine = "未设置 OpenAI Key(~/.zorvella/openai.key)→ 走 legacy(v4)管线";

}  // namespace

void AppState::runDubPipeline(const fs::path& projectDir, const std::string& lang, const std::string& voiceID)
{
    JobScope scope = jobScope(lang);
    scope.project = projectDir;
    // Read as stored: the road rule compares it exactly.
    const std::optional<std::string> pipeline = settings_->stringValue("zorvella.dubPipeline");
    startJob(
        scope, {lang, kScratchResource},
        [services = dubbing_, projectDir, lang, voiceID, pipeline](
            const DubStepHandler& onStep, std::stop_token stop) -> Result<DubPipeline::SilentLines> {
            // The keys are read here, off the interface thread; a road without its key sends nothing.
            auto road = DubbingEngine::dubRoadForRun(pipeline);
            if (!road) return fail(road.error());
            if (road->road == DubbingEngine::DubRoad::precise) {
                if (auto ready = services.checkKeys(ServiceRun::runV5); !ready) return fail(ready.error());
                return services.runV5(projectDir, lang, voiceID, onStep, stop);
            }
            if (!road->requested) PlaybackEngine::debugLog(projectDir, kLegacyLogLine);
            return services.fixedLegacy(projectDir, lang, voiceID, onStep, stop);
        },
        [lang](AppState& state, Result<DubPipeline::SilentLines> result, bool sameProject) {
            // Another project is open now: the run's files stay in its own folder.
            if (!sameProject) return;
            if (result) state.dubDidFinish(lang, *result);
            else state.dubDidFail(result.error());
        });
}

void AppState::dubDidFinish(const std::string& lang, const DubPipeline::SilentLines& silent)
{
    dubStatus = "idle";
    dubStep = "";
    flushUnsavedUnitEdits();
    audioLanguage = lang;
    focusSubtitleTrack(TimelineV3TrackKind::dubbing);
    // The new dub voiced every line but its silent ones: stale marks of the language shown
    // before would fall on this dub's units of the same number.
    staleUnitIDs = std::set<int>{};
    dubUnits = std::vector<DubUnit>{};
    loadDubUnits();
    // A line left without sound waits to be spoken again, and the user is told.
    staleUnitIDs = silentIDs(dubUnits());
    if (const auto notice = DubPipeline::silentLinesNotice(silent)) errorMessage = l10n_->describe(*notice);
    loadAudioTracks();
    reloadPreview();
}

void AppState::dubDidFail(const Error& error)
{
    dubStatus = "failed";
    dubStep = "";
    errorMessage = l10n_->format(L10nKey::dubFailed, {l10n_->describe(error)});
}

void AppState::publishDubStep(const std::string& step)
{
    runOnMain([self = QPointer<AppState>(this), step] {
        if (self) self->dubStep = step;
    });
}

void AppState::toggleSubtitles()
{
    showSubtitles = !showSubtitles();
    if (showSubtitles() && audioLanguage() == "original" && currentProject() &&
        !fileExists(*currentProject() / "transcript.srt")) {
        transcribeProject();
        return;
    }
    reloadPreviewNow();
}

void AppState::transcribeProject()
{
    if (!currentProject() || dubStatus() == "working") return;
    dubStatus = "working";
    dubStep = "";
    startJob(
        jobScope("original"), {"original"},
        [transcribe = dubbing_.transcribe, check = dubbing_.checkKeys,
         projectDir = *currentProject()](const DubStepHandler& onStep, std::stop_token stop) -> Status {
            if (auto ready = check(ServiceRun::transcribe); !ready) return ready;
            return transcribe(projectDir, onStep, stop);
        },
        [](AppState& state, Status result, bool sameProject) {
            if (!sameProject) return;
            if (result) state.transcriptionDidFinish();
            else state.transcriptionDidFail(result.error());
        });
}

void AppState::transcriptionDidFinish()
{
    dubStatus = "idle";
    dubStep = "";
    loadDubUnits();
    loadAudioTracks();
    reloadPreview();
}

void AppState::transcriptionDidFail(const Error& error)
{
    dubStatus = "idle";
    dubStep = "";
    errorMessage = l10n_->describe(error);
}

AppState::JobScope AppState::jobScope(std::string language) const
{
    JobScope scope;
    scope.generation = projectGeneration_;
    if (currentProject()) scope.project = *currentProject();
    scope.language = std::move(language);
    return scope;
}

}  // namespace zv
