#pragma once
// The live level of one microphone for the home screen: a record stream of its own whose sound
// is measured block by block; the level (mic_level.h) reaches `onLevel` on the main thread at
// most every 0.066 s.
//
// Threads: start, stop and onLevel belong to the main thread. Finding the microphone and
// starting and stopping its stream happen in order on the queue "zorvella.miclevel", so start
// and stop return at once and a start that follows a stop runs after it. The sound is measured
// on the stream's thread, which alone touches the throttle's last report time. A level posted
// to the main thread is dropped when the meter is gone by then.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "capture/mic_input.h"
#include "capture/work_queue.h"

namespace zv {

class MicLevelMeter {
public:
    // `clock`: seconds on a steady clock (tests hand in their own).
    explicit MicLevelMeter(MicInputFinder findMicrophone = systemMicInputs(),
                           std::function<double()> clock = nullptr);
    // Stops the stream and waits for the queue.
    ~MicLevelMeter();
    MicLevelMeter(const MicLevelMeter&) = delete;
    MicLevelMeter& operator=(const MicLevelMeter&) = delete;

    // Stops a running stream, then meters the microphone `micID` (none or absent: the default
    // microphone). Reports no failure: without a microphone no level arrives.
    void start(std::optional<std::string> micID);
    // Does nothing when stopped.
    void stop();
    // Whether a stream was asked for and not stopped since.
    bool running() const { return session_ != nullptr; }

    // One block's channel powers (dBFS); on the stream's thread.
    void handleSample(std::span<const double> channelPowersDb);

    // Receives each level, on the main thread; read when a report arrives there.
    std::function<void(double level)> onLevel;

private:
    struct Session {
        std::unique_ptr<MicInput> input;
    };

    MicInputFinder findMicrophone_;
    std::function<double()> clock_;
    double lastPush_ = 0;
    std::shared_ptr<Session> session_;
    // Alive until destruction begins; threads copy the watcher (never changed) to post reports.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    const std::weak_ptr<int> lifeWatch_ = life_;
    WorkQueue queue_{"zorvella.miclevel"};
};

}  // namespace zv
