// Built with -mavx2 -mfma (src/render/CMakeLists.txt): nothing here may run before the caller has
// checked haveAvx2Fma() (defined with the layers, in baseline code), and nothing else belongs in
// this file. No inline function or template of a library header is used here either: the linker
// could keep this file's AVX2 copy of it for every caller.
#include "render/dnn_fast_kernels.h"

#include <cstddef>
#include <immintrin.h>

namespace zv::dnn_kernels {

namespace {

// Eight values of `in` at every second place from `in[0]`: in[0], in[2], ..., in[14].
inline __m256 evenOf(const float* in)
{
    const __m256 a = _mm256_loadu_ps(in), b = _mm256_loadu_ps(in + 8);
    // Per 128-bit lane: a0 a2 b0 b2 | a4 a6 b4 b6; then the lanes' halves into order.
    const __m256 mixed = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(mixed), _MM_SHUFFLE(3, 1, 2, 0)));
}

}  // namespace

void depthwiseRowAvx2(const float* const* rows, const float* k, int kh, int kw, int stride, float bias, float* out,
                      int n)
{
    // Each group of eight outputs keeps its sum in a register over all kh × kw taps, instead of
    // adding every tap to a row in memory.
    for (int x = 0; x < n; x += 8) {
        __m256 sum = _mm256_set1_ps(bias);
        for (int ky = 0; ky < kh; ++ky) {
            const float* r = rows[ky] + std::size_t(x) * stride;
            const float* w = k + ky * kw;
            if (stride == 1)
                for (int kx = 0; kx < kw; ++kx) sum = _mm256_fmadd_ps(_mm256_loadu_ps(r + kx), _mm256_set1_ps(w[kx]), sum);
            else
                for (int kx = 0; kx < kw; ++kx) sum = _mm256_fmadd_ps(evenOf(r + kx), _mm256_set1_ps(w[kx]), sum);
        }
        if (x + 8 <= n) {
            _mm256_storeu_ps(out + x, sum);
        } else {
            alignas(32) float last[8];
            _mm256_store_ps(last, sum);
            for (int i = 0; i < n - x; ++i) out[x + i] = last[i];
        }
    }
}

void addScaledAvx2(float* sum, const float* in, float k, int n)
{
    const __m256 kv = _mm256_set1_ps(k);
    int x = 0;
    for (; x + 8 <= n; x += 8) _mm256_storeu_ps(sum + x, _mm256_fmadd_ps(_mm256_loadu_ps(in + x), kv, _mm256_loadu_ps(sum + x)));
    for (; x < n; ++x) sum[x] += k * in[x];
}

namespace {

// Four outputs (rows of `packed`'s block) of V · 8 pixels from `x`: twelve sums stay in registers
// over all input channels, each input vector feeding four of them. `tail`: the last vector holds
// only the pixels its mask keeps.
template <int V, bool Tail>
inline void pointwiseTile(const float* in, std::size_t inStride, int channels, const float* block, const float* bias,
                          int rows, float* out, std::size_t outStride, __m256i tailMask)
{
    __m256 sum[4][V];
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r) {
        const __m256 b = _mm256_set1_ps(bias[r]);
#pragma GCC unroll 3
        for (int v = 0; v < V; ++v) sum[r][v] = b;
    }
    for (int c = 0; c < channels; ++c, in += inStride, block += 4) {
        __m256 x[V];
#pragma GCC unroll 3
        for (int v = 0; v < V; ++v)
            x[v] = Tail && v == V - 1 ? _mm256_maskload_ps(in + 8 * v, tailMask) : _mm256_loadu_ps(in + 8 * v);
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) {
            const __m256 w = _mm256_broadcast_ss(block + r);
#pragma GCC unroll 3
            for (int v = 0; v < V; ++v) sum[r][v] = _mm256_fmadd_ps(x[v], w, sum[r][v]);
        }
    }
    // Constant indices only (the loops unrolled, `rows` tested inside): a sum indexed at run time
    // would keep all twelve in memory, stored again after every channel.
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r) {
        if (r >= rows) break;
#pragma GCC unroll 3
        for (int v = 0; v < V; ++v) {
            float* o = out + std::size_t(r) * outStride + 8 * v;
            if (Tail && v == V - 1)
                _mm256_maskstore_ps(o, tailMask, sum[r][v]);
            else
                _mm256_storeu_ps(o, sum[r][v]);
        }
    }
}

}  // namespace

void pointwiseAvx2(const float* in, std::size_t inStride, int channels, const float* packed, const float* bias,
                   int outputs, float* out, std::size_t outStride, int n)
{
    const int blocks = (outputs + 3) / 4;
    const std::size_t blockSize = std::size_t(channels) * 4;
    // Pixels outermost: the input columns of a tile stay in the cache while every output block
    // reads them.
    auto eachBlock = [&](int x, auto tile) {
        for (int b = 0; b < blocks; ++b) {
            const int rows = outputs - 4 * b < 4 ? outputs - 4 * b : 4;
            tile(in + x, packed + b * blockSize, bias + 4 * b, rows, out + std::size_t(4 * b) * outStride + x);
        }
    };
    int x = 0;
    for (; x + 24 <= n; x += 24)
        eachBlock(x, [&](const float* i, const float* k, const float* b, int rows, float* o) {
            pointwiseTile<3, false>(i, inStride, channels, k, b, rows, o, outStride, __m256i{});
        });
    for (; x + 8 <= n; x += 8)
        eachBlock(x, [&](const float* i, const float* k, const float* b, int rows, float* o) {
            pointwiseTile<1, false>(i, inStride, channels, k, b, rows, o, outStride, __m256i{});
        });
    if (x < n) {
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        eachBlock(x, [&](const float* i, const float* k, const float* b, int rows, float* o) {
            pointwiseTile<1, true>(i, inStride, channels, k, b, rows, o, outStride, mask);
        });
    }
}

}  // namespace zv::dnn_kernels
