// capture_painter: moving content for the capture benchmark. Covers the X screen of $DISPLAY
// with a window that redraws every 1/60 s: colour bars sliding sideways and a block of fresh
// noise, so that every grabbed picture differs and the encoder has real work. Runs until killed.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

int main()
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        std::fprintf(stderr, "capture_painter: cannot open the display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint16_t w = screen->width_in_pixels, h = screen->height_in_pixels;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    xcb_flush(c);

    constexpr int kBars = 16;
    constexpr uint16_t kNoiseW = 480, kNoiseH = 270;
    std::vector<uint32_t> noise(static_cast<size_t>(kNoiseW) * kNoiseH);
    std::mt19937 random(7);
    auto next = std::chrono::steady_clock::now();
    for (uint32_t frame = 0;; ++frame) {
        const int barWidth = w / kBars;
        for (int b = 0; b < kBars; ++b) {
            const uint32_t colour = ((b * 37 + frame) % 256) << 16 | ((b * 91 + 2 * frame) % 256) << 8 | ((b * 13) % 256);
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
            const xcb_rectangle_t r{static_cast<int16_t>((b * barWidth + static_cast<int>(frame) * 8) % w), 0,
                                    static_cast<uint16_t>(barWidth), h};
            xcb_poly_fill_rectangle(c, window, gc, 1, &r);
        }
        for (auto& p : noise) p = random();
        const int16_t nx = static_cast<int16_t>((frame * 5) % (w - kNoiseW));
        const int16_t ny = static_cast<int16_t>((frame * 3) % (h - kNoiseH));
        // One request holds at most the server's maximum length: send the block in strips.
        const uint16_t strip = 60;
        for (uint16_t y = 0; y < kNoiseH; y += strip)
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, kNoiseW, strip, nx, static_cast<int16_t>(ny + y), 0,
                          screen->root_depth, kNoiseW * strip * 4,
                          reinterpret_cast<const uint8_t*>(noise.data() + static_cast<size_t>(y) * kNoiseW));

        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (xcb_connection_has_error(c)) return 0;
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
}
