/*
 * Adapts PulseMicrophone to MicInput. systemMicInputs returns a finder that looks the identifier
 * up among the catalog's audio devices and wraps what it finds in a SystemMicInput opened at 48
 * kHz with two channels.
 */
#include "capture/mic_input.h"

#include "capture/device_catalog.h"
#include "platform/pulse_microphone.h"

namespace zv {

namespace {

class SystemMicInput final : public MicInput {
public:
    SystemMicInput(const CaptureDevice& device, const std::string& threadName) : microphone_(device, 48000, 2, threadName) {}

    Status start(Output output) override
    {
        // Opens first, then hands over the output, then starts; the first failure is returned, and
        // an output the microphone refuses is reported as an unusable device.
        if (Status opened = microphone_.open(); !opened) return opened;
        if (!microphone_.setOutput(std::move(output)))
            return fail(kCaptureDeviceDomain, static_cast<int>(CaptureDeviceError::unusable), "The microphone delivers no sound");
        return microphone_.start();
    }
    void stop() override { microphone_.stop(); }

private:
    PulseMicrophone microphone_;
};

}  // namespace

MicInputFinder systemMicInputs()
{
    return [](const std::optional<std::string>& micID, const std::string& threadName) -> std::unique_ptr<MicInput> {
        std::optional<CaptureDevice> device = DeviceCatalog::device(micID, CaptureMediaType::audio);
        // The catalog found no device, so the finder returns no input.
        if (!device) return nullptr;
        return std::make_unique<SystemMicInput>(*device, threadName);
    };
}

}  // namespace zv
