#include "platform/x11_screen_grabber.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>
#include <pthread.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include "platform/capture_clock.h"
#include "platform/xcb_support.h"

namespace zv {

namespace {

// A shared-memory segment mapped here and attached by the X server, which writes grabs into it.
struct SharedSegment {
    std::shared_ptr<uint8_t[]> memory;  // unmapped when the last picture made of it lets go
    xcb_shm_seg_t segment = 0;
};

// Makes a segment of `bytes` and has the server attach it; none when either side refuses. The
// segment is removed at once: it lives until both sides detach, and never outlives a crash.
std::optional<SharedSegment> attachSegment(xcb_connection_t* c, size_t bytes)
{
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return std::nullopt;
    void* at = shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return std::nullopt;
    }
    SharedSegment s;
    s.memory = std::shared_ptr<uint8_t[]>(static_cast<uint8_t*>(at), [](uint8_t* p) { shmdt(p); });
    s.segment = xcb_generate_id(c);
    XcbReply<xcb_generic_error_t> err(
        xcb_request_check(c, xcb_shm_attach_checked(c, s.segment, static_cast<uint32_t>(id), 0)));
    shmctl(id, IPC_RMID, nullptr);
    if (err) return std::nullopt;
    return s;
}

// At most this many pictures are out at once (the writer's queue and the one being encoded);
// beyond it a grab is copied into memory of its own.
constexpr size_t kMaxPictures = 12;
// Direct segments are made before the first grab, as many as fit in this many bytes (at least
// three, at most ten: the writer's queue of eight fills while its encoder warms up, and one
// picture is being grabbed and one encoded). Making one mid-take, with the memory behind it,
// costs several ticks on a busy machine.
constexpr size_t kReadyBytes = size_t{96} << 20;
constexpr size_t kMinReadyPictures = 3;
constexpr size_t kMaxReadyPictures = 10;

}  // namespace

struct X11ScreenGrabber::State {
    XcbDisplay display;
    // The part of the wanted rectangle that lies on the root window, and where it goes.
    int srcX = 0, srcY = 0, grabW = 0, grabH = 0, dstX = 0, dstY = 0;
    bool useShm = false;
    bool cursorAvailable = false;
    // Shared segments the server grabs straight into, handed on as pictures without a copy:
    // used when the whole area lies on the screen. A segment is grabbed into again only once
    // every holder of its picture has let go (the picture is the only owner of its memory).
    std::vector<std::pair<xcb_shm_seg_t, RgbaBuffer>> direct;
    bool directFailed = false;
    // Otherwise one segment receives the grab and its rows are copied into a picture of the pool.
    std::optional<SharedSegment> scratch;
    std::vector<RgbaBuffer> pool;

    // A free direct picture (made when none is free and there is room); none when the grab has
    // to be copied.
    std::optional<std::pair<xcb_shm_seg_t, RgbaBuffer>> nextDirect(int width, int height)
    {
        if (!useShm || directFailed || grabW != width || grabH != height) return std::nullopt;
        for (auto& slot : direct)
            if (slot.second.unique()) {
                std::atomic_thread_fence(std::memory_order_acquire);  // the consumer's last read is done
                return slot;
            }
        if (direct.size() >= kMaxPictures || !addDirect(width, height)) return std::nullopt;
        return direct.back();
    }

    // One more direct segment; false (and no more tries) when the system refuses one.
    bool addDirect(int width, int height)
    {
        const size_t stride = static_cast<size_t>(width) * 4;
        auto segment = attachSegment(display.connection.get(), stride * static_cast<size_t>(height));
        if (!segment) {
            directFailed = true;
            return false;
        }
        // The pages are made now, in one call where the system can, so that neither side
        // faults them in one by one during a grab.
        const size_t bytes = stride * static_cast<size_t>(height);
        if (madvise(segment->memory.get(), bytes, MADV_POPULATE_WRITE) != 0) std::memset(segment->memory.get(), 0, bytes);
        direct.emplace_back(segment->segment, RgbaBuffer::wrap(std::move(segment->memory), width, height, stride));
        return true;
    }

    RgbaBuffer nextPicture(int width, int height)
    {
        for (RgbaBuffer& b : pool)
            if (b.unique()) {
                std::atomic_thread_fence(std::memory_order_acquire);  // the consumer's last read is done
                return b;
            }
        RgbaBuffer fresh(width, height);
        if (pool.size() < kMaxPictures) pool.push_back(fresh);
        return fresh;
    }

    ~State()
    {
        xcb_connection_t* c = display.connection.get();
        if (!c) return;
        for (auto& d : direct) xcb_shm_detach(c, d.first);
        if (scratch) xcb_shm_detach(c, scratch->segment);
        xcb_flush(c);
    }
};

X11ScreenGrabber::X11ScreenGrabber(std::string display, CaptureStreamConfiguration config,
                                   CaptureStream::ScreenOutput output)
    : display_(std::move(display)), config_(config), output_(std::move(output))
{
}

X11ScreenGrabber::~X11ScreenGrabber() { stop(); }

namespace {

// How far the grabs may fall behind their ticks and still make every tick up. A busy machine
// stalls the grabs (or the writer's full queue holds them back) for tenths of a second now and
// then, and for about a second while the encoder's threads warm up at the start of a take;
// the grabs that make up for it are paced by the writer taking their pictures.
constexpr double kCatchUpSeconds = 2.0;

// Copies the grabbed rows (B, G, R, X) into the picture at (dstX, dstY) as they are.
void placeRows(RgbaBuffer& image, const uint8_t* src, size_t srcStride, int w, int h, int dstX, int dstY)
{
    for (int y = 0; y < h; ++y)
        std::memcpy(image.row(dstY + y) + static_cast<size_t>(dstX) * 4, src + srcStride * static_cast<size_t>(y),
                    static_cast<size_t>(w) * 4);
}

// Draws the pointer (premultiplied ARGB words) over the picture (B, G, R, X bytes) whose
// top-left is (originX, originY) on the root window.
void drawCursor(xcb_connection_t* c, RgbaBuffer& image, int originX, int originY)
{
    XcbReply<xcb_xfixes_get_cursor_image_reply_t> cursor(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!cursor) return;
    const uint32_t* argb = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
    const int left = cursor->x - cursor->xhot - originX;
    const int top = cursor->y - cursor->yhot - originY;
    for (int cy = 0; cy < cursor->height; ++cy) {
        const int y = top + cy;
        if (y < 0 || y >= image.height()) continue;
        for (int cx = 0; cx < cursor->width; ++cx) {
            const int x = left + cx;
            if (x < 0 || x >= image.width()) continue;
            const uint32_t p = argb[cy * cursor->width + cx];
            const uint32_t a = p >> 24;
            if (a == 0) continue;
            uint8_t* d = image.row(y) + 4 * x;  // B, G, R: the cursor word's bytes in memory order
            const uint32_t inv = 255 - a;
            for (int i = 0; i < 3; ++i)
                d[i] = static_cast<uint8_t>(std::min<uint32_t>(255, ((p >> (8 * i)) & 0xff) + (d[i] * inv + 127) / 255));
        }
    }
}

}  // namespace

Status X11ScreenGrabber::prepare()
{
    if (thread_.joinable() || state_) return fail(kX11Domain, 4, "The screen capture is already running");
    auto display = openXcbDisplay(display_);
    if (!display) return fail(display.error());
    auto state = std::make_unique<State>();
    state->display = std::move(*display);
    xcb_connection_t* c = state->display.connection.get();
    const int rootW = state->display.screen->width_in_pixels;
    const int rootH = state->display.screen->height_in_pixels;
    const int width = config_.width;
    const int height = config_.height;
    if (width <= 0 || height <= 0) return fail(kX11Domain, 4, "Nothing to record: the area is empty");
    if (xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
        (state->display.screen->root_depth != 24 && state->display.screen->root_depth != 32))
        return fail(kX11Domain, 4, "Only 24-bit and 32-bit X screens can be recorded");

    // Pixels are points on X11, so the area's origin is its first pixel.
    const int x0 = static_cast<int>(std::lround(config_.sourceRect.x));
    const int y0 = static_cast<int>(std::lround(config_.sourceRect.y));
    const int x1 = std::min(rootW, x0 + width), y1 = std::min(rootH, y0 + height);
    state->srcX = std::max(0, x0);
    state->srcY = std::max(0, y0);
    state->grabW = std::max(0, x1 - state->srcX);
    state->grabH = std::max(0, y1 - state->srcY);
    state->dstX = state->srcX - x0;
    state->dstY = state->srcY - y0;

    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (shm && shm->present && state->grabW > 0 && state->grabH > 0) {
        state->scratch =
            attachSegment(c, static_cast<size_t>(state->grabW) * static_cast<size_t>(state->grabH) * 4);
        state->useShm = state->scratch.has_value();
        if (state->useShm && state->grabW == width && state->grabH == height) {
            const size_t pictureBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
            const size_t ready = std::clamp(kReadyBytes / pictureBytes, kMinReadyPictures, kMaxReadyPictures);
            while (state->direct.size() < ready && state->addDirect(width, height)) {
            }
            // The server maps a segment's pages at its first grab into it, slowly on some
            // machines: done now rather than at the take's first pictures.
            std::vector<xcb_shm_get_image_cookie_t> cookies;
            for (const auto& slot : state->direct)
                cookies.push_back(xcb_shm_get_image(c, state->display.screen->root, static_cast<int16_t>(state->srcX),
                                                    static_cast<int16_t>(state->srcY), static_cast<uint16_t>(width),
                                                    static_cast<uint16_t>(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                                    slot.first, 0));
            for (auto cookie : cookies) XcbReply<xcb_shm_get_image_reply_t>(xcb_shm_get_image_reply(c, cookie, nullptr));
        }
    }
    if (config_.showsCursor) {
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (xfixes && xfixes->present) {
            XcbReply<xcb_xfixes_query_version_reply_t> v(
                xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
            state->cursorAvailable = v != nullptr;
        }
    }
    state_ = std::move(state);
    return {};
}

Status X11ScreenGrabber::start()
{
    if (thread_.joinable()) return fail(kX11Domain, 4, "The screen capture is already running");
    if (!state_)
        if (Status s = prepare(); !s) return s;
    quit_ = false;
    thread_ = std::thread([this] { run(); });
    return {};
}

void X11ScreenGrabber::stop()
{
    quit_ = true;
    if (thread_.joinable()) thread_.join();
    state_.reset();
}

void X11ScreenGrabber::run()
{
    pthread_setname_np(pthread_self(), "capture.video");
    State& s = *state_;
    xcb_connection_t* c = s.display.connection.get();
    const xcb_window_t root = s.display.screen->root;
    const double interval = 1.0 / std::max(1, config_.fps);
    const double start = captureClockSeconds();
    int64_t tick = 0;
    while (!quit_.load()) {
        const double due = start + static_cast<double>(tick) * interval;
        timespec ts{static_cast<time_t>(due), static_cast<long>((due - std::floor(due)) * 1e9)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
        if (quit_.load()) break;
        const double grabbed = captureClockSeconds();
        auto direct = s.nextDirect(config_.width, config_.height);
        RgbaBuffer image = direct ? direct->second : s.nextPicture(config_.width, config_.height);
        const bool covers = s.grabW == config_.width && s.grabH == config_.height;
        bool ok = !image.empty();
        if (ok && !covers) std::memset(image.data(), 0, image.stride() * static_cast<size_t>(image.height()));
        if (direct) {
            // Straight into the picture's own memory.
            XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
                c,
                xcb_shm_get_image(c, root, static_cast<int16_t>(s.srcX), static_cast<int16_t>(s.srcY),
                                  static_cast<uint16_t>(s.grabW), static_cast<uint16_t>(s.grabH), ~0u,
                                  XCB_IMAGE_FORMAT_Z_PIXMAP, direct->first, 0),
                nullptr));
            ok = reply != nullptr;
        } else if (ok && s.grabW > 0 && s.grabH > 0) {
            if (s.useShm) {
                XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
                    c,
                    xcb_shm_get_image(c, root, static_cast<int16_t>(s.srcX), static_cast<int16_t>(s.srcY),
                                      static_cast<uint16_t>(s.grabW), static_cast<uint16_t>(s.grabH), ~0u,
                                      XCB_IMAGE_FORMAT_Z_PIXMAP, s.scratch->segment, 0),
                    nullptr));
                ok = reply != nullptr;
                if (ok) placeRows(image, s.scratch->memory.get(), static_cast<size_t>(s.grabW) * 4, s.grabW, s.grabH, s.dstX, s.dstY);
            } else {
                XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
                    c,
                    xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(s.srcX),
                                  static_cast<int16_t>(s.srcY), static_cast<uint16_t>(s.grabW),
                                  static_cast<uint16_t>(s.grabH), ~0u),
                    nullptr));
                ok = reply != nullptr && xcb_get_image_data_length(reply.get()) >= s.grabW * s.grabH * 4;
                if (ok) placeRows(image, xcb_get_image_data(reply.get()), static_cast<size_t>(s.grabW) * 4, s.grabW, s.grabH, s.dstX, s.dstY);
            }
        }
        if (xcb_connection_has_error(c)) break;  // the X server went away: no more pictures
        if (ok) {
            if (s.cursorAvailable)
                drawCursor(c, image, static_cast<int>(std::lround(config_.sourceRect.x)),
                           static_cast<int>(std::lround(config_.sourceRect.y)));
            ScreenSample sample;
            sample.image = CaptureFrame{std::move(image), PixelOrder::bgra};
            sample.presentationSeconds = grabbed;
            if (output_) output_(std::move(sample));
        }
        // A tick that a slow grab (or a busy machine) let pass is grabbed at once, late, so the
        // take keeps its frame rate; its picture carries the time it was really grabbed. Only
        // after a stall longer than kCatchUpSeconds are the ticks it swallowed given up: a
        // longer burst of pictures of one moment would add nothing.
        ++tick;
        const double now = captureClockSeconds();
        const auto current = static_cast<int64_t>(std::floor((now - start) / interval));
        if (static_cast<double>(current - tick) * interval > kCatchUpSeconds) tick = current + 1;
    }
}

}  // namespace zv
