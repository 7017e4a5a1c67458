#pragma once
// The PulseAudio sources of the default server, and which of them are microphones.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/capture_device.h"

namespace zv {

struct PulseSourceInfo {
    std::string name;         // "alsa_input.usb-...", "zv.monitor"
    std::string description;  // "Built-in Audio Analog Stereo"
    bool isMonitor = false;   // the monitor of an output: what the speakers play, not a microphone

    bool operator==(const PulseSourceInfo&) const = default;
};

struct PulseSources {
    std::vector<PulseSourceInfo> sources;  // in the server's order
    std::string defaultSource;             // the server's default source; may be a monitor

    bool operator==(const PulseSources&) const = default;
};

// Asks the default server ($PULSE_SERVER, else the user's); fails when there is none or it
// does not answer within `answerTime`.
Result<PulseSources> listPulseSources(std::chrono::milliseconds answerTime = std::chrono::seconds(5));

// The microphones: the sources that are not monitors, in the server's order (id = the source
// name, name = its description, or the source name when it has none).
std::vector<CaptureDevice> microphonesOf(const PulseSources& sources);
// The default microphone: the server's default source unless it is a monitor or unknown, else
// the first microphone; none when there is no microphone.
std::optional<CaptureDevice> defaultMicrophoneOf(const PulseSources& sources);

}  // namespace zv
