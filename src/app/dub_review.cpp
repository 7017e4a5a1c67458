// The dub review: opening it, AI shortening of lines, and speaking changed lines again (one
// line, or the whole review) with a re-timing of the dub.

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/app_state.h"
#include "app/unit_edits.h"
#include "dubbing/engine/dub_error.h"
#include "dubbing/pipeline/segmentation.h"
#include "dubbing/pipeline/silent_lines.h"
#include "dubbing/pipeline/speech_requests.h"
#include "dubbing/pipeline/units_files.h"
#include "l10n/l10n.h"
#include "media/media_asset.h"
#include "render/media_helpers.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNeedsUnitsHint =
    "Editable captions need the v5 engine — set your OpenAI key under AI Dubbing Engine in the Languages tab, then dub "
    "again.";
constexpr double kShortenFit = 1.05;
constexpr double kSmallestSlot = 0.25;

fs::path unitsFile(const fs::path& folder, const std::string& lang)
{
    return folder / ("dub_" + lang + ".units.json");
}

// The recording's length; unbounded when it cannot be read.
double videoDuration(const fs::path& folder)
{
    auto asset = MediaAsset::open(folder / "raw.mov");
    if (!asset || !(*asset)->duration().isValid()) return std::numeric_limits<double>::infinity();
    const double seconds = (*asset)->duration().seconds();
    return std::isfinite(seconds) ? seconds : std::numeric_limits<double>::infinity();
}

std::size_t characterCount(const std::string& text)
{
    return DubPipeline::characters(text).size();
}

}  // namespace

void AppState::openDubReview()
{
    if (!currentProject() || !isDubLanguage()) return;
    if (!DubbingEngine::isSafeFileNamePart(audioLanguage())) return;
    (void)flushProjectFiles();  // the units file may have edits still queued
    auto units = DubPipeline::readUnitsFile(unitsFile(*currentProject(), audioLanguage()));
    if (units && !units->empty()) {
        // A line left without sound (by a dub made before this session, too) can be spoken again.
        const std::set<int> silent = silentIDs(*units);
        dubUnits = std::move(*units);
        if (!std::includes(staleUnitIDs().begin(), staleUnitIDs().end(), silent.begin(), silent.end()))
            staleUnitIDs.modify([&](auto& stale) { stale.insert(silent.begin(), silent.end()); });
        showDubReview = true;
        return;
    }
    showHint(kNeedsUnitsHint);
}

void AppState::shortenUnit(int id)
{
    if (!currentProject() || shorteningIDs().contains(id)) return;
    const auto& units = dubUnits();
    const auto found = std::find_if(units.begin(), units.end(), [&](const DubUnit& u) { return u.i == id; });
    if (found == units.end()) return;
    const DubUnit copy = *found;
    const std::string lang = audioLanguage();
    shorteningIDs.modify([&](auto& ids) { ids.insert(id); });
    errorMessage = std::nullopt;
    // Writes no file: needs no lock.
    startJob(
        jobScope(lang), {},
        [shorten = dubbing_.shorten, check = dubbing_.checkKeys, copy, lang](const DubStepHandler&,
                                                                             std::stop_token stop) -> Result<std::string> {
            if (auto ready = check(ServiceRun::shorten); !ready) return fail(ready.error());
            return shorten(copy, lang, stop);
        },
        [scope = jobScope(lang), copy](AppState& state, Result<std::string> text, bool sameProject) {
            if (!sameProject) return;  // the closed project's markers went with it
            if (text) state.shortenDidFinish(scope, copy, *text);
            else state.shortenDidFail(scope, static_cast<int>(copy.i), text.error());
        });
}

void AppState::shortenDidFinish(const JobScope& scope, const DubUnit& copy, const std::string& text)
{
    const int id = static_cast<int>(copy.i);
    // A line of another language than the one it was asked for must not reach this one's units.
    if (audioLanguage() == scope.language) {
        const auto& units = dubUnits();
        const auto found = std::find_if(units.begin(), units.end(), [&](const DubUnit& u) { return u.i == id; });
        if (found != units.end()) {
            const auto index = static_cast<std::size_t>(found - units.begin());
            const double oldLength = static_cast<double>(characterCount(copy.tgtText));
            const double newLength = static_cast<double>(characterCount(text));
            const double slot =
                copy.slot > 0 ? copy.slot : std::max(copy.srcEnd - copy.srcStart + copy.gapAfter, kSmallestSlot);
            const bool fits = slot * kShortenFit >= copy.tgtDuration * newLength / std::max(oldLength, 1.0);
            dubUnits.modify([&](auto& list) {
                list[index].tgtText = text;
                if (copy.flag == "tooLong" && fits) list[index].flag = "";
            });
            staleUnitIDs.modify([&](auto& stale) { stale.insert(id); });
            loadDubUnits();
        }
    }
    shorteningIDs.modify([&](auto& ids) { ids.erase(id); });
}

void AppState::shortenDidFail(const JobScope&, int id, const Error& error)
{
    shorteningIDs.modify([&](auto& ids) { ids.erase(id); });
    errorMessage = l10n_->describe(error);
}

void AppState::shortenAllTooLong()
{
    std::vector<int> ids;
    for (const DubUnit& unit : dubUnits())
        if (unit.flag == "tooLong") ids.push_back(static_cast<int>(unit.i));
    for (int id : ids) shortenUnit(id);
}

std::optional<std::string> AppState::reviewVoice()
{
    if (DubPipeline::ttsProviderIsNotElevenLabs()) return "auto";
    std::string voice = dubVoice();
    if (voice == "auto") voice = settings_->stringValue("zorvella.myVoiceID").value_or("");
    if (voice.empty() || voice == "auto") {
        errorMessage = l10n_->t(L10nKey::narrationNeedVoice);
        return std::nullopt;
    }
    return voice;
}

void AppState::regenerateUnit(int id)
{
    if (!currentProject() || !isDubLanguage() || !staleUnitIDs().contains(id) || regeneratingUnitIDs().contains(id))
        return;
    startResynthesis(id);
}

void AppState::applyDubReview()
{
    if (!currentProject() || !isDubLanguage() || reviewStatus() == "working") return;
    startResynthesis(std::nullopt);
}

void AppState::startResynthesis(std::optional<int> unitID)
{
    const std::string lang = audioLanguage();
    if (!DubbingEngine::isSafeFileNamePart(lang)) return;
    const auto voice = reviewVoice();
    if (!voice) return;
    if (unitID) {
        regeneratingUnitIDs.modify([&](auto& ids) { ids.insert(*unitID); });
        dubStep = "tts 0/1";
    } else {
        reviewStatus = "working";
        dubStep = "";
    }
    // The run's end tells what it left silent; an earlier run's word on that is over.
    errorMessage = std::nullopt;
    const JobScope scope = jobScope(lang);
    startJob(
        scope, {lang, kScratchResource},
        [synthesize = dubbing_.synthesize, check = dubbing_.checkKeys, projectDir = scope.project, lang,
         voice = *voice, units = dubUnits()](const DubStepHandler& onStep,
                                             std::stop_token stop) mutable -> Result<DubPipeline::SilentLines> {
            if (units.empty()) return fail(DubPipeline::v5Failure("There are no sentence units"));
            if (auto ready = check(ServiceRun::synthesize); !ready) return fail(ready.error());
            PlaybackEngine::debugLog(projectDir, "—— v5 审阅应用:lang=" + lang + " 共 " + std::to_string(units.size()) +
                                                     " 段 realign=true ——");
            const double duration = videoDuration(projectDir);
            return synthesize(projectDir, lang, voice, duration, units, true, onStep, stop);
        },
        [scope, unitID, copy = dubUnits()](AppState& state, Result<DubPipeline::SilentLines> result,
                                           bool sameProject) {
            if (!sameProject) return;  // the closed project's markers went with it
            state.resynthesisDidEnd(scope, unitID, copy, result);
        });
}

void AppState::resynthesisDidEnd(const JobScope& scope, std::optional<int> unitID, const std::vector<DubUnit>& copy,
                                 const Result<DubPipeline::SilentLines>& result)
{
    // Only the language the run was for takes its units; for any other, only the marker goes.
    const bool sameLanguage = audioLanguage() == scope.language;
    if (unitID) regeneratingUnitIDs.modify([&](auto& ids) { ids.erase(*unitID); });
    else reviewStatus = "idle";
    dubStep = "";
    if (!result) {
        errorMessage = l10n_->describe(result.error());
        if (sameLanguage) retryUnsavedUnitEdits();
        return;
    }
    if (!sameLanguage) return;
    // Lines typed or shortened since the run took its copy were not spoken by it: the units read
    // back keep their newer text (and their stale mark), and are written once more.
    const std::set<int> edited = editedIDs(copy, dubUnits());
    const std::set<int> retyped = textEditedIDs(copy, dubUnits());
    if (auto units = DubPipeline::readUnitsFile(unitsFile(scope.project, scope.language))) {
        carryEdits(*units, dubUnits(), edited);
        dubUnits = std::move(*units);
    }
    // Lines the run left without sound stay stale, so "Regenerate this sentence" asks again; the
    // review stays open to show them, and the banner says how many there are.
    const std::set<int> silent = silentIDs(dubUnits());
    if (unitID) {
        staleUnitIDs.modify([&](auto& stale) {
            if (!retyped.contains(*unitID)) stale.erase(*unitID);
            stale.insert(retyped.begin(), retyped.end());
            stale.insert(silent.begin(), silent.end());
        });
    } else {
        if (silent.empty()) showDubReview = false;
        std::set<int> stale = retyped;
        stale.insert(silent.begin(), silent.end());
        staleUnitIDs = std::move(stale);
    }
    if (const auto notice = DubPipeline::silentLinesNotice(*result)) errorMessage = l10n_->describe(*notice);
    loadDubUnits();
    if (!edited.empty()) saveDubUnits(edited);
    else retryUnsavedUnitEdits();
    loadAudioTracks();
    reloadPreview();
}

void AppState::saveDubUnits(const std::set<int>& changedIDs)
{
    if (!currentProject()) return;
    const std::string lang = audioLanguage();
    auto hold = jobLocks_->tryAcquire(*currentProject(), {lang});
    if (!hold) {
        unsavedUnitEdits_[lang].insert(changedIDs.begin(), changedIDs.end());
        return;
    }
    // The whole list in memory is the newest of every unit, the remembered ones included.
    unsavedUnitEdits_.erase(lang);
    if (!DubbingEngine::isSafeFileNamePart(lang)) return;
    // Encoded and written on the writer's thread (a keystroke's saves coalesce there); every
    // job flushes the writer before it starts, so no job ever sees an older file.
    auto units = std::make_shared<const std::vector<DubUnit>>(dubUnits());
    projectFiles_.write(*currentProject() / ("dub_" + lang + ".units.json"),
                        [units]() { return DubPipeline::editedUnitsFileBytes(*units); });
    projectFiles_.write(*currentProject() / ("dub_" + lang + ".srt"),
                        [units]() -> Result<std::string> { return DubPipeline::srtCues(*units); });
}

void AppState::retryUnsavedUnitEdits()
{
    const auto found = unsavedUnitEdits_.find(audioLanguage());
    if (found == unsavedUnitEdits_.end()) return;
    const std::set<int> ids = found->second;
    saveDubUnits(ids);
}

void AppState::flushUnsavedUnitEdits()
{
    if (unsavedUnitEdits_.empty()) return;
    auto pending = std::move(unsavedUnitEdits_);
    unsavedUnitEdits_.clear();
    if (!currentProject()) return;
    for (const auto& entry : pending) {
        const std::string lang = entry.first;
        const std::set<int> ids = entry.second;
        // Only the language in view has its units in memory.
        if (lang != audioLanguage() || !DubbingEngine::isSafeFileNamePart(lang)) continue;
        startJob(
            jobScope(lang), {lang},
            [folder = *currentProject(), lang, ids, memory = dubUnits()](const DubStepHandler&,
                                                                         std::stop_token) -> Status {
                return writeHeldUnitEdits(folder, lang, memory, ids);
            },
            [](AppState& state, Status result, bool sameProject) {
                if (sameProject && !result) state.errorMessage = state.l10n().describe(result.error());
            });
    }
}

}  // namespace zv
