#pragma once
// A PulseAudio client connection running on its own threaded main loop, shared by the
// playback streams made on it (whose clocks other threads read, hence the threaded loop;
// pulse_support.h serves adapters that run a plain loop on one thread). Failures are
// kPulseDomain errors: 1 the client could not start, 2 no server answered.
//
// Threads: libpulse calls back on the loop's thread. Any other thread that touches the
// context or a stream holds a PulseLock first; wait() releases it while waiting.
// Never take a PulseLock on the loop's own thread (inside a callback).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

#include "base/error.h"

namespace zv {

class PulseConnection {
public:
    // Connects to the sound server the environment names (PULSE_SERVER) or the user's own,
    // never starting one. Fails with a readable description when there is none or it does
    // not answer within `timeout`.
    static Result<std::shared_ptr<PulseConnection>> connect(const std::string& clientName,
                                                            std::chrono::milliseconds timeout);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }
    // With the lock held: the connection still works.
    bool ready() const;
    // With the lock held: the context's last error as text.
    std::string lastError() const;

    // With the lock held: wakes every thread in wait().
    void signal() const;
    // With the lock held: waits until `done` is true, `stop` is requested or `timeout` (if
    // given) has passed; true when `done`. Callbacks that change what `done` reads must
    // call signal().
    bool wait(const std::function<bool()>& done, std::stop_token stop = {},
              std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;

private:
    PulseConnection() = default;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

// Holds the connection's loop lock for its scope.
class PulseLock {
public:
    explicit PulseLock(const PulseConnection& connection) : loop_(connection.loop())
    {
        pa_threaded_mainloop_lock(loop_);
    }
    ~PulseLock() { pa_threaded_mainloop_unlock(loop_); }
    PulseLock(const PulseLock&) = delete;
    PulseLock& operator=(const PulseLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

}  // namespace zv
