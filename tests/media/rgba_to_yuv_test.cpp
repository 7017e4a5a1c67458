#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "media/rgba_to_yuv.h"
#include "media/video_encoder.h"

namespace zv {
namespace {

// Sharp-edged test picture: text-like strokes, coloured bands, a gradient, and random
// pixels in one corner; alpha varies and must not matter.
RgbaBuffer testPicture(int width, int height)
{
    RgbaBuffer image(width, height);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = image.row(y);
        for (int x = 0; x < width; ++x, p += 4) {
            const bool stroke = (y % 12) >= 3 && (y % 12) < 9 && ((x * 7 + y / 12 * 13) % 11) < 5;
            const int grey = stroke ? 30 : 250;
            p[0] = static_cast<uint8_t>(x > width / 3 && x < width / 2 ? 200 : grey);
            p[1] = static_cast<uint8_t>(y > height / 4 && y < height / 2 ? 20 : grey);
            p[2] = static_cast<uint8_t>((x + 3 * y) % 256);
            p[3] = static_cast<uint8_t>(x % 3 == 0 ? 255 : 128);
            if (x < width / 4 && y > height * 3 / 4)
                for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(random());
        }
    }
    return image;
}

struct Planes {
    int width, height;
    std::vector<uint8_t> y, u, v;
    Planes(int w, int h)
        : width(w), height(h), y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(size_t(w / 2) * (h / 2))
    {
    }
    uint8_t* data[3] = {};
    int linesize[3] = {};
    void bind()
    {
        data[0] = y.data();
        data[1] = u.data();
        data[2] = v.data();
        linesize[0] = width;
        linesize[1] = linesize[2] = width / 2;
    }
};

// FFmpeg's scaler with the settings the encoder used before the direct conversion.
Planes scalerReference(const RgbaBuffer& image)
{
    Planes out(image.width(), image.height());
    out.bind();
    ff::SwsPtr sws(sws_getContext(image.width(), image.height(), AV_PIX_FMT_RGBA, image.width(), image.height(),
                                  AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    const uint8_t* src[1] = {image.data()};
    const int stride[1] = {static_cast<int>(image.stride())};
    sws_scale(sws.get(), src, stride, 0, image.height(), out.data, out.linesize);
    return out;
}

int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

TEST(RgbaToYuv, MatchesTheScalerWithinOneCodeValue)
{
    // Sizes with and without a remainder after the 16-pixel vector steps, and small heights
    // where the chroma taps reach past both edges. (Below ten rows the scaler shortens its
    // filter, so smaller pictures are not compared.)
    for (auto [w, h] : {std::pair{64, 48}, {70, 38}, {34, 10}, {1920, 1080}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        const RgbaBuffer image = testPicture(w, h);
        const Planes reference = scalerReference(image);
        Planes fast(w, h);
        fast.bind();
        convertRgbaToYuv420(image.data(), image.stride(), w, h, fast.data, fast.linesize);
        Planes portable(w, h);
        portable.bind();
        convertRgbaToYuv420Portable(image.data(), image.stride(), w, h, portable.data, portable.linesize);

        EXPECT_LE(maxDifference(fast.y, reference.y), 1);
        EXPECT_LE(maxDifference(fast.u, reference.u), 1);
        EXPECT_LE(maxDifference(fast.v, reference.v), 1);
        // The vector code and the portable code agree exactly.
        EXPECT_EQ(fast.y, portable.y);
        EXPECT_EQ(fast.u, portable.u);
        EXPECT_EQ(fast.v, portable.v);
    }
}

TEST(RgbaToYuv, LimitedRangeExtremes)
{
    struct Case {
        uint8_t r, g, b;
        int y, u, v;
    };
    for (const Case& c : {Case{0, 0, 0, 16, 128, 128}, Case{255, 255, 255, 235, 128, 128},
                          Case{255, 0, 0, 63, 102, 240}, Case{0, 0, 255, 32, 240, 118}}) {
        RgbaBuffer image(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                uint8_t* p = image.row(y) + 4 * x;
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
            }
        Planes out(8, 8);
        out.bind();
        convertRgbaToYuv420(image.data(), image.stride(), 8, 8, out.data, out.linesize);
        EXPECT_EQ(out.y[27], c.y);
        EXPECT_EQ(out.u[5], c.u);
        EXPECT_EQ(out.v[5], c.v);
    }
}

// `image` with red and blue swapped, rows packed tight (as an X server writes a grab into
// shared memory) instead of the buffer's own padded rows.
RgbaBuffer tightBgraTwin(const RgbaBuffer& image)
{
    const size_t stride = static_cast<size_t>(image.width()) * 4;
    std::shared_ptr<uint8_t[]> memory(new uint8_t[stride * static_cast<size_t>(image.height())]);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const uint8_t* s = image.row(y) + 4 * x;
            uint8_t* d = memory.get() + stride * static_cast<size_t>(y) + 4 * static_cast<size_t>(x);
            d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
        }
    return RgbaBuffer::wrap(memory, image.width(), image.height(), stride);
}

// A screen grab arrives as B, G, R, X: it must give the very planes its R, G, B twin gives,
// directly and through the converter (at the encoder's size and scaled), whatever order the
// converter saw before.
TEST(RgbaToYuv, BgraPicturesConvertExactlyLikeTheirRgbaTwins)
{
    for (auto [w, h] : {std::pair{64, 48}, {70, 38}, {34, 10}, {1920, 1080}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        const RgbaBuffer rgba = testPicture(w, h);
        const RgbaBuffer bgra = tightBgraTwin(rgba);
        Planes a(w, h), b(w, h);
        a.bind();
        b.bind();
        convertRgbaToYuv420(rgba.data(), rgba.stride(), w, h, a.data, a.linesize);
        convertBgraToYuv420(bgra.data(), bgra.stride(), w, h, b.data, b.linesize);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.u, b.u);
        EXPECT_EQ(a.v, b.v);
    }
    const RgbaBuffer rgba = testPicture(70, 38);
    const RgbaBuffer bgra = tightBgraTwin(rgba);
    for (auto [w, h] : {std::pair{70, 38}, {36, 20}}) {
        SCOPED_TRACE(::testing::Message() << "converter " << w << "x" << h);
        VideoFrameConverter converter(w, h);
        for (int round = 0; round < 2; ++round) {
            auto fromRgba = converter.convert(rgba);
            auto fromBgra = converter.convert(bgra, PixelOrder::bgra);
            ASSERT_TRUE(fromRgba && fromBgra);
            for (int plane = 0; plane < 3; ++plane) {
                const int rows = plane == 0 ? h : h / 2, bytes = plane == 0 ? w : w / 2;
                int worst = 0;
                for (int y = 0; y < rows; ++y)
                    for (int x = 0; x < bytes; ++x)
                        worst = std::max(worst, std::abs(int((*fromRgba)->data[plane][y * (*fromRgba)->linesize[plane] + x]) -
                                                         int((*fromBgra)->data[plane][y * (*fromBgra)->linesize[plane] + x])));
                EXPECT_EQ(worst, 0) << "plane " << plane;
            }
        }
    }
}

TEST(VideoFrameConverter, FramesReuseBuffersAndOutliveTheConverter)
{
    const RgbaBuffer image = testPicture(64, 48);
    auto converter = std::make_unique<VideoFrameConverter>(64, 48);
    const uint8_t* firstPixels = nullptr;
    {
        auto first = converter->convert(image);
        ASSERT_TRUE(first);
        firstPixels = (*first)->data[0];
    }
    auto second = converter->convert(image);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)->data[0], firstPixels);  // the released buffer came back
    auto third = converter->convert(testPicture(64, 48));
    ASSERT_TRUE(third);
    EXPECT_NE((*third)->data[0], (*second)->data[0]);  // one still held is never handed out

    const Planes reference = scalerReference(image);
    converter.reset();
    // The frame stays valid after its converter has gone.
    EXPECT_LE(std::abs(int((*second)->data[0][5 * (*second)->linesize[0] + 7]) - int(reference.y[5 * 64 + 7])), 1);
    EXPECT_EQ((*second)->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ((*second)->colorspace, AVCOL_SPC_BT709);
}

}  // namespace
}  // namespace zv
