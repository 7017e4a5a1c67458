/*
 * Asks the default PulseAudio server for its default source and all its sources, then picks
 * microphones out of the answer. listPulseSources drives a private main loop on the calling
 * thread, with a loop timer that raises quit once answerTime has passed, so the connection and
 * both requests stop waiting then. microphonesOf and defaultMicrophoneOf only read a PulseSources.
 */
#include "platform/pulse_source_list.h"

#include <atomic>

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
    // Sources that monitor a sink are kept and marked; microphonesOf filters them out.
    source.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
    static_cast<PulseSources*>(userdata)->sources.push_back(std::move(source));
}

}  // namespace

Result<PulseSources> listPulseSources(std::chrono::milliseconds answerTime)
{
    PulseMainloopPtr loop(pa_mainloop_new());
    if (!loop) return fail(kPulseDomain, 1, "Cannot create a PulseAudio main loop");

    // A server that accepts the connection but never answers must not hold the caller: a timer
    // of the loop itself gives up for it (no thread of its own, which the system may refuse).
    std::atomic<bool> quit{false};
    pa_mainloop_api* api = pa_mainloop_get_api(loop.get());
    timeval deadline{};
    pa_gettimeofday(&deadline);
    // The deadline is answerTime from now in microseconds: 5 s adds 5 000 000.
    pa_timeval_add(&deadline, static_cast<pa_usec_t>(std::chrono::microseconds(answerTime).count()));
    // The timer fires only inside pa_mainloop_iterate, which the helpers call on this thread; it
    // only sets quit, which they check after each iteration.
    pa_time_event* timer = api->time_new(
        api, &deadline,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            static_cast<std::atomic<bool>*>(userdata)->store(true);
        },
        &quit);
    if (!timer) return fail(kPulseDomain, 1, "Cannot create a PulseAudio timer");
    auto list = [&]() -> Result<PulseSources> {
        std::string problem;
        // Starts as no server; connectPulseContext may change it to kPulseAccessDenied.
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
    // Freed while the loop still exists; the context was already disconnected when list returned.
    api->time_free(timer);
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
    // With microphones a and b and default b this gives b; with a monitor as default, a.
    for (const auto& m : microphones)
        if (m.uniqueID == sources.defaultSource) return m;
    if (microphones.empty()) return std::nullopt;
    return microphones.front();
}

}  // namespace zv
