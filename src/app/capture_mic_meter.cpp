#include "app/capture_mic_meter.h"

namespace zv {

CaptureMicMeter::CaptureMicMeter(std::unique_ptr<MicLevelMeter> meter) : meter_(std::move(meter))
{
    // The port's action is read when each level arrives, so replacing it takes effect at once.
    meter_->onLevel = [this](double level) {
        if (onLevel) onLevel(level);
    };
}

void CaptureMicMeter::start(std::optional<std::string> micID) { meter_->start(std::move(micID)); }

void CaptureMicMeter::stop() { meter_->stop(); }

}  // namespace zv
