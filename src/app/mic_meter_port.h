#pragma once
// What the application state needs of a live microphone level meter. The capture layer's
// meter is adapted to it; tests use a fake.
//
// Thread: start and stop are called on the main thread; the meter calls onLevel on the main
// thread with a level from 0 to 1 while it runs.

#include <functional>
#include <optional>
#include <string>

namespace zv {

class MicMeterPort {
public:
    virtual ~MicMeterPort() = default;

    // Stops a running session, then meters the microphone with that id (none: the default
    // microphone). A device that cannot be opened is not an error: the meter stays silent.
    virtual void start(std::optional<std::string> micID) = 0;
    // Safe when not running.
    virtual void stop() = 0;

    std::function<void(double level)> onLevel;
};

// A meter that never reports a level: the program's meter until the capture meter is adapted.
class SilentMicMeter final : public MicMeterPort {
public:
    void start(std::optional<std::string>) override {}
    void stop() override {}
};

}  // namespace zv
