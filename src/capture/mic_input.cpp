#include "capture/mic_input.h"

#include "platform/pulse_source_capture.h"

namespace zv {

namespace {

class PulseMicInput final : public MicInput {
public:
    PulseMicInput(std::string source, std::string threadName) : capture_(std::move(source), 48000, 2, std::move(threadName)) {}
    Status start(Output output) override { return capture_.start(std::move(output)); }
    void stop() override { capture_.stop(); }

private:
    PulseSourceCapture capture_;
};

}  // namespace

MicInputFinder systemMicInputs()
{
    return [](const std::optional<std::string>& micID, const std::string& threadName) -> std::unique_ptr<MicInput> {
        std::optional<std::string> source = findPulseMicrophone(micID);
        if (!source) return nullptr;
        return std::make_unique<PulseMicInput>(std::move(*source), threadName);
    };
}

}  // namespace zv
