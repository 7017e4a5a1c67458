#pragma once
// Cameras through V4L2: the video-capture nodes of /dev, and one of them recorded by memory-
// mapped streaming. YUYV and Motion-JPEG pictures are turned into B, G, R, A bytes.
//
// Format: the largest YUYV or MJPEG size up to 1920×1080 that runs at 25 pictures per second or
// more (at equal size the faster, then YUYV, which needs no decoding); a camera that reaches
// 25 only at no size gets its fastest, then largest, such size.
//
// Time: a picture's time is the driver's timestamp when the driver stamps on CLOCK_MONOTONIC
// (the capture clock), else the moment it was dequeued.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/camera_source.h"

namespace zv {

// The video-capture nodes under `devDir` ("videoN", by number), with `devDir`/v4l/by-id
// (then by-path) links as their identifiers when such a link points at the node, else the
// node's own path. Nodes that cannot be opened or queried are left out.
std::vector<CaptureDevice> listV4l2Cameras(const std::filesystem::path& devDir = "/dev");

struct CameraFormatOption {
    uint32_t pixelFormat = 0;  // V4L2_PIX_FMT_YUYV or V4L2_PIX_FMT_MJPEG; others are skipped
    int width = 0;
    int height = 0;
    double fps = 0;  // the highest rate at this size

    bool operator==(const CameraFormatOption&) const = default;
};

// The format to record from the offered ones (see above); none when nothing fits.
std::optional<CameraFormatOption> chooseCameraFormat(const std::vector<CameraFormatOption>& options);

class V4l2Camera final : public CameraSource {
public:
    explicit V4l2Camera(CaptureDevice device);
    ~V4l2Camera() override;
    V4l2Camera(const V4l2Camera&) = delete;
    V4l2Camera& operator=(const V4l2Camera&) = delete;

    Status open() override;
    int width() const override { return format_.width; }
    int height() const override { return format_.height; }
    double framesPerSecond() const override { return format_.fps; }
    bool setOutput(Output output) override;
    Status start() override;
    void stop() override;

private:
    struct Buffers;
    void run();
    void closeDevice();

    CaptureDevice device_;
    int fd_ = -1;
    CameraFormatOption format_;
    Output output_;
    std::unique_ptr<Buffers> buffers_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

}  // namespace zv
