/*
 * Joins an X11 screen grabber and a PulseAudio monitor capture behind CaptureStream. Outputs must
 * be added before the grabber is built, since it takes the screen output at prepare time.
 * startCapture prepares when needed, starts the grabber, then tries sound, whose failure is kept
 * in audioProblem_ instead of being returned.
 */
#include "platform/linux_capture_stream.h"

#include <cstdio>

#include "platform/pulse_capture_stream.h"
#include "platform/x11_screen_grabber.h"
#include "platform/xcb_support.h"

namespace zv {

LinuxCaptureStream::LinuxCaptureStream(std::string display, CaptureStreamConfiguration config)
    : display_(std::move(display)), config_(config)
{
}

LinuxCaptureStream::~LinuxCaptureStream() { stopCapture(); }

Status LinuxCaptureStream::addScreenOutput(ScreenOutput output)
{
    if (grabber_) return fail(kX11Domain, 5, "The stream has already started");
    screenOutput_ = std::move(output);
    return {};
}

Status LinuxCaptureStream::addAudioOutput(AudioOutput output)
{
    if (grabber_) return fail(kX11Domain, 5, "The stream has already started");
    audioOutput_ = std::move(output);
    return {};
}

Status LinuxCaptureStream::prepareCapture()
{
    if (grabber_) return fail(kX11Domain, 5, "The stream has already started");
    grabber_ = std::make_unique<X11ScreenGrabber>(display_, config_, screenOutput_);
    if (Status s = grabber_->prepare(); !s) {
        // Dropped on failure so that a retry builds a fresh grabber instead of reporting an
        // already started stream.
        grabber_.reset();
        return s;
    }
    return {};
}

Status LinuxCaptureStream::startCapture()
{
    // Checks started_, not grabber_, because a prepared but unstarted stream already has a
    // grabber.
    if (started_) return fail(kX11Domain, 5, "The stream has already started");
    if (!grabber_)
        if (Status s = prepareCapture(); !s) return s;
    if (Status s = grabber_->start(); !s) {
        grabber_.reset();
        return s;
    }
    started_ = true;
    if (config_.capturesAudio && audioOutput_) {
        sound_ = std::make_unique<PulseMonitorCapture>(config_.sampleRate, config_.channelCount, audioOutput_);
        if (Status s = sound_->start(); !s) {
            // A take without system sound still records; its stop reports the missing sound.
            audioProblem_ = s.error().description;
            std::fprintf(stderr, "zorvella: no system sound: %s\n", audioProblem_.c_str());
            sound_.reset();
        }
    }
    return {};
}

void LinuxCaptureStream::stopCapture()
{
    // Resets neither object nor started_, so a stopped stream cannot start again, and the
    // destructor calls stop on them a second time.
    if (grabber_) grabber_->stop();
    if (sound_) sound_->stop();
}

}  // namespace zv
