#pragma once
// Pictures of a rectangle of the X screen at a steady rate: MIT-SHM grabs (plain GetImage when
// the server has no shared memory) at ticks start + k / fps on the capture clock. A tick missed
// because a grab or the consumer was slow is grabbed late, at once, so that the rate holds on
// a busy machine; only ticks lost in a stall of more than two seconds are skipped.
// Each picture carries the capture clock at its grab, never its tick. The grabs hold
// no pointer: when asked, the XFixes cursor image is drawn in.
//
// Pixels: B, G, R, X bytes (PixelOrder::bgra) as the server keeps them; the fourth byte is
// whatever the server leaves there (encoders never read it). Parts of the rectangle outside the
// root window are black. When the rectangle lies on the screen, the server grabs straight into
// shared memory that is handed on as the picture, so a picture costs no pass of ours at all;
// otherwise the grab is copied into place. Pictures come from a small pool: a picture is filled
// again only once every holder has dropped it.
//
// Threads: pictures are delivered on the grabber's own thread ("capture.video"); start and stop
// belong to the owner's thread.

#include <atomic>
#include <string>
#include <thread>

#include "base/error.h"
#include "platform/capture_stream.h"

namespace zv {

class X11ScreenGrabber {
public:
    X11ScreenGrabber(std::string display, CaptureStreamConfiguration config, CaptureStream::ScreenOutput output);
    ~X11ScreenGrabber();
    X11ScreenGrabber(const X11ScreenGrabber&) = delete;
    X11ScreenGrabber& operator=(const X11ScreenGrabber&) = delete;

    // Connects and makes the memory the pictures are grabbed into, or says why it cannot; the
    // server has grabbed into each picture once, so the first grab of the take is as quick as
    // any later one.
    Status prepare();
    // Starts the grabbing thread (preparing first when prepare() was not called), or says why
    // it cannot.
    Status start();
    // When it returns no picture is being delivered and none will be.
    void stop();

private:
    struct State;
    void run();

    std::string display_;
    CaptureStreamConfiguration config_;
    CaptureStream::ScreenOutput output_;
    std::unique_ptr<State> state_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

}  // namespace zv
