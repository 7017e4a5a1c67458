// The shared debounce of preview work, the transient hint and the folding of inspector sections.

#include "app/app_state.h"
#include "app/settings_keys.h"

namespace zv {

using namespace std::chrono_literals;

// Each call hands the slot a new delay and body. Only the recorded and done phases schedule
// anything; in any other phase the request is dropped, not deferred.
void AppState::debounce(TimerSlot& slot, std::chrono::milliseconds delay, std::function<void()> body)
{
    if (phase() != Phase::recorded && phase() != Phase::done) return;
    // The QPointer turns a timer that fires after the state is destroyed into a no-op.
    slot.start(*scheduler_, delay, [self = QPointer<AppState>(this), body = std::move(body)] {
        if (self) body();
    });
}

void AppState::scheduleRefresh()
{
    debounce(refreshTask, 250ms, [this] { refreshComposition(); });
}

void AppState::scheduleAudioRebuild()
{
    debounce(audioRebuildTask, 350ms, [this] { reloadPreview(); });
}

void AppState::showHint(std::string message)
{
    hintMessage = std::move(message);
    // The 4-second clear goes through its own slot, separate from the preview debounces, and runs
    // in any phase.
    hintClearTask.start(*scheduler_, 4s, [self = QPointer<AppState>(this)] {
        if (self) self->hintMessage = std::nullopt;
    });
}

void AppState::toggleSection(const std::string& name)
{
    std::set<std::string> sections = collapsedSections();
    // erase returns 0 for a name not in the set, which is then added; a present name is removed
    // instead.
    if (!sections.erase(name)) sections.insert(name);
    // The field's observer writes "zorvella.collapsedSections".
    collapsedSections = std::move(sections);
}

}  // namespace zv
