/*
 * Converts 8-bit four-byte pixels into 4:2:0 planar YUV in one pass from top to bottom. Each
 * source row yields its luma row and a half-width row of intermediate chroma (sums of horizontal
 * pixel pairs), kept in an eight-row ring. As soon as the ring holds the eight rows a chroma row
 * needs, or the last row has been read, a vertical cubic filter writes that chroma row. The
 * fixed-point factors are computed once; BGRA input reuses them with the red and blue weights
 * swapped. Where the processor has AVX2 the rows are done 16 pixels at a time, and the portable
 * code finishes each remainder.
 */
#include "media/rgba_to_yuv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZV_HAVE_AVX2_PATH 1
#endif

namespace zv {
namespace {

// Fixed-point factors: luma and chroma weights in 1/32768, chroma taps in 1/4096.
struct YuvFactors {
    int yr, yg, yb;
    int ur, ug, ub;
    int vr, vg, vb;
    std::array<int, 8> taps;
};

YuvFactors makeFactors()
{
    constexpr double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
    constexpr double one = 1 << 15;
    // Limited range: luma spans 219 codes and chroma 224, out of 255. For example, yr =
    // round(0.2126 × 219/255 × 32768) = 5983.
    constexpr double ys = 219.0 / 255.0, cs = 224.0 / 255.0;
    auto fixed = [](double v) { return static_cast<int>(std::lround(v * one)); };
    YuvFactors f{};
    f.yr = fixed(kr * ys);
    f.yg = fixed(kg * ys);
    f.yb = fixed(kb * ys);
    // U and V are B − Y and R − Y scaled to ±0.5, so each set of chroma weights sums to about zero
    // and grey gets only the offset.
    f.ur = fixed(-kr / (2 * (1 - kb)) * cs);
    f.ug = fixed(-kg / (2 * (1 - kb)) * cs);
    f.ub = fixed(0.5 * cs);
    f.vr = fixed(0.5 * cs);
    f.vg = fixed(-kg / (2 * (1 - kr)) * cs);
    f.vb = fixed(-kb / (2 * (1 - kr)) * cs);
    // Cubic (B = 0, C = 0.6) stretched over twice the distance for the 2:1 reduction; the
    // taps sit at ±0.5, ±1.5, ±2.5, ±3.5 rows from the chroma row's centre. Rounded
    // with the error carried on, so that they sum to exactly 4096.
    auto cubic = [](double x) {
        constexpr double c = 0.6;
        x = std::fabs(x);
        if (x < 1) return ((12 - 6 * c) * x * x * x + (-18 + 6 * c) * x * x + 6) / 6;
        if (x < 2) return (-6 * c * x * x * x + 30 * c * x * x - 48 * c * x + 24 * c) / 6;
        return 0.0;
    };
    std::array<double, 8> raw{};
    double sum = 0;
    // Halving the row offsets of ±0.5 to ±3.5 samples the cubic at ±0.25, ±0.75, ±1.25 and ±1.75,
    // which gives 0.871875, 0.240625, −0.084375 and −0.028125 on each side, a total of 2.
    for (int j = 0; j < 8; ++j) sum += raw[j] = cubic((j - 3.5) * 0.5);
    double carried = 0;
    // Scaled by 4096 / 2 these become 1785.6, 492.8, −172.8 and −57.6. With the carried rounding
    // error they come out as −58, −172, 492, 1786, 1786, 492, −172, −58.
    for (int j = 0; j < 8; ++j) {
        const double v = raw[j] / sum * 4096 + carried;
        f.taps[j] = static_cast<int>(std::lround(v));
        carried = v - f.taps[j];
    }
    return f;
}

const YuvFactors& factors()
{
    static const YuvFactors f = makeFactors();
    return f;
}

// The same weights for B, G, R, A pixels: red's and blue's swap places, so that pixels in the
// X server's own byte order need no pass of their own.
const YuvFactors& bgraFactors()
{
    static const YuvFactors f = [] {
        YuvFactors b = makeFactors();
        std::swap(b.yr, b.yb);
        std::swap(b.ur, b.ub);
        std::swap(b.vr, b.vb);
        return b;
    }();
    return f;
}

// Luma of pixels [from, width) and the intermediate chroma (8.6 fixed point, offset 128)
// of pixel pairs [from / 2, width / 2) of one row.
void lumaChromaRowPortable(const YuvFactors& f, const uint8_t* __restrict src, uint8_t* __restrict y,
                           int16_t* __restrict u, int16_t* __restrict v, int from, int width)
{
    for (int x = from; x < width; ++x) {
        // Only bytes 0 to 2 of each pixel are read. With bgraFactors the same reads meet B, G and
        // R, and the swapped weights give the same result.
        const int r = src[4 * x], g = src[4 * x + 1], b = src[4 * x + 2];
        // 16 << 15 adds the black level and 1 << 14 rounds. Black gives (524288 + 16384) >> 15 =
        // 16, and white gives 255 × 28143 (the sum of the rounded weights) plus the same, >> 15 =
        // 235.
        y[x] = static_cast<uint8_t>((f.yr * r + f.yg * g + f.yb * b + (16 << 15) + (1 << 14)) >> 15);
    }
    for (int x = from / 2; x < width / 2; ++x) {
        const int r = src[8 * x] + src[8 * x + 4], g = src[8 * x + 1] + src[8 * x + 5], b = src[8 * x + 2] + src[8 * x + 6];
        // The pair sum doubles the value and >> 10 keeps 32 more, so the result is chroma × 64;
        // 256 << 15 becomes 128 × 64 = 8192 and 1 << 9 rounds. A grey pair gives about 8192.
        u[x] = static_cast<int16_t>((f.ur * r + f.ug * g + f.ub * b + (256 << 15) + (1 << 9)) >> 10);
        v[x] = static_cast<int16_t>((f.vr * r + f.vg * g + f.vb * b + (256 << 15) + (1 << 9)) >> 10);
    }
}

// One chroma row [from, width) from the eight intermediate rows around it.
void chromaColumnPortable(const int16_t* const rows[8], uint8_t* __restrict out, int from, int width)
{
    const auto& w = factors().taps;
    for (int x = from; x < width; ++x) {
        // Rows are ×64 and taps ×4096, so the sum is ×2^18, and 1 << 17 rounds the shift. Eight
        // rows of 8192 give (8192 × 4096 + 2^17) >> 18 = 128.
        int acc = 1 << 17;
        for (int j = 0; j < 8; ++j) acc += rows[j][x] * w[j];
        // The negative outer taps can overshoot below 0 or above 255 at sharp edges, hence the
        // clamp.
        out[x] = static_cast<uint8_t>(std::clamp(acc >> 18, 0, 255));
    }
}

#ifdef ZV_HAVE_AVX2_PATH

// Chroma of eight pixel pairs (16 pixels unpacked to 16 bits as in lumaChromaRowAvx2):
// per-pixel weighted sums, then the sum of each pair.
__attribute__((target("avx2"))) inline __m128i pairChromaAvx2(__m256i aLo, __m256i aHi, __m256i bLo, __m256i bHi,
                                                              __m256i w)
{
    const __m256i pairOrder = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256i offset = _mm256_set1_epi32((256 << 15) + (1 << 9));
    // madd yields [R·wr + G·wg, B·wb] for each pixel, and hadd adds each pixel's two halves, so pa
    // holds pixels 0–7 and pb pixels 8–15, in order.
    const __m256i pa = _mm256_hadd_epi32(_mm256_madd_epi16(aLo, w), _mm256_madd_epi16(aHi, w));
    const __m256i pb = _mm256_hadd_epi32(_mm256_madd_epi16(bLo, w), _mm256_madd_epi16(bHi, w));
    // Adding neighbouring pixel sums leaves pairs 0, 1, 4, 5 in lane 0 and 2, 3, 6, 7 in lane 1,
    // and the permutation restores their order. The integer sums equal the portable code's
    // weighted pair sums.
    __m256i s = _mm256_permutevar8x32_epi32(_mm256_hadd_epi32(pa, pb), pairOrder);
    s = _mm256_srai_epi32(_mm256_add_epi32(s, offset), 10);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packs_epi32(s, s), 0x08));
}

// 16 pixels per step; the remainder goes through the portable code.
__attribute__((target("avx2"))) void lumaChromaRowAvx2(const YuvFactors& f, const uint8_t* src, uint8_t* y,
                                                       int16_t* u, int16_t* v, int width)
{
    const __m256i zero = _mm256_setzero_si256();
    // Every weight fits a signed 16-bit lane (the largest, yg, is about 20128), and each pixel's
    // fourth weight is 0, which drops alpha.
    const __m256i wy = _mm256_setr_epi16(f.yr, f.yg, f.yb, 0, f.yr, f.yg, f.yb, 0, f.yr, f.yg, f.yb, 0, f.yr, f.yg,
                                         f.yb, 0);
    const __m256i wu = _mm256_setr_epi16(f.ur, f.ug, f.ub, 0, f.ur, f.ug, f.ub, 0, f.ur, f.ug, f.ub, 0, f.ur, f.ug,
                                         f.ub, 0);
    const __m256i wv = _mm256_setr_epi16(f.vr, f.vg, f.vb, 0, f.vr, f.vg, f.vb, 0, f.vr, f.vg, f.vb, 0, f.vr, f.vg,
                                         f.vb, 0);
    const __m256i yOffset = _mm256_set1_epi32((16 << 15) + (1 << 14));

    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x + 32));
        // Per 128-bit lane: lo holds pixels 0, 1 (and 4, 5), hi pixels 2, 3 (and 6, 7).
        const __m256i aLo = _mm256_unpacklo_epi8(a, zero), aHi = _mm256_unpackhi_epi8(a, zero);
        const __m256i bLo = _mm256_unpacklo_epi8(b, zero), bHi = _mm256_unpackhi_epi8(b, zero);

        // Luma: pixels 0-7 and 8-15 as 32-bit sums in order.
        __m256i ya = _mm256_hadd_epi32(_mm256_madd_epi16(aLo, wy), _mm256_madd_epi16(aHi, wy));
        __m256i yb = _mm256_hadd_epi32(_mm256_madd_epi16(bLo, wy), _mm256_madd_epi16(bHi, wy));
        ya = _mm256_srai_epi32(_mm256_add_epi32(ya, yOffset), 15);
        yb = _mm256_srai_epi32(_mm256_add_epi32(yb, yOffset), 15);
        // packs interleaves per lane (pixels 0–3 and 8–11, then 4–7 and 12–15). 0xD8 swaps the
        // middle quarters back, and packus followed by 0x08 gathers the 16 bytes in order.
        __m256i y16 = _mm256_permute4x64_epi64(_mm256_packs_epi32(ya, yb), 0xD8);
        __m256i y8 = _mm256_permute4x64_epi64(_mm256_packus_epi16(y16, y16), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x), _mm256_castsi256_si128(y8));

        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x / 2), pairChromaAvx2(aLo, aHi, bLo, bHi, wu));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x / 2), pairChromaAvx2(aLo, aHi, bLo, bHi, wv));
    }
    // x is a multiple of 16 here, so the portable chroma loop starts at pair x / 2, right after
    // the vector ones.
    lumaChromaRowPortable(f, src, y, u, v, x, width);
}

__attribute__((target("avx2"))) void chromaColumnAvx2(const int16_t* const rows[8], uint8_t* out, int width)
{
    const auto& w = factors().taps;
    __m256i pairTaps[4];
    // Each 32-bit pair holds w[2j] in its low half and w[2j+1] in its high half, to match the
    // interleave of rows 2j and 2j+1. The mask keeps a negative low tap's sign bits out of the
    // high half.
    for (int j = 0; j < 4; ++j)
        pairTaps[j] = _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(w[2 * j + 1]) << 16) |
                                                         (static_cast<uint32_t>(w[2 * j]) & 0xFFFF)));
    const __m256i rounding = _mm256_set1_epi32(1 << 17);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i lo = rounding, hi = rounding;
        for (int j = 0; j < 4; ++j) {
            const __m256i r0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * j] + x));
            const __m256i r1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * j + 1] + x));
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(r0, r1), pairTaps[j]));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(r0, r1), pairTaps[j]));
        }
        // Packing the lo and hi sums restores columns 0–15 in order. Saturating to int16 and then
        // to 0–255 matches the portable clamp, so both paths give identical bytes.
        const __m256i s = _mm256_packs_epi32(_mm256_srai_epi32(lo, 18), _mm256_srai_epi32(hi, 18));
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(s, s), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(bytes));
    }
    chromaColumnPortable(rows, out, x, width);
}

bool haveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

#endif

void convert(const YuvFactors& f, const uint8_t* rgba, size_t stride, int width, int height,
             uint8_t* const planes[3], const int linesizes[3], bool vector)
{
    // Below 2 × 2 there is no chroma sample, and nothing is written.
    if (width < 2 || height < 2) return;
    const int chromaWidth = width / 2;
    const int chromaHeight = height / 2;
    // Intermediate chroma of the last eight rows, U then V.
    std::vector<int16_t> ring(static_cast<size_t>(16) * chromaWidth);
    // Source row r uses slot r & 7 and overwrites the row eight above it, which no chroma row
    // still to be written needs.
    auto uRow = [&](int r) { return ring.data() + static_cast<size_t>(r & 7) * chromaWidth; };
    auto vRow = [&](int r) { return ring.data() + static_cast<size_t>(8 + (r & 7)) * chromaWidth; };
#ifdef ZV_HAVE_AVX2_PATH
    vector = vector && haveAvx2();
#else
    vector = false;
#endif

    int next = 0;  // the next chroma row to write
    for (int r = 0; r < height; ++r) {
        const uint8_t* src = rgba + stride * static_cast<size_t>(r);
        uint8_t* y = planes[0] + static_cast<ptrdiff_t>(linesizes[0]) * r;
#ifdef ZV_HAVE_AVX2_PATH
        if (vector)
            lumaChromaRowAvx2(f, src, y, uRow(r), vRow(r), width);
        else
#endif
            lumaChromaRowPortable(f, src, y, uRow(r), vRow(r), 0, width);
        // Chroma row i is centred between rows 2i and 2i + 1 and reaches rows 2i − 3 .. 2i + 4.
        while (next < chromaHeight && (2 * next + 4 <= r || r == height - 1)) {
            const int16_t* uRows[8];
            const int16_t* vRows[8];
            for (int j = 0; j < 8; ++j) {
                const int row = std::clamp(2 * next - 3 + j, 0, height - 1);
                uRows[j] = uRow(row);
                vRows[j] = vRow(row);
            }
            uint8_t* u = planes[1] + static_cast<ptrdiff_t>(linesizes[1]) * next;
            uint8_t* v = planes[2] + static_cast<ptrdiff_t>(linesizes[2]) * next;
#ifdef ZV_HAVE_AVX2_PATH
            if (vector) {
                chromaColumnAvx2(uRows, u, chromaWidth);
                chromaColumnAvx2(vRows, v, chromaWidth);
            } else
#endif
            {
                chromaColumnPortable(uRows, u, 0, chromaWidth);
                chromaColumnPortable(vRows, v, 0, chromaWidth);
            }
            ++next;
        }
    }
}

}  // namespace

void convertRgbaToYuv420(const uint8_t* rgba, size_t stride, int width, int height, uint8_t* const planes[3],
                         const int linesizes[3])
{
    convert(factors(), rgba, stride, width, height, planes, linesizes, true);
}

void convertBgraToYuv420(const uint8_t* bgra, size_t stride, int width, int height, uint8_t* const planes[3],
                         const int linesizes[3])
{
    convert(bgraFactors(), bgra, stride, width, height, planes, linesizes, true);
}

void convertRgbaToYuv420Portable(const uint8_t* rgba, size_t stride, int width, int height,
                                 uint8_t* const planes[3], const int linesizes[3])
{
    // Forces the portable loops whatever the processor, so their output can be set against the
    // AVX2 path.
    convert(factors(), rgba, stride, width, height, planes, linesizes, false);
}

}  // namespace zv
