#pragma once
// The platform services a take uses, as one bundle so that tests swap in fakes.

#include <functional>
#include <memory>

#include "platform/capture_content.h"
#include "platform/capture_stream.h"
#include "platform/marker_hot_key.h"
#include "platform/pointer_monitor.h"

namespace zv {

struct CapturePlatform {
    std::shared_ptr<ShareableContentSource> content;
    CaptureStreamFactory makeStream;
    std::function<std::unique_ptr<PointerMonitor>()> makePointerMonitor;
    std::function<std::unique_ptr<MarkerHotKey>()> makeHotKey;
    int ownProcessID = 0;
};

// X11 (DISPLAY, or `display` when not empty) and the default PulseAudio server.
CapturePlatform linuxCapturePlatform(const std::string& display = {});

}  // namespace zv
