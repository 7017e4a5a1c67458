#pragma once
// The program's microphone meter: the capture layer's level meter behind the state's port.

#include <memory>

#include "app/mic_meter_port.h"
#include "capture/mic_level_meter.h"

namespace zv {

class CaptureMicMeter final : public MicMeterPort {
public:
    explicit CaptureMicMeter(std::unique_ptr<MicLevelMeter> meter = std::make_unique<MicLevelMeter>());
    void start(std::optional<std::string> micID) override;
    void stop() override;

private:
    std::unique_ptr<MicLevelMeter> meter_;
};

}  // namespace zv
