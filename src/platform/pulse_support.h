#pragma once
// Owning handles and error texts for libpulse, shared by the PulseAudio adapters.
//
// Threads: a pa_mainloop and everything created on it belong to the one thread that iterates it;
// only pa_mainloop_wakeup may be called from another thread.

#include <atomic>
#include <memory>
#include <string>

#include <pulse/pulseaudio.h>

namespace zv {

inline constexpr const char* kPulseDomain = "Zorvella.Pulse";
// Codes of kPulseDomain that callers tell apart.
inline constexpr int kPulseNoServer = 2;
inline constexpr int kPulseNoSource = 3;
inline constexpr int kPulseAccessDenied = 5;

struct PulseMainloopDeleter {
    void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
using PulseMainloopPtr = std::unique_ptr<pa_mainloop, PulseMainloopDeleter>;

struct PulseContextDeleter {
    void operator()(pa_context* c) const
    {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};
using PulseContextPtr = std::unique_ptr<pa_context, PulseContextDeleter>;

struct PulseStreamDeleter {
    void operator()(pa_stream* s) const
    {
        pa_stream_disconnect(s);
        pa_stream_unref(s);
    }
};
using PulseStreamPtr = std::unique_ptr<pa_stream, PulseStreamDeleter>;

struct PulseOperationDeleter {
    void operator()(pa_operation* o) const { pa_operation_unref(o); }
};
using PulseOperationPtr = std::unique_ptr<pa_operation, PulseOperationDeleter>;

// The context's last error as text ("Connection refused").
std::string pulseErrorText(pa_context* context);

// Connects a new context on `loop` to the default server ($PULSE_SERVER, else the user's) and
// iterates the loop until it is ready or failed, or `quit` (when given) turns true (another
// thread sets it and calls pa_mainloop_wakeup). Null on failure, with `problem` set and, when
// given, `code` set to kPulseAccessDenied for a refusal, else kPulseNoServer.
PulseContextPtr connectPulseContext(pa_mainloop* loop, const char* clientName, std::string& problem,
                                    const std::atomic<bool>* quit = nullptr, int* code = nullptr);

// Iterates `loop` until `operation` is done or cancelled. False when the loop failed or `quit`
// turned true.
bool runPulseOperation(pa_mainloop* loop, pa_operation* operation, const std::atomic<bool>* quit = nullptr);

}  // namespace zv
