#pragma once
// The one picture type of the imaging layer: premultiplied 8-bit RGBA pixels placed on a canvas.
//
// Coordinates: every rectangle and point of this layer's API is in canvas pixels with the origin at
// the bottom-left corner and y growing upwards (the compositor's system). An image covers the
// integral rectangle `extent()` of that canvas; outside its extent an image is transparent. The
// pixels themselves live in an RgbaBuffer with rows from top to bottom: the flip between the two
// happens only here and in the operations' inner loops, never in callers.
//
// Copies of an Image share pixels (like RgbaBuffer); clone() copies them. `qimage()` and `mat()` wrap
// the same memory without copying (QImage::Format_RGBA8888_Premultiplied, cv::Mat CV_8UC4), so QPainter
// and OpenCV can draw straight into an image.
//
// Threads: an Image is a value; concurrent reads are safe, concurrent writes to shared pixels are not.

#include "base/rgba_buffer.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <array>
#include <cstdint>
#include <opencv2/core/mat.hpp>

namespace zv {

// Integral rectangle on the canvas (bottom-left origin).
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int maxX() const { return x + width; }
    int maxY() const { return y + height; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    PixelRect intersected(const PixelRect& other) const;
    bool operator==(const PixelRect&) const = default;
};

// Real rectangle on the canvas (bottom-left origin).
struct RectF {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    RectF insetBy(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
    // The smallest integral rectangle holding this one.
    PixelRect enclosingPixels() const;
    bool operator==(const RectF&) const = default;
};

// A colour with straight (not premultiplied) components in 0...1, sRGB.
struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    static Color rgb(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static Color white(double a = 1) { return {1, 1, 1, a}; }
    static Color black(double a = 1) { return {0, 0, 0, a}; }
    static Color clear() { return {0, 0, 0, 0}; }
    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    // Premultiplied 8-bit R, G, B, A.
    std::array<uint8_t, 4> premultiplied8() const;
    QColor toQColor() const;
    bool operator==(const Color&) const = default;
};

class Image {
public:
    Image() = default;
    // A transparent image covering `extent`; an empty extent gives a null image.
    explicit Image(const PixelRect& extent);
    // Wraps existing pixels placed with their bottom-left corner at (x, y).
    Image(RgbaBuffer buffer, int x, int y);

    bool isNull() const { return buffer_.empty(); }
    PixelRect extent() const { return {x_, y_, buffer_.width(), buffer_.height()}; }
    int width() const { return buffer_.width(); }
    int height() const { return buffer_.height(); }

    RgbaBuffer& buffer() { return buffer_; }
    const RgbaBuffer& buffer() const { return buffer_; }

    // Moves the image on the canvas by whole pixels (no resampling).
    void moveTo(int x, int y)
    {
        x_ = x;
        y_ = y;
    }
    Image movedBy(int dx, int dy) const;

    // Makes this image cover `extent` with pixels of its own that no other handle shares, reusing the
    // current allocation when the size matches. The contents are unspecified unless `clear` is set.
    void prepare(const PixelRect& extent, bool clear = true);

    // Deep copy with the same extent.
    Image clone() const;
    void fill(const Color& color);

    // Views of the same memory, top-left row order. Empty for a null image.
    QImage qimage();
    QImage qimage() const;  // read-only view: do not paint into it
    cv::Mat mat();
    cv::Mat mat() const;

    // Buffer row of the canvas row y (bottom-left origin); valid for y inside the extent.
    int bufferRow(int canvasY) const { return y_ + height() - 1 - canvasY; }

    // Premultiplied R, G, B, A of the canvas pixel (x, y); transparent outside the extent.
    std::array<uint8_t, 4> pixelAt(int x, int y) const;

    // Maps a canvas point to the buffer's top-left coordinates (continuous, pixel edges at integers).
    QPointF toBuffer(QPointF canvasPoint) const;
    QRectF toBuffer(const RectF& canvasRect) const;

private:
    RgbaBuffer buffer_;
    int x_ = 0;
    int y_ = 0;
};

// Copies a QImage of any format into a new image placed at (x, y). A null QImage gives a null image.
Image imageFromQImage(const QImage& picture, int x = 0, int y = 0);

}  // namespace zv
