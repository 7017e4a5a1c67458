// The subtitle lists and the audio waveform of the open project's audio language.

#include "app/app_state.h"
#include "app/lane_voice.h"
#include "dubbing/engine/dub_choice.h"
#include "dubbing/engine/dub_error.h"
#include "dubbing/engine/srt_parser.h"
#include "model/mic_clock.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

constexpr int kWaveformBins = 900;

// The units' lines on the screen's clock (their times are the dubbed voice's).
std::vector<SubtitleClip> unitClips(const std::vector<DubUnit>& units, const std::set<int>& stale, double auxOffset)
{
    std::vector<SubtitleClip> clips;
    for (std::size_t index = 0; index < units.size(); ++index) {
        const DubUnit& unit = units[index];
        if (!unit.translated || unit.tgtText.empty() || !(unit.tgtDuration > 0)) continue;
        SubtitleClip clip;
        clip.id = static_cast<int>(unit.i);
        clip.start = micToScreen(unit.subStart.value_or(unit.placedStart), auxOffset);
        clip.end = micToScreen(
            unit.subEnd.value_or(unit.placedStart + unit.tgtDuration * (unit.stretch > 0 ? unit.stretch : 1.0)),
            auxOffset);
        clip.text = unit.tgtText;
        clip.unitIndex = static_cast<int>(index);
        clip.tooLong = unit.flag == "tooLong";
        clip.stale = stale.contains(clip.id);
        clip.editable = true;
        clips.push_back(std::move(clip));
    }
    return clips;
}

// The units whose lines the playing fixed-voice dub left without sound. That dub spoke the
// subtitle file's cues, which are the units that reached the file, in order; none when the file
// no longer holds these units' cues.
std::set<int> fixedVoiceSilentUnits(const fs::path& folder, const std::string& language,
                                    const std::vector<DubUnit>& units)
{
    const std::vector<SubCue> cues = DubbingEngine::subtitleCues(folder, language);
    const std::size_t cueCount = cues.size();
    const std::set<std::size_t> silent = DubbingEngine::silentCuePositions(folder, language, cues);
    if (silent.empty()) return {};
    std::set<int> ids;
    std::size_t position = 0;
    for (const DubUnit& unit : units) {
        if (!unit.translated || !(unit.tgtDuration > 0) || DubbingEngine::srtCueText(unit.tgtText).empty()) continue;
        if (silent.contains(position)) ids.insert(static_cast<int>(unit.i));
        ++position;
    }
    return position == cueCount ? ids : std::set<int>{};
}

// Every cue of the file, since an edit writes the file back from these lines; a cue the playing
// dub has no sound for stays as a line marked stale (its sound does not match its text), while
// the preview and the export leave it out.
std::vector<SubtitleClip> cueClips(const fs::path& folder, const std::string& language, bool editable,
                                   double auxOffset)
{
    const std::vector<SubCue> cues = DubbingEngine::subtitleCues(folder, language);
    const std::set<std::size_t> silent = DubbingEngine::silentCuePositions(folder, language, cues);
    std::vector<SubtitleClip> clips;
    int position = 0;
    for (const SubCue& cue : cuesOnScreenClock(cues, auxOffset)) {
        SubtitleClip clip;
        clip.id = position;
        clip.start = cue.start;
        clip.end = cue.end;
        clip.text = cue.text;
        clip.stale = silent.contains(static_cast<std::size_t>(position));
        clip.editable = editable;
        clips.push_back(std::move(clip));
        ++position;
    }
    return clips;
}

}  // namespace

bool AppState::isDubLanguage() const
{
    return audioLanguage() != "original" && audioLanguage() != "narration";
}

void AppState::loadDubUnits()
{
    if (!currentProject()) {
        subtitleClips = {};
        return;
    }
    // Edits of these files saved a moment ago may still be queued.
    (void)flushProjectFiles();
    const fs::path folder = *currentProject();
    const std::string language = audioLanguage();
    const double offset = micClockOffset();
    selectedSubtitleID = std::nullopt;
    editingSubtitleID = std::nullopt;

    const bool dub = isDubLanguage();
    if (dub) {
        // An unsafe code names no file (DubbingEngine gives nothing for it either).
        if (dubUnits().empty() && DubbingEngine::isSafeFileNamePart(language)) {
            if (auto units = decodeJsonFile<std::vector<DubUnit>>(folder / ("dub_" + language + ".units.json")))
                dubUnits = std::move(*units);
        }
        if (!dubUnits().empty()) {
            // A line the fixed-voice dub could not speak is stale too while that dub plays.
            std::set<int> stale = staleUnitIDs();
            stale.merge(fixedVoiceSilentUnits(folder, language, dubUnits()));
            subtitleClips = unitClips(dubUnits(), stale, offset);
        } else {
            subtitleClips = cueClips(folder, language, true, offset);
        }
    } else if (language == "original") {
        subtitleClips = cueClips(folder, "original", true, offset);
    } else {
        subtitleClips = {};
    }
    originalSubtitleClips = cueClips(folder, "original", false, offset);

    if (!timelineV3()) return;
    timelineV3.modify([&](auto& document) {
        document->syncCaptions(subtitleClips(), effectiveSlices(), language, dub);
        if (dub) document->syncDubbing(dubUnits(), language, offset);
    });
    saveTimelineV3();
}

void AppState::loadAudioTracks()
{
    waveformSamples = {};
    if (!currentProject()) return;
    const fs::path folder = *currentProject();
    // The voice the preview plays, by the composition's own choice.
    const LaneVoice voice = laneVoice(folder, audioLanguage());
    const fs::path file = voice.file;
    const std::string key = voice.key;
    std::error_code ec;
    if (file.empty() || !fs::exists(file, ec)) return;

    waveformKey = key;
    // Older requests are left to finish: their results lose the key comparison.
    const uint64_t id = nextAudioWaveformTask_++;
    const uint64_t generation = projectGeneration_;
    audioWaveformTasks_[id] = Task::start(
        [file, key, folder, waveform = waveform_](std::stop_token stop) {
            return waveform(file, kWaveformBins, key, folder, stop);
        },
        [self = QPointer<AppState>(this), id, key, generation](PlaybackEngine::Waveform samples) {
            if (!self) return;
            self->audioWaveformTasks_.erase(id);
            if (self->projectGeneration_ != generation) return;
            self->applyAudioWaveform(key, std::move(samples));
        });
}

void AppState::applyAudioWaveform(const std::string& key, PlaybackEngine::Waveform samples)
{
    if (waveformKey != key) return;
    waveformSamples = std::move(samples);
}

}  // namespace zv
