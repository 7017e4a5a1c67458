/*
 * Stands in for the live movie writer so tests can see what the capture engine hands it.
 * FakeWriterState is shared between the test and every writer that fakeWriterFactory builds, and
 * its mutex guards it because appends and status checks may arrive from capture threads. A test
 * sets the knobs (start result, finish failure, readiness, audio append result) before or during a
 * take. Creation, start, finish and cancel go into the platform's log, so call order can be
 * asserted alongside the stored frames and audio.
 */
#pragma once
// A "raw.mov" writer that keeps what it is given, logging its calls into the fake platform's log.

#include <memory>
#include <mutex>

#include "capture/capture_engine.h"
#include "platform/fake_capture_platform.h"

namespace zv::testing {

struct FakeWriterState {
    std::mutex mutex;
    bool startResult = true;
    std::optional<Error> startError;
    bool finishFails = false;  // finish() leaves the writer failed, with finishError (may be none)
    std::optional<Error> finishError;
    LiveMovieSettings settings;
    bool videoReady = true;
    bool audioReady = true;
    bool audioAppendResult = true;
    // Only the first startSession origin is stored; later calls leave it unchanged.
    std::optional<double> sessionOrigin;
    std::vector<std::pair<double, CaptureFrame>> frames;
    std::vector<std::pair<double, size_t>> audio;  // time, sample count
    // Moves from unknown to writing or failed on start, then to completed, cancelled or failed.
    LiveWriterStatus status = LiveWriterStatus::unknown;
    std::filesystem::path target;

    // The writer fails mid-take, as on a full disk: it refuses everything from now on.
    void failNow(Error error)
    {
        std::lock_guard lock(mutex);
        status = LiveWriterStatus::failed;
        // error() reports startError, so a failure set here is what the engine reads back.
        startError = std::move(error);
    }
};

class FakeWriter final : public LiveMediaWriter {
public:
    FakeWriter(std::shared_ptr<FakeWriterState> s, std::shared_ptr<FakeCaptureState> log) : s_(std::move(s)), log_(std::move(log)) {}
    bool startWriting() override
    {
        // Logged before the result is decided, so a refused start still appears in the log.
        log_->log("writer.start");
        std::lock_guard lock(s_->mutex);
        s_->status = s_->startResult ? LiveWriterStatus::writing : LiveWriterStatus::failed;
        return s_->startResult;
    }
    void startSession(double origin) override
    {
        std::lock_guard lock(s_->mutex);
        if (!s_->sessionOrigin) s_->sessionOrigin = origin;
    }
    bool videoReady() const override
    {
        std::lock_guard lock(s_->mutex);
        return s_->videoReady;
    }
    bool appendVideo(CaptureFrame frame, double t) override
    {
        std::lock_guard lock(s_->mutex);
        s_->frames.emplace_back(t, std::move(frame));
        return true;
    }
    bool audioReady() const override
    {
        std::lock_guard lock(s_->mutex);
        return s_->audioReady;
    }
    bool appendAudio(std::vector<float> samples, double t) override
    {
        std::lock_guard lock(s_->mutex);
        // With appends refused, the block is dropped and not counted in audio.
        if (!s_->audioAppendResult) return false;
        s_->audio.emplace_back(t, samples.size());
        return true;
    }
    Status finish() override
    {
        log_->log("writer.finish");
        std::lock_guard lock(s_->mutex);
        // A failed finish sets status to failed and makes error() report finishError. With no
        // finishError, the returned status carries a default Error.
        if (s_->finishFails) {
            s_->status = LiveWriterStatus::failed;
            s_->startError = s_->finishError;
            return fail(s_->finishError.value_or(Error{}));
        }
        s_->status = LiveWriterStatus::completed;
        return {};
    }
    void cancel() override
    {
        log_->log("writer.cancel");
        std::lock_guard lock(s_->mutex);
        // Only a writing take turns cancelled; a completed or failed one keeps its status, though
        // the call is still logged.
        if (s_->status == LiveWriterStatus::writing) s_->status = LiveWriterStatus::cancelled;
    }
    LiveWriterStatus status() const override
    {
        std::lock_guard lock(s_->mutex);
        return s_->status;
    }
    std::optional<Error> error() const override
    {
        std::lock_guard lock(s_->mutex);
        return s_->startError;
    }

private:
    std::shared_ptr<FakeWriterState> s_;
    std::shared_ptr<FakeCaptureState> log_;
};

inline LiveWriterFactory fakeWriterFactory(std::shared_ptr<FakeWriterState> s, std::shared_ptr<FakeCaptureState> log)
{
    // Each created writer shares the same state, and target and settings are overwritten, so they
    // describe the last writer made.
    return [s, log](const std::filesystem::path& target, const LiveMovieSettings& settings) -> Result<std::unique_ptr<LiveMediaWriter>> {
        log->log("writer.create");
        s->target = target;
        s->settings = settings;
        return std::unique_ptr<LiveMediaWriter>(std::make_unique<FakeWriter>(s, log));
    };
}

}  // namespace zv::testing
