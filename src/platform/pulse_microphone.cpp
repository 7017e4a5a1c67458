/*
 * Presents PulseMonitorCapture as a MicrophoneSource: open() starts recording, and start() records
 * the capture-clock instant from which blocks are passed on. The capture thread's lambda and the
 * owner share a Shared through a shared_ptr, and each block is trimmed so nothing before that
 * instant reaches the output.
 */
#include "platform/pulse_microphone.h"

#include <cmath>

#include "platform/capture_clock.h"
#include "platform/pulse_support.h"

namespace zv {

bool trimToStart(AudioSample& sample, double start)
{
    // A block already at or after start, or one with a non-positive rate, is kept unchanged.
    if (sample.presentationSeconds >= start || sample.sampleRate <= 0) return true;
    const auto channels = static_cast<size_t>(std::max(1, sample.channels));
    const size_t frames = sample.interleaved.size() / channels;
    // Rounded up (less a hair for the arithmetic's own error): no sample before `start` is kept.
    const auto early =
        static_cast<size_t>(std::ceil((start - sample.presentationSeconds) * sample.sampleRate - 1e-6));
    // A block that lies wholly before start is dropped.
    if (early >= frames) return false;
    const auto cut = static_cast<std::ptrdiff_t>(early * channels);
    sample.interleaved.erase(sample.interleaved.begin(), sample.interleaved.begin() + cut);
    sample.presentationSeconds += static_cast<double>(early) / sample.sampleRate;
    return true;
}

PulseMicrophone::PulseMicrophone(CaptureDevice device, int sampleRate, int channels, std::string threadName)
    : device_(std::move(device))
{
    capture_ = std::make_unique<PulseMonitorCapture>(
        sampleRate, channels,
        [shared = shared_](AudioSample sample) {
            // Blocks before start() or after stop() are dropped.
            if (!shared->delivering.load()) return;
            if (!trimToStart(sample, shared->startedAt.load())) return;
            // Only this thread calls the output; the mutex keeps setOutput from racing a block.
            std::lock_guard lock(shared->mutex);
            if (shared->output) shared->output(std::move(sample));
        },
        std::chrono::seconds(10), device_.location, std::move(threadName));
}

PulseMicrophone::~PulseMicrophone() { stop(); }

Status PulseMicrophone::open()
{
    Status s = capture_->start();
    if (s) return s;
    // A refusal is told apart from every other failure.
    const auto code = s.error().code == kPulseAccessDenied ? CaptureDeviceError::accessDenied : CaptureDeviceError::unusable;
    return fail(kCaptureDeviceDomain, static_cast<int>(code), s.error().description);
}

bool PulseMicrophone::setOutput(Output output)
{
    std::lock_guard lock(shared_->mutex);
    shared_->output = std::move(output);
    return true;
}

Status PulseMicrophone::start()
{
    shared_->startedAt = captureClockSeconds();
    shared_->delivering = true;
    return {};
}

void PulseMicrophone::stop()
{
    shared_->delivering = false;
    // delivering is cleared before the join, so blocks arriving while the thread ends are dropped.
    capture_->stop();
}

}  // namespace zv
