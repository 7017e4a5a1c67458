/*
 * Finds V4L2 capture nodes and records one of them as BGRA frames. open() picks a YUYV or
 * Motion-JPEG format through offeredFormats and chooseCameraFormat, sets it, maps the driver's
 * buffers and prepares an FFmpeg decoder for Motion-JPEG. start() queues the buffers, turns
 * streaming on and runs run() on a thread that dequeues, decodes, converts and requeues each
 * buffer before handing the frame to the output. The order is open, setOutput, start, stop; the
 * destructor stops before closing.
 */
#include "platform/v4l2_camera.h"

#include <algorithm>
#include <tuple>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "media/ffmpeg_ptr.h"
#include "platform/capture_clock.h"

namespace zv {

namespace {

// Largest size recorded; offered sizes above it are dropped when choosing.
constexpr int kMaxWidth = 1920;
constexpr int kMaxHeight = 1080;
constexpr double kSmoothFps = 25;
// The driver may grant another count; every granted buffer is mapped and queued.
constexpr unsigned kBufferCount = 4;

int xioctl(int fd, unsigned long request, void* arg)
{
    int r;
    do r = ::ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

Error deviceError(int err, const std::string& what)
{
    const bool denied = err == EACCES || err == EPERM;
    return Error{kCaptureDeviceDomain,
                 static_cast<int>(denied ? CaptureDeviceError::accessDenied : CaptureDeviceError::unusable),
                 what + ": " + std::strerror(err)};
}

Error unusable(const std::string& what)
{
    return Error{kCaptureDeviceDomain, static_cast<int>(CaptureDeviceError::unusable), what};
}

uint32_t captureCaps(const v4l2_capability& cap)
{
    // device_caps describes this node alone and is valid only when V4L2_CAP_DEVICE_CAPS is set;
    // capabilities covers the whole device.
    return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
}

std::string cardName(const v4l2_capability& cap)
{
    // card is a fixed array that need not be terminated, so its length is bounded.
    const auto* card = reinterpret_cast<const char*>(cap.card);
    return std::string(card, strnlen(card, sizeof cap.card));
}

// Frames per second from the shortest interval: 1/30 s gives 30. A stepwise or continuous range
// contributes its minimum and ends the enumeration; 0 when the driver lists none.
double fastestRate(int fd, uint32_t pixelFormat, int width, int height)
{
    double best = 0;
    v4l2_frmivalenum ival{};
    ival.pixel_format = pixelFormat;
    ival.width = static_cast<uint32_t>(width);
    ival.height = static_cast<uint32_t>(height);
    for (ival.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &ival) == 0; ++ival.index) {
        const v4l2_fract f = ival.type == V4L2_FRMIVAL_TYPE_DISCRETE ? ival.discrete : ival.stepwise.min;
        if (f.numerator > 0) best = std::max(best, static_cast<double>(f.denominator) / f.numerator);
        if (ival.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
    }
    return best;
}

std::vector<CameraFormatOption> offeredFormats(int fd)
{
    std::vector<CameraFormatOption> options;
    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (desc.index = 0; xioctl(fd, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) {
        if (desc.pixelformat != V4L2_PIX_FMT_YUYV && desc.pixelformat != V4L2_PIX_FMT_MJPEG) continue;
        v4l2_frmsizeenum size{};
        size.pixel_format = desc.pixelformat;
        for (size.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            int w = 0, h = 0;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                w = static_cast<int>(size.discrete.width);
                h = static_cast<int>(size.discrete.height);
            } else {
                // A range: its largest size within our bounds, on its steps.
                const auto& s = size.stepwise;
                // Clamps to the cap, then rounds down onto the step grid from lo: with min 100,
                // max 1200, step 16 and cap 1080, 980/16 = 61 steps give 100 + 976 = 1076.
                auto fit = [](uint32_t lo, uint32_t hi, uint32_t step, int cap) {
                    uint32_t v = std::min<uint32_t>(hi, static_cast<uint32_t>(cap));
                    if (step > 1 && v > lo) v = lo + (v - lo) / step * step;
                    return static_cast<int>(v);
                };
                w = fit(s.min_width, s.max_width, s.step_width, kMaxWidth);
                h = fit(s.min_height, s.max_height, s.step_height, kMaxHeight);
            }
            // Discrete sizes are kept even above the bounds; chooseCameraFormat drops those.
            options.push_back({desc.pixelformat, w, h, fastestRate(fd, desc.pixelformat, w, h)});
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
        }
    }
    return options;
}

}  // namespace

std::vector<CaptureDevice> listV4l2Cameras(const std::filesystem::path& devDir)
{
    std::error_code ec;
    std::vector<std::pair<int, std::filesystem::path>> nodes;
    for (const auto& entry : std::filesystem::directory_iterator(devDir, ec)) {
        const std::string name = entry.path().filename().string();
        // Keeps names that are "video" followed only by digits; a bare "video" is skipped.
        if (name.rfind("video", 0) != 0 || name.size() == 5) continue;
        const std::string number = name.substr(5);
        if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        nodes.emplace_back(std::stoi(number), entry.path());
    }
    // Pairs sort by number first, so video2 comes before video10.
    std::sort(nodes.begin(), nodes.end());

    // Returns the first link under v4l/by-id, then v4l/by-path, that resolves to this node, else
    // the node path; a missing folder yields nothing.
    auto stableLink = [&](const std::filesystem::path& node) -> std::string {
        for (const char* folder : {"v4l/by-id", "v4l/by-path"}) {
            std::error_code e;
            for (const auto& link : std::filesystem::directory_iterator(devDir / folder, e)) {
                std::error_code r;
                if (std::filesystem::equivalent(link.path(), node, r) && !r) return link.path().string();
            }
        }
        return node.string();
    };

    std::vector<CaptureDevice> cameras;
    for (const auto& [number, node] : nodes) {
        const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability cap{};
        const bool queried = xioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
        ::close(fd);
        if (!queried || !(captureCaps(cap) & V4L2_CAP_VIDEO_CAPTURE)) continue;
        // Id from the link, name from the card, location the node path that open() uses.
        cameras.push_back(CaptureDevice{stableLink(node), cardName(cap), node.string()});
    }
    return cameras;
}

std::optional<CameraFormatOption> chooseCameraFormat(const std::vector<CameraFormatOption>& options)
{
    auto fits = [](const CameraFormatOption& o) {
        return (o.pixelFormat == V4L2_PIX_FMT_YUYV || o.pixelFormat == V4L2_PIX_FMT_MJPEG) && o.width > 0 &&
               o.height > 0 && o.width <= kMaxWidth && o.height <= kMaxHeight;
    };
    auto area = [](const CameraFormatOption& o) { return static_cast<int64_t>(o.width) * o.height; };
    // When any fitting option reaches kSmoothFps, slower ones are dropped and the largest area
    // wins, then the higher rate, then YUYV; otherwise the highest rate wins, then area, then
    // YUYV. Example: 1920x1080 MJPEG at 30 beats 1920x1080 YUYV at 5; with only 1920x1080 at 5 and
    // 640x480 at 15, 640x480 wins.
    const bool anySmooth = std::any_of(options.begin(), options.end(),
                                       [&](const CameraFormatOption& o) { return fits(o) && o.fps >= kSmoothFps; });
    std::optional<CameraFormatOption> best;
    for (const auto& o : options) {
        if (!fits(o) || (anySmooth && o.fps < kSmoothFps)) continue;
        if (!best) {
            best = o;
            continue;
        }
        // Smooth formats: size first; otherwise speed first.
        const auto key = [&](const CameraFormatOption& x) {
            const double first = anySmooth ? static_cast<double>(area(x)) : x.fps;
            const double second = anySmooth ? x.fps : static_cast<double>(area(x));
            return std::tuple(first, second, x.pixelFormat == V4L2_PIX_FMT_YUYV ? 1 : 0);
        };
        // Strictly greater, so among equal keys the first option stays.
        if (key(o) > key(*best)) best = o;
    }
    return best;
}

// What open() sets up for streaming. The destructor unmaps only entries whose mapping succeeded,
// since each starts at MAP_FAILED. The decoder, frame and packet exist only for Motion-JPEG;
// scalerFormat is the source format the scaler was built for, -1 before any.
struct V4l2Camera::Buffers {
    struct Mapped {
        void* start = MAP_FAILED;
        size_t length = 0;
    };
    std::vector<Mapped> mapped;
    uint32_t pixelFormat = 0;
    uint32_t bytesPerLine = 0;
    ff::CodecContextPtr mjpeg;
    ff::FramePtr decoded;
    ff::PacketPtr packet;
    ff::SwsPtr scaler;
    int scalerFormat = -1;

    ~Buffers()
    {
        for (auto& m : mapped)
            if (m.start != MAP_FAILED) ::munmap(m.start, m.length);
    }
};

V4l2Camera::V4l2Camera(CaptureDevice device) : device_(std::move(device)) {}

V4l2Camera::~V4l2Camera()
{
    // Stopping first ends the thread before closeDevice unmaps the buffers and closes the
    // descriptor it reads.
    stop();
    closeDevice();
}

void V4l2Camera::closeDevice()
{
    buffers_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Status V4l2Camera::open()
{
    if (fd_ >= 0) return {};
    const std::string& node = device_.location;
    // Non-blocking, so VIDIOC_DQBUF returns EAGAIN instead of waiting; run polls first.
    fd_ = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return fail(deviceError(errno, "Cannot open " + node));
    // Each failure after the descriptor opened goes through this, closing it and freeing any
    // buffers so a later open() starts over.
    auto failOpen = [&](Error e) -> Status {
        closeDevice();
        return fail(std::move(e));
    };
    v4l2_capability cap{};
    if (xioctl(fd_, VIDIOC_QUERYCAP, &cap) != 0) return failOpen(deviceError(errno, "Cannot query " + node));
    if (!(captureCaps(cap) & V4L2_CAP_VIDEO_CAPTURE) || !(captureCaps(cap) & V4L2_CAP_STREAMING))
        return failOpen(unusable(node + " does not stream video"));
    const auto chosen = chooseCameraFormat(offeredFormats(fd_));
    if (!chosen) return failOpen(unusable(node + " offers no YUYV or MJPEG format we can record"));

    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<uint32_t>(chosen->width);
    fmt.fmt.pix.height = static_cast<uint32_t>(chosen->height);
    fmt.fmt.pix.pixelformat = chosen->pixelFormat;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    // The driver may adjust the request, so width, height and format are read back from fmt, and a
    // format other than YUYV or MJPEG is refused.
    if (xioctl(fd_, VIDIOC_S_FMT, &fmt) != 0) return failOpen(deviceError(errno, "Cannot set the format of " + node));
    if (fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_YUYV && fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_MJPEG)
        return failOpen(unusable(node + " changed the format to one we cannot record"));
    format_ = *chosen;
    format_.pixelFormat = fmt.fmt.pix.pixelformat;
    format_.width = static_cast<int>(fmt.fmt.pix.width);
    format_.height = static_cast<int>(fmt.fmt.pix.height);
    if (format_.fps > 0) {
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Asks for the chosen rate as an interval in thousandths: 30 fps becomes 1000/30000, 29.97
        // becomes 1000/29970. The driver's answer replaces fps; if the call fails the enumerated
        // rate stays.
        parm.parm.capture.timeperframe = v4l2_fract{1000, static_cast<uint32_t>(format_.fps * 1000 + 0.5)};
        if (xioctl(fd_, VIDIOC_S_PARM, &parm) == 0 && parm.parm.capture.timeperframe.numerator > 0)
            format_.fps = static_cast<double>(parm.parm.capture.timeperframe.denominator) /
                          parm.parm.capture.timeperframe.numerator;
    }

    auto buffers = std::make_unique<Buffers>();
    buffers->pixelFormat = format_.pixelFormat;
    buffers->bytesPerLine = fmt.fmt.pix.bytesperline;
    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // The granted count replaces the request; zero counts as failure, reported with EBUSY when
    // errno is 0.
    if (xioctl(fd_, VIDIOC_REQBUFS, &req) != 0 || req.count == 0)
        return failOpen(deviceError(errno ? errno : EBUSY, "Cannot get buffers of " + node));
    for (uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (xioctl(fd_, VIDIOC_QUERYBUF, &buf) != 0) return failOpen(deviceError(errno, "Cannot query a buffer of " + node));
        Buffers::Mapped m;
        m.length = buf.length;
        m.start = ::mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
        if (m.start == MAP_FAILED) return failOpen(deviceError(errno, "Cannot map a buffer of " + node));
        buffers->mapped.push_back(m);
    }
    if (format_.pixelFormat == V4L2_PIX_FMT_MJPEG) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        if (!codec) return failOpen(unusable("No Motion-JPEG decoder"));
        buffers->mjpeg.reset(avcodec_alloc_context3(codec));
        if (!buffers->mjpeg || avcodec_open2(buffers->mjpeg.get(), codec, nullptr) < 0)
            return failOpen(unusable("Cannot open the Motion-JPEG decoder"));
        buffers->decoded.reset(av_frame_alloc());
        buffers->packet.reset(av_packet_alloc());
    }
    buffers_ = std::move(buffers);
    return {};
}

// run reads output_ on the capture thread without a lock, so it is set before start().
bool V4l2Camera::setOutput(Output output)
{
    output_ = std::move(output);
    return true;
}

Status V4l2Camera::start()
{
    if (fd_ < 0 || !buffers_) return fail(unusable("The camera is not open"));
    if (thread_.joinable()) return {};
    for (uint32_t i = 0; i < buffers_->mapped.size(); ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (xioctl(fd_, VIDIOC_QBUF, &buf) != 0) return fail(deviceError(errno, "Cannot queue a buffer of " + device_.location));
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) != 0) return fail(deviceError(errno, "Cannot start " + device_.location));
    // Cleared before the thread starts, so an earlier stop() does not end it at once.
    quit_ = false;
    thread_ = std::thread([this] { run(); });
    return {};
}

void V4l2Camera::stop()
{
    // run checks quit_ at the top of each pass, and a pass waits at most 100 ms in poll.
    quit_ = true;
    if (thread_.joinable()) {
        thread_.join();
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Streaming goes off only after the join, when run no longer dequeues; this also takes
        // back every buffer, so a later start() can queue them again.
        xioctl(fd_, VIDIOC_STREAMOFF, &type);
    }
}

void V4l2Camera::run()
{
    pthread_setname_np(pthread_self(), "capture.cam");
    Buffers& b = *buffers_;
    while (!quit_.load()) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        // An interrupted poll retries; any other poll error, an error event or a failed dequeue
        // other than EAGAIN ends the thread, and no frames come until stop() and start().
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            std::fprintf(stderr, "zorvella: the camera %s stopped delivering\n", device_.location.c_str());
            break;
        }
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        if (xioctl(fd_, VIDIOC_DQBUF, &buf) != 0) {
            if (errno == EAGAIN) continue;
            break;
        }
        // The driver's timestamp, in seconds, is used when flagged monotonic and nonzero;
        // otherwise the capture clock at dequeue.
        const bool monotonic = (buf.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC &&
                               (buf.timestamp.tv_sec != 0 || buf.timestamp.tv_usec != 0);
        const double t = monotonic ? static_cast<double>(buf.timestamp.tv_sec) + buf.timestamp.tv_usec * 1e-6
                                   : captureClockSeconds();
        const auto* data = static_cast<const uint8_t*>(b.mapped[buf.index].start);
        // A buffer flagged as failed or empty yields no frame but is still requeued.
        const bool whole = !(buf.flags & V4L2_BUF_FLAG_ERROR) && buf.bytesused > 0;

        std::optional<CameraFrame> frame;
        if (whole) {
            const uint8_t* planes[4] = {data, nullptr, nullptr, nullptr};
            // YUYV packs two bytes per pixel, so without a driver row length 640 pixels give 1280
            // bytes.
            int strides[4] = {static_cast<int>(b.bytesPerLine ? b.bytesPerLine : static_cast<uint32_t>(format_.width * 2)), 0, 0, 0};
            int srcFormat = AV_PIX_FMT_YUYV422;
            int srcW = format_.width, srcH = format_.height;
            if (b.pixelFormat == V4L2_PIX_FMT_MJPEG) {
                // The packet points into the mapped buffer without a copy; clearing it afterwards
                // leaves it holding no pointer into a buffer about to be requeued.
                b.packet->data = const_cast<uint8_t*>(data);
                b.packet->size = static_cast<int>(buf.bytesused);
                // One packet is sent and one frame received per buffer; if either fails, srcFormat
                // -1 means no frame.
                const bool decoded = avcodec_send_packet(b.mjpeg.get(), b.packet.get()) >= 0 &&
                                     avcodec_receive_frame(b.mjpeg.get(), b.decoded.get()) >= 0;
                b.packet->data = nullptr;
                b.packet->size = 0;
                if (decoded) {
                    for (int i = 0; i < 4; ++i) {
                        planes[i] = b.decoded->data[i];
                        strides[i] = b.decoded->linesize[i];
                    }
                    srcFormat = b.decoded->format;
                    srcW = b.decoded->width;
                    srcH = b.decoded->height;
                } else {
                    srcFormat = -1;
                }
            }
            if (srcFormat >= 0) {
                // Rebuilt when the decoded format differs from the one it was made for; it
                // converts from the source size to format_'s size in BGRA.
                if (!b.scaler || b.scalerFormat != srcFormat) {
                    b.scaler.reset(sws_getContext(srcW, srcH, static_cast<AVPixelFormat>(srcFormat), format_.width,
                                                  format_.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
                    b.scalerFormat = srcFormat;
                }
                if (b.scaler) {
                    CameraFrame f{CaptureFrame{RgbaBuffer(format_.width, format_.height)}, t};
                    uint8_t* dst[4] = {f.image.pixels.data(), nullptr, nullptr, nullptr};
                    int dstStride[4] = {static_cast<int>(f.image.pixels.stride()), 0, 0, 0};
                    sws_scale(b.scaler.get(), planes, strides, 0, srcH, dst, dstStride);
                    frame = std::move(f);
                }
            }
        }
        // Requeued once its pixels are copied and before the output runs, so a slow output does
        // not hold the buffer.
        xioctl(fd_, VIDIOC_QBUF, &buf);
        if (frame && output_) output_(std::move(*frame));
    }
}

}  // namespace zv
