#pragma once
// A camera as a take records it: pictures in B, G, R, A bytes at the size of the camera's
// active format, each stamped with when it was taken.
//
// Time: presentation times are seconds on the capture clock (CLOCK_MONOTONIC, capture_clock.h).
//
// Threads: open, start and stop belong to the owner's thread; pictures are delivered on the
// source's own thread ("capture.cam"), one at a time, in order.

#include <functional>
#include <memory>

#include "base/error.h"
#include "media/live_movie_writer.h"
#include "platform/capture_device.h"

namespace zv {

struct CameraFrame {
    CaptureFrame image;
    double presentationSeconds = 0;
};

class CameraSource {
public:
    using Output = std::function<void(CameraFrame)>;

    virtual ~CameraSource() = default;
    // Opens the device and settles its format. Fails with CaptureDeviceError::accessDenied when
    // the device refuses us, CaptureDeviceError::unusable when it is busy or has no format we
    // can record.
    virtual Status open() = 0;
    // Pixels of the active format; valid after a successful open().
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual double framesPerSecond() const = 0;
    // Where the pictures go once started. False when the source cannot deliver pictures to us.
    virtual bool setOutput(Output output) = 0;
    // Starts delivering; returns once the device streams, or says why it cannot.
    virtual Status start() = 0;
    // When it returns no picture is being delivered and none will be.
    virtual void stop() = 0;
};

using CameraSourceFactory = std::function<std::unique_ptr<CameraSource>(const CaptureDevice&)>;

}  // namespace zv
