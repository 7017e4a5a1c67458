/*
 * Runs the meter's microphone on its own work queue. start posts a task that finds and starts the
 * input for a new Session, and stop posts that session's shutdown, so starts and stops keep their
 * order. Blocks arriving on the stream's thread become channel powers and go to handleSample.
 * handleSample throttles them and posts the level to the main thread, guarded by a weak watcher.
 */
#include "capture/mic_level_meter.h"

#include "base/dispatch.h"
#include "capture/mic_level.h"

namespace zv {

MicLevelMeter::MicLevelMeter(MicInputFinder findMicrophone, std::function<double()> clock)
    : findMicrophone_(std::move(findMicrophone)), clock_(clock ? std::move(clock) : std::function<double()>(steadySeconds))
{
}

MicLevelMeter::~MicLevelMeter()
{
    // Order matters: stop posts the shutdown, resetting life_ makes reports still waiting on the
    // main thread drop, and waiting on an empty task ensures every earlier queued task has run
    // before the members are destroyed.
    stop();
    life_.reset();
    queue_.runAndWait([] {});
}

void MicLevelMeter::start(std::optional<std::string> micID)
{
    stop();
    if (!findMicrophone_) return;
    auto session = std::make_shared<Session>();
    // The queued task shares this Session, so a later stop can hand the same session to its
    // shutdown even before the input exists.
    session_ = session;
    queue_.post([this, session, micID = std::move(micID)] {
        session->input = findMicrophone_(micID, "zorvella.mic");
        if (!session->input) return;
        Status started = session->input->start([this](AudioSample block) {
            const std::vector<double> powers = channelAveragePowers(block);
            handleSample(powers);
        });
        if (!started) session->input.reset();  // an input that cannot record meters nothing
    });
}

void MicLevelMeter::stop()
{
    if (!session_) return;
    queue_.post([old = std::move(session_)] {
        if (old->input) old->input->stop();
    });
    session_.reset();
}

void MicLevelMeter::handleSample(std::span<const double> channelPowersDb)
{
    const double now = clock_();
    // Written as !(a > b) so a NaN clock value also skips; with lastPush_ starting at 0, the first
    // report needs a clock reading above 0.066.
    if (!(now - lastPush_ > kLevelReportInterval)) return;
    lastPush_ = now;
    const double level = micLevel(channelPowersDb);
    // The weak watcher is copied by value, so the main thread can tell whether the meter still
    // exists before it calls onLevel.
    runOnMain([this, life = lifeWatch_, level] {
        if (life.lock() && onLevel) onLevel(level);
    });
}

}  // namespace zv
