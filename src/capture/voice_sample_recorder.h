#pragma once
// Records the user's English voice sample, "voice_sample_en.m4a" in "~/.zorvella", from the
// chosen microphone: AAC, 48 kHz, stereo, 160 kbit/s in an M4A file. While it records it reports
// the level (mic_level.h) and the recorded seconds; stop returns the finished file's duration.
//
// The sample is written under a temporary name in the same folder and takes the sample's name
// only once writing has started, so a start that fails keeps the previous sample.
//
// Threads: start and cancel are called on the main thread, stop on a worker (it waits for the
// file to be finished). Sound arrives on the microphone's thread; starting and stopping the
// microphone and finishing the file happen in order on the queue "zorvella.voicesample", after
// the microphone has stopped, so no block ever reaches a finished file. The fields the threads
// share are guarded by one mutex. Reports reach onLevel and onDuration on the main thread and
// are dropped when the recorder is gone by then.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "capture/mic_input.h"
#include "capture/work_queue.h"
#include "media/live_movie_writer.h"

namespace zv {

inline constexpr const char* kVoiceSampleDomain = "Zorvella.VoiceSample";

// "~/.zorvella/voice_sample_en.m4a" ($HOME).
std::filesystem::path defaultVoiceSamplePath();

class VoiceSampleRecorder {
public:
    using WriterFactory = std::function<Result<std::unique_ptr<LiveMediaWriter>>(const std::filesystem::path&,
                                                                                 const LiveMovieSettings&)>;

    // `samplePath`, `makeWriter` and `clock` (steady seconds) can be replaced by tests.
    explicit VoiceSampleRecorder(MicInputFinder findMicrophone = systemMicInputs(),
                                 std::filesystem::path samplePath = defaultVoiceSamplePath(),
                                 WriterFactory makeWriter = nullptr, std::function<double()> clock = nullptr);
    ~VoiceSampleRecorder();
    VoiceSampleRecorder(const VoiceSampleRecorder&) = delete;
    VoiceSampleRecorder& operator=(const VoiceSampleRecorder&) = delete;

    // Cancels a running capture, then starts recording `micID` (none or absent: the default
    // microphone) into a new sample. Errors (kVoiceSampleDomain): 1 "找不到麦克风设备" without a
    // microphone; 5 "无法开始写入" when the file cannot start without saying why; the writer's own
    // error otherwise. After a failure the previous sample and any unfinished recording stay.
    Status start(std::optional<std::string> micID);
    // Finishes the recording and returns the sample's duration in seconds; 0 without a
    // recording or when the file is gone or unreadable. Blocks: call it on a worker.
    double stop();
    // Stops the microphone only; the file stays unfinished until stop or the next start.
    void cancel();

    // One block of the microphone's sound; on the microphone's thread.
    void handleSample(const AudioSample& block);

    const std::filesystem::path& samplePath() const { return samplePath_; }

    // Set on the main thread; called there.
    std::function<void(double level)> onLevel;
    std::function<void(double seconds)> onDuration;

private:
    struct Session {
        std::unique_ptr<MicInput> input;
    };
    // A block of `from`'s input; ignored once that capture is no longer the current one.
    void handleBlock(const Session* from, const AudioSample& block);

    MicInputFinder findMicrophone_;
    std::filesystem::path samplePath_;
    WriterFactory makeWriter_;
    std::function<double()> clock_;

    std::mutex mutex_;  // guards the fields below
    std::shared_ptr<Session> session_;
    std::shared_ptr<LiveMediaWriter> writer_;
    bool sessionStarted_ = false;
    std::optional<double> startTime_;
    double lastPush_ = 0;

    // Alive until destruction begins; threads copy the watcher (never changed) to post reports.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    const std::weak_ptr<int> lifeWatch_ = life_;
    WorkQueue queue_{"zorvella.voicesample"};
};

}  // namespace zv
