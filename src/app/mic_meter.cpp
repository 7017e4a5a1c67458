// The live microphone level of the home screen. Linux asks no permission for a microphone: a
// source that PulseAudio cannot open simply leaves the meter silent.

#include "app/app_state.h"

namespace zv {

void AppState::startMicMeter()
{
    if (!recordMic()) return;
    micMeter.onLevel = [self = QPointer<AppState>(this)](double level) {
        if (self) self->micLevel = level;
    };
    std::optional<std::string> device;
    if (!selectedMicID().empty()) device = selectedMicID();
    runOnMain([self = QPointer<AppState>(this), device = std::move(device)] {
        if (self) self->micMeter.start(device);
    });
}

}  // namespace zv
