/*
 * Records PulseAudio sound on a thread of its own that runs a plain main loop, and hands each
 * block to the output with a presentation time taken from the stream's timing. start() makes a
 * fresh Loop, launches run() on a thread, and then waits on the condition variable until run()
 * reports either a failure or a ready stream, giving up after answerTime_. run() connects and
 * resolves the source: either the monitor of the default sink or the requested source. It then
 * opens a float32 record stream whose read callback builds the AudioSamples, and iterates until
 * quit is set. stop() sets quit, wakes the loop and joins the thread.
 */
#include "platform/pulse_capture_stream.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <pthread.h>

#include "platform/capture_clock.h"
#include "platform/pulse_support.h"

namespace zv {

// State shared by the owner and the capture thread: quit is polled by run() and its helpers, and
// mutex, ready and started form a one-shot handshake in which source is written together with
// started.
struct PulseMonitorCapture::Loop {
    PulseMainloopPtr mainloop{pa_mainloop_new()};
    std::atomic<bool> quit{false};
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<Status> started;
    std::string source;
};

PulseMonitorCapture::PulseMonitorCapture(int sampleRate, int channels, CaptureStream::AudioOutput output,
                                         std::chrono::milliseconds answerTime, std::string source,
                                         std::string threadName)
    : sampleRate_(sampleRate),
      channels_(channels),
      answerTime_(answerTime),
      output_(std::move(output)),
      requestedSource_(std::move(source)),
      threadName_(std::move(threadName))
{
}

PulseMonitorCapture::~PulseMonitorCapture() { stop(); }

Status PulseMonitorCapture::start()
{
    // A second start is refused only while a thread exists; stop() joins it, so start() can run
    // again afterwards.
    if (thread_.joinable()) return fail(kPulseDomain, 1, "The sound capture is already running");
    // A new Loop for each start, so an earlier run's quit flag or result never carries over.
    loop_ = std::make_shared<Loop>();
    if (!loop_->mainloop) return fail(kPulseDomain, 1, "Cannot create a PulseAudio main loop");
    // The lambda holds its own copy of the shared_ptr, so the thread's Loop stays alive even
    // though loop_ is reset in stop().
    thread_ = std::thread([this, loop = loop_] { run(loop); });
    std::unique_lock lock(loop_->mutex);
    // A server that accepts the connection but never answers must not hang the take's start.
    if (!loop_->ready.wait_for(lock, answerTime_, [&] { return loop_->started.has_value(); })) {
        // The lock must be released before stop(), which joins the thread: run()'s report() takes
        // this mutex, so joining while holding it could deadlock.
        lock.unlock();
        stop();
        return fail(kPulseDomain, 2, "PulseAudio did not answer");
    }
    // Read under the lock, because report() writes it in the same critical section as started.
    source_ = loop_->source;
    Status result = *loop_->started;
    lock.unlock();
    // After a failed report run() returns at once, so stop() only joins the thread and drops the
    // Loop.
    if (!result) stop();
    return result;
}

void PulseMonitorCapture::stop()
{
    // With no earlier start() both branches are skipped and stop() does nothing.
    if (loop_) {
        loop_->quit = true;
        // Interrupts a pa_mainloop_iterate blocked in poll, so the thread sees quit without
        // waiting for the next event.
        pa_mainloop_wakeup(loop_->mainloop.get());
    }
    if (thread_.joinable()) thread_.join();
    loop_.reset();
}

namespace {

// Lives on run()'s stack; the read callback is cleared before run() returns, so the pointer never
// outlives it.
struct ReadContext {
    int sampleRate;
    int channels;
    CaptureStream::AudioOutput* output;
};

// Drains everything readable in one call, one AudioSample per peeked fragment; a hole (data null
// with bytes > 0) is dropped without output.
void onReadable(pa_stream* stream, size_t, void* userdata)
{
    auto* rc = static_cast<ReadContext*>(userdata);
    // For example, 2 channels give 8 bytes per frame.
    const size_t frameBytes = sizeof(float) * static_cast<size_t>(rc->channels);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        // On a peek failure the rest stays queued for the next callback.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
        if (data) {
            const double now = captureClockSeconds();
            pa_usec_t latency = 0;
            int negative = 0;
            double delay = 0;
            // If no timing is known yet, delay stays 0 and the block is stamped with its arrival
            // time.
            if (pa_stream_get_latency(stream, &latency, &negative) == 0)
                delay = negative ? -static_cast<double>(latency) * 1e-6 : static_cast<double>(latency) * 1e-6;
            AudioSample sample;
            sample.sampleRate = rc->sampleRate;
            sample.channels = rc->channels;
            // For example, now 12.500 s and a latency of 30000 µs give 12.470 s.
            sample.presentationSeconds = now - delay;
            // A trailing partial frame is not copied: 4100 bytes with 8-byte frames give 512
            // frames, and 4 bytes are discarded.
            const size_t frames = bytes / frameBytes;
            sample.interleaved.resize(frames * static_cast<size_t>(rc->channels));
            std::memcpy(sample.interleaved.data(), data, frames * frameBytes);
            if (frames > 0 && *rc->output) (*rc->output)(std::move(sample));
        }
        // Every peeked fragment, holes included, is dropped before the next peek.
        pa_stream_drop(stream);
    }
}

// These callbacks write the name into the std::string passed as userdata and keep it only when it
// is non-null, so the string stays empty when nothing is found, and callers treat an empty string
// as failure.
void onServerInfo(pa_context*, const pa_server_info* info, void* userdata)
{
    if (info && info->default_sink_name) *static_cast<std::string*>(userdata) = info->default_sink_name;
}

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    if (!eol && info && info->monitor_source_name) *static_cast<std::string*>(userdata) = info->monitor_source_name;
}

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    if (!eol && info && info->name) *static_cast<std::string*>(userdata) = info->name;
}

// The error code for a failure of `context`: a refusal is told apart from the rest.
int pulseFailureCode(pa_context* context, int otherwise)
{
    return context && pa_context_errno(context) == PA_ERR_ACCESS ? kPulseAccessDenied : otherwise;
}

}  // namespace

void PulseMonitorCapture::run(std::shared_ptr<Loop> loop)
{
    // Thread names are limited to 16 bytes including the terminator, hence the first 15
    // characters.
    pthread_setname_np(pthread_self(), threadName_.substr(0, 15).c_str());
    pa_mainloop* m = loop->mainloop.get();
    // Each return path before the main loop goes through report(), so start() always gets an
    // answer unless it has already timed out.
    auto report = [&](Status s, std::string source = {}) {
        std::lock_guard lock(loop->mutex);
        loop->started = std::move(s);
        loop->source = std::move(source);
        loop->ready.notify_all();
    };
    std::string problem;
    // Used when connectPulseContext fails without setting its own code.
    int code = kPulseNoServer;
    PulseContextPtr context = connectPulseContext(m, "Zorvella capture", problem, &loop->quit, &code);
    if (!context) return report(fail(kPulseDomain, code, problem));
    std::string monitor;
    PulseOperationPtr op;
    // With no requested source, the default sink's name is read from the server info and then its
    // monitor source from the sink info.
    if (requestedSource_.empty()) {
        std::string sink;
        op.reset(pa_context_get_server_info(context.get(), onServerInfo, &sink));
        if (!runPulseOperation(m, op.get(), &loop->quit) || sink.empty())
            return report(fail(kPulseDomain, pulseFailureCode(context.get(), 3), "PulseAudio has no default output"));
        op.reset(pa_context_get_sink_info_by_name(context.get(), sink.c_str(), onSinkInfo, &monitor));
        if (!runPulseOperation(m, op.get(), &loop->quit) || monitor.empty())
            return report(fail(kPulseDomain, pulseFailureCode(context.get(), 3),
                               "The default output " + sink + " has no monitor"));
    } else {
        op.reset(pa_context_get_source_info_by_name(context.get(), requestedSource_.c_str(), onSourceInfo, &monitor));
        if (!runPulseOperation(m, op.get(), &loop->quit) || monitor.empty())
            return report(fail(kPulseDomain, pulseFailureCode(context.get(), kPulseNoSource),
                               "PulseAudio has no source " + requestedSource_));
    }
    // Releases the last lookup before the stream is set up.
    op.reset();

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(sampleRate_), static_cast<uint8_t>(channels_)};
    PulseStreamPtr stream(pa_stream_new(context.get(), "Zorvella system sound", &spec, nullptr));
    if (!stream) return report(fail(kPulseDomain, 4, "Cannot create a record stream: " + pulseErrorText(context.get())));
    ReadContext rc{sampleRate_, channels_, &output_};
    pa_stream_set_read_callback(stream.get(), onReadable, &rc);
    // Small fragments keep the blocks' timing close to the picture's; the server may refuse the
    // latency request, and then delivers in its own (larger) blocks, still correctly timed.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    // 10 ms of audio in bytes: at 48000 Hz stereo float this is 48000 × 0.01 × 8 = 3840.
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(10'000, &spec));
    // -1 leaves these values to the server.
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_record(stream.get(), monitor.c_str(), &attr, flags) < 0)
        return report(fail(kPulseDomain, pulseFailureCode(context.get(), 4),
                           "Cannot record " + monitor + ": " + pulseErrorText(context.get())));
    // Iterates until the stream is READY; a failed state, a stop or a loop error ends with an
    // error report instead.
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream.get());
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state) || loop->quit.load() || pa_mainloop_iterate(m, 1, nullptr) < 0) {
            pa_stream_set_read_callback(stream.get(), nullptr, nullptr);
            return report(fail(kPulseDomain, pulseFailureCode(context.get(), 4),
                               "Cannot record " + monitor + ": " + pulseErrorText(context.get())));
        }
    }
    // Success: an empty Status plus the recorded source's name, which start() copies into source_.
    report({}, monitor);
    // Each iteration blocks until an event or the wakeup from stop(); a failed stream also ends
    // recording.
    while (!loop->quit.load()) {
        if (pa_mainloop_iterate(m, 1, nullptr) < 0) break;
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream.get()))) break;
    }
    // Cleared before rc and the stream go out of scope, so no callback can reach the dead
    // ReadContext.
    pa_stream_set_read_callback(stream.get(), nullptr, nullptr);
}

}  // namespace zv
