#pragma once
// The screen-and-sound stream of a take on Linux: X11 grabs of the recorded area and the
// PulseAudio monitor of the default output.

#include <memory>
#include <string>

#include "platform/capture_stream.h"

namespace zv {

class X11ScreenGrabber;
class PulseMonitorCapture;

class LinuxCaptureStream final : public CaptureStream {
public:
    LinuxCaptureStream(std::string display, CaptureStreamConfiguration config);
    ~LinuxCaptureStream() override;

    Status addScreenOutput(ScreenOutput output) override;
    Status addAudioOutput(AudioOutput output) override;
    Status prepareCapture() override;
    Status startCapture() override;
    void stopCapture() override;

    // Why system sound is not recorded, when it is not; empty otherwise.
    const std::string& audioProblem() const { return audioProblem_; }

private:
    std::string display_;
    CaptureStreamConfiguration config_;
    ScreenOutput screenOutput_;
    AudioOutput audioOutput_;
    std::unique_ptr<X11ScreenGrabber> grabber_;
    bool started_ = false;
    std::unique_ptr<PulseMonitorCapture> sound_;
    std::string audioProblem_;
};

}  // namespace zv
