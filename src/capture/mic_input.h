#pragma once
// A microphone as the level meter and the voice-sample recorder open it: found by the stored
// identifier (the default microphone when that one is absent), then started with an output that
// receives blocks of interleaved float sound on the input's own thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "platform/capture_stream.h"

namespace zv {

class MicInput {
public:
    using Output = std::function<void(AudioSample)>;

    virtual ~MicInput() = default;
    // Returns once sound flows to `output`, or with the reason it cannot.
    virtual Status start(Output output) = 0;
    // When it returns no block is being delivered and none will be. Safe when not started.
    virtual void stop() = 0;
};

// The microphone with `micID` when present, else the default microphone; null when there is
// none. `threadName` names the thread that delivers its sound. Threads: any.
using MicInputFinder =
    std::function<std::unique_ptr<MicInput>(const std::optional<std::string>& micID, const std::string& threadName)>;

// The machine's microphones (PulseAudio sources), 48 kHz stereo.
MicInputFinder systemMicInputs();

}  // namespace zv
