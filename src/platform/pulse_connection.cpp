/*
 * Opens a PulseAudio context on a threaded main loop and offers a wait that combines a predicate,
 * a stop_token and an optional deadline. connect() starts the loop and then, holding the loop
 * lock, waits for the context to become READY or to fail, using wait() with a timer. Callbacks on
 * the loop thread wake waiters through pa_threaded_mainloop_signal, and wait() re-checks its
 * predicate after each wake.
 */
#include "platform/pulse_connection.h"


#include <pulse/rtclock.h>

#include "platform/pulse_support.h"

namespace zv {

namespace {

// Every context state change wakes waiters, so connect()'s predicate is evaluated again.
void signalLoop(pa_context*, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

// Lives on wait()'s stack; passed is set on the loop thread while the lock is held.
struct Deadline {
    pa_threaded_mainloop* loop = nullptr;
    bool passed = false;
};

void deadlinePassed(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* userdata)
{
    auto* deadline = static_cast<Deadline*>(userdata);
    deadline->passed = true;
    // The fired timer is freed here, which is why wait() frees it only when passed is still false.
    api->time_free(event);
    pa_threaded_mainloop_signal(deadline->loop, 0);
}

}  // namespace

Result<std::shared_ptr<PulseConnection>> PulseConnection::connect(const std::string& clientName,
                                                                  std::chrono::milliseconds timeout)
{
    // Built with new because the constructor is private; on an early return the shared_ptr's
    // destructor releases whatever was made so far.
    std::shared_ptr<PulseConnection> connection(new PulseConnection());
    connection->loop_ = pa_threaded_mainloop_new();
    if (!connection->loop_) return fail(kPulseDomain, 1, "Cannot start the sound client");
    connection->context_ = pa_context_new(pa_threaded_mainloop_get_api(connection->loop_), clientName.c_str());
    if (!connection->context_) return fail(kPulseDomain, 1, "Cannot start the sound client");
    pa_context_set_state_callback(connection->context_, signalLoop, connection->loop_);
    if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return fail(kPulseDomain, 2, "No sound server: " + pulseErrorText(connection->context_));
    if (pa_threaded_mainloop_start(connection->loop_) < 0)
        return fail(kPulseDomain, 1, "Cannot start the sound client");

    // wait() calls pa_threaded_mainloop_wait, which needs this lock held.
    PulseLock lock(*connection);
    const pa_context* context = connection->context_;
    auto settled = [context] {
        const pa_context_state_t state = pa_context_get_state(context);
        // Intermediate states such as connecting or authorizing keep the wait going; READY or any
        // terminal state ends it.
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    };
    if (!connection->wait(settled, {}, timeout))
        return fail(kPulseDomain, 2, "No sound server: it did not answer");
    if (pa_context_get_state(context) != PA_CONTEXT_READY)
        return fail(kPulseDomain, 2, "No sound server: " + connection->lastError());
    return connection;
}

PulseConnection::~PulseConnection()
{
    // The loop thread is stopped first, so no callback runs while the context is torn down.
    if (loop_) pa_threaded_mainloop_stop(loop_);
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_) pa_threaded_mainloop_free(loop_);
}

bool PulseConnection::ready() const
{
    return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

std::string PulseConnection::lastError() const
{
    return pulseErrorText(context_);
}

void PulseConnection::signal() const
{
    pa_threaded_mainloop_signal(loop_, 0);
}

bool PulseConnection::wait(const std::function<bool()>& done, std::stop_token stop,
                           std::optional<std::chrono::milliseconds> timeout) const
{
    // Returns before any timer exists when the predicate already holds or a stop was requested.
    if (done()) return true;
    if (stop.stop_requested()) return false;
    Deadline deadline{loop_, false};
    pa_time_event* timer = nullptr;
    // The deadline is in µs: 3000 ms gives now + 3,000,000.
    if (timeout)
        timer = pa_context_rttime_new(context_, pa_rtclock_now() + static_cast<pa_usec_t>(timeout->count()) * 1000,
                                      deadlinePassed, &deadline);
    bool result = false;
    {
        // A stop asked for on another thread wakes this one; that thread takes the lock,
        // which pa_threaded_mainloop_wait releases while waiting.
        std::optional<std::stop_callback<std::function<void()>>> onStop;
        onStop.emplace(stop, std::function<void()>([this] {
                           PulseLock lock(*this);
                           signal();
                       }));
        for (;;) {
            if (done()) {
                result = true;
                break;
            }
            // done() is checked first, so a predicate that holds at the deadline still returns
            // true.
            if (stop.stop_requested() || deadline.passed) break;
            pa_threaded_mainloop_wait(loop_);
        }
        // A stop callback running right now waits for the lock: let it have it before
        // waiting for the callback to end.
        pa_threaded_mainloop_unlock(loop_);
        // Destroying the stop_callback blocks until a callback that is running has finished.
        onStop.reset();
        pa_threaded_mainloop_lock(loop_);
    }
    // A timer that never fired is freed so it cannot fire later into the dead Deadline.
    if (timer && !deadline.passed) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    return result;
}

}  // namespace zv
