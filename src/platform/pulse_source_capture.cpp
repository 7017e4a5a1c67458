/*
 * Finds a microphone among the PulseAudio sources and records one as float blocks handed to a
 * callback. findPulseMicrophone asks the server once through readSources, which drives its own
 * loop on a short-lived worker thread. PulseSourceCapture::start runs run on a thread that owns a
 * main loop, connects, opens the record stream and reports through the shared Loop whether
 * recording began, while start waits for that report. Then onReadable turns each readable chunk
 * into an AudioSample for the output until stop raises quit, wakes the loop and joins the thread.
 */
#include "platform/pulse_source_capture.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <vector>

#include "platform/capture_clock.h"
#include "platform/pulse_support.h"

namespace zv {

namespace {

// What readSources collects: the non-monitor source names in the server's order, and the default
// source name, left empty when the server gives none.
struct SourceList {
    std::vector<std::string> microphones;
    std::string defaultSource;
};

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    if (eol || !info || !info->name) return;
    if (info->monitor_of_sink != PA_INVALID_INDEX) return;  // what an output plays, not a microphone
    static_cast<SourceList*>(userdata)->microphones.emplace_back(info->name);
}

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata)
{
    if (info && info->default_source_name) static_cast<SourceList*>(userdata)->defaultSource = info->default_source_name;
}

// Asks the server on a thread of its own, so a server that never answers cannot hold the caller
// longer than `answerTime`.
std::optional<SourceList> readSources(std::chrono::milliseconds answerTime)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<SourceList> result;
        bool finished = false;
        std::atomic<bool> quit{false};
        PulseMainloopPtr loop{pa_mainloop_new()};
    };
    auto shared = std::make_shared<Shared>();
    if (!shared->loop) return std::nullopt;
    std::thread worker([shared] {
        pthread_setname_np(pthread_self(), "pulse.sources");
        std::optional<SourceList> result;
        std::string problem;
        if (PulseContextPtr context = connectPulseContext(shared->loop.get(), "Zorvella devices", problem, &shared->quit)) {
            SourceList list;
            PulseOperationPtr op(pa_context_get_source_info_list(context.get(), onSourceInfo, &list));
            // If the source list was not obtained, the && below skips waiting on the server-info
            // request and nothing is published.
            bool ok = runPulseOperation(shared->loop.get(), op.get(), &shared->quit);
            op.reset(pa_context_get_server_info(context.get(), onServerInfo, &list));
            ok = ok && runPulseOperation(shared->loop.get(), op.get(), &shared->quit);
            if (ok) result = std::move(list);
        }
        std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->finished = true;
        shared->done.notify_all();
    });
    std::unique_lock lock(shared->mutex);
    // On timeout, quit plus the wakeup pull the worker out of a blocking pa_mainloop_iterate; the
    // join still waits for it to notice, and the result stays empty unless it finished in between.
    if (!shared->done.wait_for(lock, answerTime, [&] { return shared->finished; })) {
        shared->quit = true;
        pa_mainloop_wakeup(shared->loop.get());
    }
    lock.unlock();
    worker.join();
    return shared->result;
}

}  // namespace

// With microphones [usb, builtin] and default builtin: name usb gives usb, and an unknown or empty
// name gives builtin. If the default were a monitor instead, the unknown name would give usb.
std::optional<std::string> findPulseMicrophone(const std::optional<std::string>& name, std::chrono::milliseconds answerTime)
{
    const std::optional<SourceList> list = readSources(answerTime);
    if (!list || list->microphones.empty()) return std::nullopt;
    auto isMicrophone = [&](const std::string& n) {
        return std::find(list->microphones.begin(), list->microphones.end(), n) != list->microphones.end();
    };
    if (name && !name->empty() && isMicrophone(*name)) return *name;
    if (isMicrophone(list->defaultSource)) return list->defaultSource;
    return list->microphones.front();
}

// Shared by the owner and the recording thread, which holds its own shared_ptr from its creation.
// started is set exactly once per run, by its report.
struct PulseSourceCapture::Loop {
    PulseMainloopPtr mainloop{pa_mainloop_new()};
    std::atomic<bool> quit{false};
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<Status> started;
};

PulseSourceCapture::PulseSourceCapture(std::string source, int sampleRate, int channels, std::string threadName,
                                       std::chrono::milliseconds answerTime)
    : source_(std::move(source)),
      sampleRate_(sampleRate),
      channels_(channels),
      threadName_(std::move(threadName)),
      answerTime_(answerTime)
{
}

PulseSourceCapture::~PulseSourceCapture() { stop(); }

Status PulseSourceCapture::start(Output output)
{
    if (thread_.joinable()) return fail(kPulseDomain, 1, "The microphone is already recording");
    output_ = std::move(output);
    loop_ = std::make_shared<Loop>();
    if (!loop_->mainloop) return fail(kPulseDomain, 1, "Cannot create a PulseAudio main loop");
    thread_ = std::thread([this, loop = loop_] { run(loop); });
    std::unique_lock lock(loop_->mutex);
    // Waits at most answerTime for run's report; on timeout stop() raises quit and joins, so the
    // thread is gone before code 2 is returned.
    if (!loop_->ready.wait_for(lock, answerTime_, [&] { return loop_->started.has_value(); })) {
        lock.unlock();
        stop();
        return fail(kPulseDomain, 2, "PulseAudio did not answer");
    }
    Status result = *loop_->started;
    lock.unlock();
    if (!result) stop();
    return result;
}

void PulseSourceCapture::stop()
{
    // quit alone is not seen while run blocks inside pa_mainloop_iterate; the wakeup makes that
    // call return. With nothing running, stop() does nothing.
    if (loop_) {
        loop_->quit = true;
        pa_mainloop_wakeup(loop_->mainloop.get());
    }
    if (thread_.joinable()) thread_.join();
    loop_.reset();
}

namespace {

struct ReadContext {
    int sampleRate;
    int channels;
    PulseSourceCapture::Output* output;
};

void onReadable(pa_stream* stream, size_t, void* userdata)
{
    auto* rc = static_cast<ReadContext*>(userdata);
    const size_t frameBytes = sizeof(float) * static_cast<size_t>(rc->channels);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
        // A null pointer with a nonzero size is a hole: no samples, but it is still dropped below
        // so reading moves on.
        if (data) {
            const double now = captureClockSeconds();
            pa_usec_t latency = 0;
            int negative = 0;
            double delay = 0;
            // Before timing data exists the call fails and the delay stays 0. A latency of 20 000
            // µs stamps the block 0.02 s before now; a negative latency moves the stamp later.
            if (pa_stream_get_latency(stream, &latency, &negative) == 0)
                delay = negative ? -static_cast<double>(latency) * 1e-6 : static_cast<double>(latency) * 1e-6;
            AudioSample sample;
            sample.sampleRate = rc->sampleRate;
            sample.channels = rc->channels;
            sample.presentationSeconds = now - delay;
            // Only whole frames are copied: with stereo 8-byte frames, 3844 bytes give 480 frames
            // and the last 4 bytes are left out.
            const size_t frames = bytes / frameBytes;
            sample.interleaved.resize(frames * static_cast<size_t>(rc->channels));
            std::memcpy(sample.interleaved.data(), data, frames * frameBytes);
            if (frames > 0 && *rc->output) (*rc->output)(std::move(sample));
        }
        pa_stream_drop(stream);
    }
}

}  // namespace

void PulseSourceCapture::run(std::shared_ptr<Loop> loop)
{
    pthread_setname_np(pthread_self(), threadName_.substr(0, 15).c_str());
    pa_mainloop* m = loop->mainloop.get();
    auto report = [&](Status s) {
        std::lock_guard lock(loop->mutex);
        loop->started = std::move(s);
        loop->ready.notify_all();
    };
    std::string problem;
    PulseContextPtr context = connectPulseContext(m, "Zorvella microphone", problem, &loop->quit);
    if (!context) return report(fail(kPulseDomain, 2, problem));
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(sampleRate_), static_cast<uint8_t>(channels_)};
    PulseStreamPtr stream(pa_stream_new(context.get(), "Zorvella microphone", &spec, nullptr));
    if (!stream) return report(fail(kPulseDomain, 4, "Cannot create a record stream: " + pulseErrorText(context.get())));
    ReadContext rc{sampleRate_, channels_, &output_};
    pa_stream_set_read_callback(stream.get(), onReadable, &rc);
    // Record streams use maxlength and fragsize; -1 takes the server default. The fragment is 10
    // ms: at 48 000 Hz stereo, 480 frames of 8 bytes, 3840 bytes.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(10'000, &spec));
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    // ADJUST_LATENCY has the server size the source latency for that fragment; the timing flags
    // keep pa_stream_get_latency answerable in onReadable.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_record(stream.get(), source_.c_str(), &attr, flags) < 0)
        return report(fail(kPulseDomain, 4, "Cannot record " + source_ + ": " + pulseErrorText(context.get())));
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream.get());
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state) || loop->quit.load() || pa_mainloop_iterate(m, 1, nullptr) < 0) {
            // Detached before returning, since rc, declared after the stream, is destroyed before
            // the stream's deleter disconnects it.
            pa_stream_set_read_callback(stream.get(), nullptr, nullptr);
            return report(fail(kPulseDomain, 4, "Cannot record " + source_ + ": " + pulseErrorText(context.get())));
        }
    }
    report({});
    // The blocking iterate dispatches onReadable and returns early when stop() wakes the loop, so
    // quit is checked right away.
    while (!loop->quit.load()) {
        if (pa_mainloop_iterate(m, 1, nullptr) < 0) break;
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream.get()))) break;
    }
    pa_stream_set_read_callback(stream.get(), nullptr, nullptr);
}

}  // namespace zv
