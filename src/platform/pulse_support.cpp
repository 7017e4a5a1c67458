/*
 * Connects PulseAudio contexts and waits on operations by iterating a caller's pa_mainloop on the
 * calling thread, each wait with an optional quit flag, and turns context errors into text.
 */
#include "platform/pulse_support.h"

namespace zv {

std::string pulseErrorText(pa_context* context)
{
    return context ? pa_strerror(pa_context_errno(context)) : "no PulseAudio context";
}

PulseContextPtr connectPulseContext(pa_mainloop* loop, const char* clientName, std::string& problem,
                                    const std::atomic<bool>* quit, int* code)
{
    // Set first so every null return leaves a code; only a refused connection changes it.
    if (code) *code = kPulseNoServer;
    PulseContextPtr context(pa_context_new(pa_mainloop_get_api(loop), clientName));
    if (!context) {
        problem = "Cannot create a PulseAudio context";
        return nullptr;
    }
    // NOAUTOSPAWN makes a missing server a failure instead of starting one.
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        problem = "Cannot connect to PulseAudio: " + pulseErrorText(context.get());
        return nullptr;
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context.get());
        if (state == PA_CONTEXT_READY) return context;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            if (code && pa_context_errno(context.get()) == PA_ERR_ACCESS) *code = kPulseAccessDenied;
            problem = "Cannot connect to PulseAudio: " + pulseErrorText(context.get());
            return nullptr;
        }
        if (quit && quit->load()) {
            problem = "PulseAudio did not answer";
            return nullptr;
        }
        // Blocks until an event arrives; a quit set elsewhere is seen only once a wakeup ends this
        // call.
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0) {
            problem = "The PulseAudio main loop failed";
            return nullptr;
        }
    }
}

bool runPulseOperation(pa_mainloop* loop, pa_operation* operation, const std::atomic<bool>* quit)
{
    // A null operation is a request libpulse could not issue.
    if (!operation) return false;
    // A cancelled operation also leaves this loop, and true is returned.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        if (quit && quit->load()) return false;
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0) return false;
    }
    return true;
}

}  // namespace zv
