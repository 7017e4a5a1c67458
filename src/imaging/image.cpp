/*
 * Implements the pixel geometry types and Image, a premultiplied four-byte-per-pixel buffer placed
 * on the canvas at (x_, y_). The canvas y axis points up, so buffer row 0 holds the image's
 * highest canvas row. Color::premultiplied8 clamps colours and premultiplies them into bytes.
 * qimage() and mat() wrap the same buffer without copying, so writes through either view change
 * the image. prepare keeps the existing buffer only when unique() reports true and the size
 * matches.
 */
#include "imaging/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zv {

namespace {

uint8_t unit8(double v)
{
    // NaN and values ≤ 0 give 0, values ≥ 1 give 255; otherwise the value is rounded, e.g. 0.5 →
    // 127.5 → 128.
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint8_t>(std::lround(v * 255.0));
}

}  // namespace

PixelRect PixelRect::intersected(const PixelRect& other) const
{
    const int x0 = std::max(x, other.x);
    const int y0 = std::max(y, other.y);
    const int x1 = std::min(maxX(), other.maxX());
    const int y1 = std::min(maxY(), other.maxY());
    // Touching or disjoint rectangles give an empty rect, e.g. {0,0,10,10} ∩ {5,5,10,10} =
    // {5,5,5,5}.
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect RectF::enclosingPixels() const
{
    if (!(width > 0) || !(height > 0) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) ||
        !std::isfinite(height))
        return {};
    // Tiny epsilon so that rectangles computed with rounding noise do not gain a sliver pixel.
    constexpr double eps = 1e-6;
    // For example, x = 1.9999999 floors to 2 rather than 1, and maxX = 5.0000001 ceils to 5 rather
    // than 6.
    const double x0 = std::floor(x + eps);
    const double y0 = std::floor(y + eps);
    const double x1 = std::ceil(maxX() - eps);
    const double y1 = std::ceil(maxY() - eps);
    constexpr double limit = 1 << 28;
    // Coordinates beyond ±2^28 give an empty rect, which keeps the int conversions and the width
    // subtraction in range.
    if (std::abs(x0) > limit || std::abs(y0) > limit || std::abs(x1) > limit || std::abs(y1) > limit) return {};
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

std::array<uint8_t, 4> Color::premultiplied8() const
{
    // Straight colour is scaled by the clamped alpha, e.g. r = 1 and a = 0.5 give 128 for both.
    const double alpha = std::clamp(std::isfinite(a) ? a : 0.0, 0.0, 1.0);
    auto channel = [&](double c) { return unit8(std::clamp(std::isfinite(c) ? c : 0.0, 0.0, 1.0) * alpha); };
    return {channel(r), channel(g), channel(b), unit8(alpha)};
}

QColor Color::toQColor() const
{
    auto c = [](double v) { return std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(c(r)), static_cast<float>(c(g)), static_cast<float>(c(b)),
                            static_cast<float>(c(a)));
}

Image::Image(const PixelRect& extent)
{
    // An empty extent leaves a null image with no buffer.
    if (extent.isEmpty()) return;
    buffer_ = RgbaBuffer(extent.width, extent.height);
    x_ = extent.x;
    y_ = extent.y;
}

Image::Image(RgbaBuffer buffer, int x, int y) : buffer_(std::move(buffer)), x_(x), y_(y) {}

Image Image::movedBy(int dx, int dy) const
{
    Image moved = *this;
    moved.x_ += dx;
    moved.y_ += dy;
    return moved;
}

void Image::prepare(const PixelRect& extent, bool clear)
{
    if (extent.isEmpty()) {
        *this = Image();
        return;
    }
    // A new buffer is required when there is none, when unique() is false (writing would touch
    // other holders) or when the size differs.
    if (buffer_.empty() || !buffer_.unique() || buffer_.width() != extent.width || buffer_.height() != extent.height) {
        buffer_ = RgbaBuffer(extent.width, extent.height);  // zeroed already
    } else if (clear) {
        // The memset covers stride × height, row padding included.
        std::memset(buffer_.data(), 0, buffer_.stride() * static_cast<size_t>(buffer_.height()));
    }
    x_ = extent.x;
    y_ = extent.y;
}

Image Image::clone() const
{
    return Image(buffer_.clone(), x_, y_);
}

void Image::fill(const Color& color)
{
    if (isNull()) return;
    const auto c = color.premultiplied8();
    mat().setTo(cv::Scalar(c[0], c[1], c[2], c[3]));
}

QImage Image::qimage()
{
    if (isNull()) return {};
    // The QImage borrows the buffer without owning it, so it is valid only while this buffer
    // lives.
    return QImage(buffer_.data(), width(), height(), static_cast<qsizetype>(buffer_.stride()),
                  QImage::Format_RGBA8888_Premultiplied);
}

QImage Image::qimage() const
{
    if (isNull()) return {};
    return QImage(buffer_.data(), width(), height(), static_cast<qsizetype>(buffer_.stride()),
                  QImage::Format_RGBA8888_Premultiplied);
}

cv::Mat Image::mat()
{
    if (isNull()) return {};
    return cv::Mat(height(), width(), CV_8UC4, buffer_.data(), buffer_.stride());
}

cv::Mat Image::mat() const
{
    if (isNull()) return {};
    // The const_cast is needed because cv::Mat takes a mutable pointer; the header shares this
    // buffer.
    return cv::Mat(height(), width(), CV_8UC4, const_cast<uint8_t*>(buffer_.data()), buffer_.stride());
}

std::array<uint8_t, 4> Image::pixelAt(int x, int y) const
{
    // Outside the extent, or on a null image, the result is transparent black.
    if (isNull() || x < x_ || y < y_ || x >= x_ + width() || y >= y_ + height()) return {0, 0, 0, 0};
    const uint8_t* p = buffer_.row(bufferRow(y)) + 4 * static_cast<size_t>(x - x_);
    return {p[0], p[1], p[2], p[3]};
}

QPointF Image::toBuffer(QPointF canvasPoint) const
{
    // y is flipped about the top edge; with y_ = 0 and height 10, canvas y = 10 → 0.
    return {canvasPoint.x() - x_, (y_ + height()) - canvasPoint.y()};
}

QRectF Image::toBuffer(const RectF& canvasRect) const
{
    return QRectF(canvasRect.x - x_, (y_ + height()) - canvasRect.maxY(), canvasRect.width, canvasRect.height);
}

Image imageFromQImage(const QImage& picture, int x, int y)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return {};
    // Conversion happens only when the format differs.
    const QImage converted = picture.format() == QImage::Format_RGBA8888_Premultiplied
                                 ? picture
                                 : picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (converted.isNull()) return {};
    Image image(PixelRect{x, y, converted.width(), converted.height()});
    if (image.isNull()) return {};
    const size_t rowBytes = 4 * static_cast<size_t>(converted.width());
    // Rows are copied one at a time because the QImage scanlines and the buffer may have different
    // strides. Scanline 0 becomes the top canvas row, y + height − 1.
    for (int row = 0; row < converted.height(); ++row)
        std::memcpy(image.buffer().row(row), converted.constScanLine(row), rowBytes);
    return image;
}

}  // namespace zv
