/*
 * Records a microphone into an audio-only file through a LiveMediaWriter. start opens the
 * microphone, creates the writer on a temporary name, and renames that file to the sample's path
 * once writing has begun. It then publishes the writer and a new Session under the mutex and
 * starts the microphone on the queue. Each block passes through handleBlock, which drops blocks of
 * stale sessions, starts the writer's session at the first timestamp, appends the audio and
 * throttles level and duration reports to the main thread. stop takes the writer and finishes it
 * on the queue, after the microphone's stop job.
 */
#include "capture/voice_sample_recorder.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "base/dispatch.h"
#include "base/uuid.h"
#include "capture/mic_level.h"
#include "media/media_asset.h"

namespace zv {

std::filesystem::path defaultVoiceSamplePath()
{
    const char* home = std::getenv("HOME");
    // With HOME unset the path becomes relative, ".zorvella/voice_sample_en.m4a" under the working
    // directory.
    return std::filesystem::path(home ? home : "") / ".zorvella" / "voice_sample_en.m4a";
}

VoiceSampleRecorder::VoiceSampleRecorder(MicInputFinder findMicrophone, std::filesystem::path samplePath,
                                         WriterFactory makeWriter, std::function<double()> clock)
    : findMicrophone_(std::move(findMicrophone)),
      samplePath_(std::move(samplePath)),
      makeWriter_(std::move(makeWriter)),
      clock_(clock ? std::move(clock) : std::function<double()>(steadySeconds))
{
    // The default factory wraps LiveMovieWriter::create and turns the concrete writer into the
    // base pointer.
    if (!makeWriter_)
        makeWriter_ = [](const std::filesystem::path& target,
                         const LiveMovieSettings& settings) -> Result<std::unique_ptr<LiveMediaWriter>> {
            auto writer = LiveMovieWriter::create(target, settings);
            if (!writer) return fail(writer.error());
            return std::unique_ptr<LiveMediaWriter>(std::move(*writer));
        };
}

VoiceSampleRecorder::~VoiceSampleRecorder()
{
    cancel();
    // After this reset, reports still waiting for the main thread see an expired watcher and are
    // dropped.
    life_.reset();
    // Drains the queue, so microphone start and stop jobs finish before any member is destroyed.
    queue_.runAndWait([] {});
    std::lock_guard lock(mutex_);
    if (writer_) writer_->cancel();
}

Status VoiceSampleRecorder::start(std::optional<std::string> micID)
{
    cancel();
    std::unique_ptr<MicInput> input = findMicrophone_ ? findMicrophone_(micID, "zorvella.voice") : nullptr;
    if (!input) return fail(kVoiceSampleDomain, 1, "找不到麦克风设备");

    std::error_code ignored;
    // Errors are ignored here; an unusable folder makes the writer's creation or start fail
    // instead.
    std::filesystem::create_directories(samplePath_.parent_path(), ignored);
    // A new name of our own beside the sample: the previous sample stays until this file has
    // started, and then is replaced in one step.
    const std::filesystem::path temporary =
        samplePath_.parent_path() / ("." + samplePath_.stem().string() + "-" + Uuid::random().text() + samplePath_.extension().string());

    LiveMovieSettings settings;
    settings.video = false;
    settings.audio = true;
    settings.sampleRate = 48000;
    settings.channels = 2;
    settings.audioBitRate = 160'000;
    settings.fragmented = false;
    settings.container = "ipod";
    auto created = makeWriter_(temporary, settings);
    if (!created) return fail(created.error());
    std::shared_ptr<LiveMediaWriter> writer = std::move(*created);
    if (!writer->startWriting()) {
        std::optional<Error> error = writer->error();
        writer->cancel();
        std::filesystem::remove(temporary, ignored);
        if (error) return fail(*error);
        return fail(kVoiceSampleDomain, 5, "无法开始写入");
    }
    // The writer keeps its open file across the rename, because POSIX renames do not disturb open
    // descriptors.
    std::filesystem::rename(temporary, samplePath_, ignored);
    if (ignored) {
        writer->cancel();
        std::filesystem::remove(temporary, ignored);
        return fail(kVoiceSampleDomain, 5, "无法开始写入");
    }

    auto session = std::make_shared<Session>();
    session->input = std::move(input);
    std::shared_ptr<LiveMediaWriter> replaced;
    {
        std::lock_guard lock(mutex_);
        replaced = std::exchange(writer_, writer);
        // Clearing startTime_ makes the next first block open a new writer session.
        startTime_.reset();
        sessionStarted_ = true;
        session_ = session;
    }
    // An unfinished recording of an earlier start is dropped; its file was replaced just now.
    if (replaced) replaced->cancel();
    // The start job runs after any stop job that cancel posted earlier, so the old capture stops
    // before the new one begins.
    queue_.post([this, session] {
        Status started = session->input->start([this, from = session.get()](AudioSample block) { handleBlock(from, block); });
        if (!started) session->input.reset();  // the microphone went away: nothing is recorded
    });
    return {};
}

void VoiceSampleRecorder::cancel()
{
    std::shared_ptr<Session> old;
    {
        std::lock_guard lock(mutex_);
        // With session_ empty, handleBlock rejects that capture's remaining blocks at once; the
        // shared pointer keeps its input alive until the queued stop runs.
        old = std::move(session_);
        session_.reset();
    }
    if (old)
        queue_.post([old] {
            if (old->input) old->input->stop();
        });
}

double VoiceSampleRecorder::stop()
{
    std::shared_ptr<LiveMediaWriter> writer;
    {
        std::lock_guard lock(mutex_);
        // Cleared first, so blocks from handleSample, which skip the session check, stop writing
        // too.
        sessionStarted_ = false;
        writer = std::move(writer_);
        writer_.reset();
    }
    cancel();
    if (!writer) return 0;
    // After the microphone's stop on the same queue: no block can reach the finished file.
    LiveWriterStatus status = LiveWriterStatus::unknown;
    queue_.runAndWait([&] {
        (void)writer->finish();
        status = writer->status();
    });
    // Any status other than completed, including a finish that failed, returns 0.
    if (status != LiveWriterStatus::completed) return 0;
    auto asset = MediaAsset::open(samplePath_);
    if (!asset) return 0;
    const MediaTime duration = (*asset)->duration();
    return duration.isValid() ? std::max(duration.seconds(), 0.0) : 0;
}

// A null session skips the stale-session check; the started flag and the writer are still
// required.
void VoiceSampleRecorder::handleSample(const AudioSample& block) { handleBlock(nullptr, block); }

void VoiceSampleRecorder::handleBlock(const Session* from, const AudioSample& block)
{
    double duration = 0;
    {
        std::lock_guard lock(mutex_);
        if (!sessionStarted_ || !writer_) return;
        // A cancelled or replaced capture may deliver a last block before its stop runs on the
        // queue; it belongs to no recording now.
        if (from && from != session_.get()) return;
        const double pts = block.presentationSeconds;
        // The first block that arrives while writing fixes the start. Example: first pts 1000.2, a
        // later block 1003.7, reported duration 3.5.
        if (writer_->status() == LiveWriterStatus::writing && !startTime_) {
            writer_->startSession(pts);
            startTime_ = pts;
        }
        // Blocks that arrive before the writer's audio is ready are dropped, not buffered.
        if (writer_->status() == LiveWriterStatus::writing && writer_->audioReady())
            writer_->appendAudio(block.interleaved, pts);
        const double now = clock_();
        // The negated comparison also returns on a NaN difference; lastPush_ starts at 0, so the
        // first report comes once the clock exceeds the interval.
        if (!(now - lastPush_ > kLevelReportInterval)) return;
        lastPush_ = now;
        duration = startTime_ ? pts - *startTime_ : 0;
    }
    const double level = micLevel(channelAveragePowers(block));
    runOnMain([this, life = lifeWatch_, level, duration] {
        if (!life.lock()) return;
        if (onLevel) onLevel(level);
        if (onDuration) onDuration(std::max(duration, 0.0));
    });
}

}  // namespace zv
