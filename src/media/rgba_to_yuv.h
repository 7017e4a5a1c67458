#pragma once
// RGBA to 4:2:0 YUV (BT.709, limited range) at equal size, the conversion every exported
// frame goes through before the encoder.
//
// The result matches FFmpeg's scaler (RGBA to yuv420p, bicubic, the same colour
// details) to within one code value per sample: luma from each pixel, chroma from the
// sum of each horizontal pixel pair, filtered vertically by the same cubic (B = 0,
// C = 0.6) centred between the two rows of each chroma row, edges repeated. It runs
// several times faster: one pass over the image, an eight-row ring of intermediate
// chroma rows, and AVX2 code where the processor has it.
//
// Alpha is ignored (premultiplied pixels read as RGB are the image over black).

#include <cstddef>
#include <cstdint>

namespace zv {

// `width` and `height` must be even and positive; `planes` / `linesizes` describe the
// Y plane (width × height) and the U and V planes (half size each way).
void convertRgbaToYuv420(const uint8_t* rgba, size_t stride, int width, int height, uint8_t* const planes[3],
                         const int linesizes[3]);

// The same for B, G, R, A pixels (the X server's byte order), without a pass to reorder them.
void convertBgraToYuv420(const uint8_t* bgra, size_t stride, int width, int height, uint8_t* const planes[3],
                         const int linesizes[3]);

// The same without the AVX2 code, whatever the processor (tests compare the two).
void convertRgbaToYuv420Portable(const uint8_t* rgba, size_t stride, int width, int height,
                                 uint8_t* const planes[3], const int linesizes[3]);

}  // namespace zv
