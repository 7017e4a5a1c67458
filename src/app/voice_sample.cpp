// The English voice sample: recording a take, keeping it when long enough, and forgetting the
// cloned voices so that the next synthesis clones again.

#include <cmath>
#include <cstdio>

#include "app/app_state.h"
#include "base/file_io.h"
#include "dubbing/engine/dub_choice.h"
#include "l10n/l10n.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

// Seconds; a take that is shorter, or whose length is not finite, is dropped.
constexpr double kShortestSample = 12.0;

}  // namespace

fs::path AppState::voiceSamplePath() const
{
    return voiceSampleFolder_ / "voice_sample_en.m4a";
}

// checkVoiceSample renames the take onto the sample path only when it is accepted, so a rejected
// take never replaces an earlier sample.
fs::path AppState::voiceSampleTakePath() const
{
    return voiceSampleFolder_ / ".voice_sample_en.take.m4a";
}

void AppState::startVoiceSample()
{
    std::optional<std::string> mic;
    // An empty microphone id reaches the recorder as no choice (nullopt).
    if (!selectedMicID().empty()) mic = selectedMicID();
    if (auto started = voiceSampleRecorder->start(mic); !started) {
        errorMessage = l10n_->describe(started.error());
        return;
    }
    // Counters reset only after a successful start. The callbacks hold a QPointer, so they do
    // nothing once AppState is gone.
    voiceSampleDuration = 0;
    voiceSampleLevel = 0;
    voiceSampleRecording = true;
    voiceSampleRecorder->onLevel = [self = QPointer<AppState>(this)](double level) {
        if (self) self->voiceSampleLevel = level;
    };
    voiceSampleRecorder->onDuration = [self = QPointer<AppState>(this)](double seconds) {
        if (self) self->voiceSampleDuration = seconds;
    };
}

void AppState::stopVoiceSample()
{
    // The recorder waits for its file to be finished: not on the main thread.
    voiceSampleStop_ = Task::start([recorder = voiceSampleRecorder.get()](std::stop_token) { return recorder->stop(); },
                                   [self = QPointer<AppState>(this)](double duration) {
                                       // The recorder's stop result, a duration in seconds,
                                       // decides whether the take is kept.
                                       if (self) self->checkVoiceSample(duration);
                                   });
}

void AppState::checkVoiceSample(double duration)
{
    std::error_code ignored;
    if (!std::isfinite(duration) || duration < kShortestSample) {
        // The take is dropped; an accepted sample from before stays.
        fs::remove(voiceSampleTakePath(), ignored);
        voiceSampleSaved = fileExists(voiceSamplePath());
        // The message shows whole seconds, with a non-finite duration shown as 0.
        const double shown = std::isfinite(duration) ? duration : 0.0;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.0f", shown);
        errorMessage =
            l10n_->describe(std::string("录制太短了(") + seconds + "秒)——建议读满一段脚本,至少 12 秒,克隆才有参考价值。");
        return;
    }
    std::error_code ec;
    fs::rename(voiceSampleTakePath(), voiceSamplePath(), ec);
    // A failed rename sets the message; voiceSampleSaved then reports whatever file exists at the
    // sample path.
    if (ec) errorMessage = ec.message();
    voiceSampleSaved = fileExists(voiceSamplePath());
}

void AppState::recloneVoice()
{
    // Removing the stored voice ids makes the next synthesis clone again; removal results are
    // ignored.
    for (const char* key : {"zorvella.fishVoiceID", "zorvella.cartesiaVoiceID", "zorvella.minimaxVoiceID"})
        (void)settings_->remove(key);
    redubCurrent();
}

// Does nothing without a project, or for original or narration audio. When the language already
// has a current dub, the preview is only reloaded instead of dubbing again.
void AppState::redubCurrent()
{
    if (!currentProject()) return;
    if (audioLanguage() == "original" || audioLanguage() == "narration") return;
    if (DubbingEngine::hasCurrentDub(*currentProject(), audioLanguage())) {
        reloadPreview();
        return;
    }
    startDub(audioLanguage());
}

}  // namespace zv
