#include "platform/pulse_source_list.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/pulse_support.h"

namespace zv {

namespace {

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata)
{
    if (info && info->default_source_name) static_cast<PulseSources*>(userdata)->defaultSource = info->default_source_name;
}

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    if (eol || !info || !info->name) return;
    PulseSourceInfo source;
    source.name = info->name;
    source.description = info->description ? info->description : "";
    source.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
    static_cast<PulseSources*>(userdata)->sources.push_back(std::move(source));
}

}  // namespace

Result<PulseSources> listPulseSources(std::chrono::milliseconds answerTime)
{
    PulseMainloopPtr loop(pa_mainloop_new());
    if (!loop) return fail(kPulseDomain, 1, "Cannot create a PulseAudio main loop");

    // A server that accepts the connection but never answers must not hold the caller: a
    // watchdog gives up for it.
    std::atomic<bool> quit{false};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, answerTime, [&] { return done; })) {
            quit = true;
            pa_mainloop_wakeup(loop.get());
        }
    });
    auto list = [&]() -> Result<PulseSources> {
        std::string problem;
        int code = kPulseNoServer;
        PulseContextPtr context = connectPulseContext(loop.get(), "Zorvella devices", problem, &quit, &code);
        if (!context) return fail(kPulseDomain, code, problem);
        PulseSources result;
        PulseOperationPtr op(pa_context_get_server_info(context.get(), onServerInfo, &result));
        if (!runPulseOperation(loop.get(), op.get(), &quit))
            return fail(kPulseDomain, 1, "Cannot ask PulseAudio: " + pulseErrorText(context.get()));
        op.reset(pa_context_get_source_info_list(context.get(), onSourceInfo, &result));
        if (!runPulseOperation(loop.get(), op.get(), &quit))
            return fail(kPulseDomain, 1, "Cannot list the PulseAudio sources: " + pulseErrorText(context.get()));
        return result;
    };
    auto result = list();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    return result;
}

std::vector<CaptureDevice> microphonesOf(const PulseSources& sources)
{
    std::vector<CaptureDevice> out;
    for (const auto& s : sources.sources)
        if (!s.isMonitor) out.push_back(CaptureDevice{s.name, s.description.empty() ? s.name : s.description, s.name});
    return out;
}

std::optional<CaptureDevice> defaultMicrophoneOf(const PulseSources& sources)
{
    const auto microphones = microphonesOf(sources);
    for (const auto& m : microphones)
        if (m.uniqueID == sources.defaultSource) return m;
    if (microphones.empty()) return std::nullopt;
    return microphones.front();
}

}  // namespace zv
