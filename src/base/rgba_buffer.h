#pragma once
// A plain 8-bit RGBA pixel buffer, premultiplied alpha, rows top to bottom.
//
// The media layer decodes into it and the imaging layer wraps the same memory as a
// QImage (Format_RGBA8888_Premultiplied) or a cv::Mat (CV_8UC4) without copying.
// Copies share the pixels (like a handle); use clone() for a deep copy.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace zv {

// Byte order of 8-bit pixels held in an RgbaBuffer by the capture sources: R, G, B, A (the
// buffer's own), or B, G, R, A (cameras, X11 images as the server sends them).
enum class PixelOrder { bgra, rgba };

class RgbaBuffer {
public:
    RgbaBuffer() = default;
    // Zeroed (transparent) pixels; rows are 64-byte aligned for vector code. Empty when the
    // memory cannot be allocated.
    RgbaBuffer(int width, int height)
        : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0),
          stride_(((static_cast<size_t>(width_) * 4 + 63) / 64) * 64)
    {
        const size_t bytes = stride_ * static_cast<size_t>(height_);
        if (bytes > 0) {
            // Memory that cannot be had gives an empty buffer, never an abort: callers treat it
            // as a picture that could not be made.
            uint8_t* pixels = new (std::align_val_t{64}, std::nothrow) uint8_t[bytes];
            if (!pixels) {
                width_ = height_ = 0;
                stride_ = 0;
                return;
            }
            storage_ = std::shared_ptr<uint8_t[]>(pixels, [](uint8_t* p) { ::operator delete[](p, std::align_val_t{64}); });
            std::memset(storage_.get(), 0, bytes);
        }
    }

    // Pixels held elsewhere (shared memory an X server writes into, say), rows `stride` bytes
    // apart (at least width * 4); `storage` is released when the last handle lets go. Empty
    // when the storage or the sizes are.
    static RgbaBuffer wrap(std::shared_ptr<uint8_t[]> storage, int width, int height, size_t stride)
    {
        RgbaBuffer b;
        if (!storage || width <= 0 || height <= 0 || stride < static_cast<size_t>(width) * 4) return b;
        b.width_ = width;
        b.height_ = height;
        b.stride_ = stride;
        b.storage_ = std::move(storage);
        return b;
    }

    int width() const { return width_; }
    int height() const { return height_; }
    size_t stride() const { return stride_; }
    bool empty() const { return !storage_; }
    uint8_t* data() { return storage_.get(); }
    const uint8_t* data() const { return storage_.get(); }
    uint8_t* row(int y) { return storage_.get() + stride_ * static_cast<size_t>(y); }
    const uint8_t* row(int y) const { return storage_.get() + stride_ * static_cast<size_t>(y); }
    // True when no other handle shares the pixels (safe to reuse for the next frame).
    bool unique() const { return storage_.use_count() == 1; }

    RgbaBuffer clone() const
    {
        RgbaBuffer copy(width_, height_);
        if (storage_) std::memcpy(copy.storage_.get(), storage_.get(), stride_ * static_cast<size_t>(height_));
        return copy;
    }

private:
    int width_ = 0;
    int height_ = 0;
    size_t stride_ = 0;
    std::shared_ptr<uint8_t[]> storage_;
};

}  // namespace zv
