#pragma once
// Inner loops of the DNN stand-in layers (render/dnn_fast_layers.cpp) written for AVX2 with FMA,
// in a translation unit of their own built for those instructions. Call them only when
// `haveAvx2Fma()` says the processor has both; the layers otherwise keep their baseline code.
// Pure functions over the caller's buffers: any thread.

#include <cstddef>

namespace zv::dnn_kernels {

// Whether this processor runs AVX2 and FMA instructions (asked once).
bool haveAvx2Fma();

// One output row of a depthwise convolution with a kh × kw kernel `k` (row-major) and `stride`
// 1 or 2: out[x] = bias + Σ k[ky·kw + kx] · rows[ky][x · stride + kx] for x < n. Each of the kh
// input rows (already padded) must be readable 2 · n + kw + 16 values from its start; `out`
// is written for x < n only.
void depthwiseRowAvx2(const float* const* rows, const float* k, int kh, int kw, int stride, float bias, float* out,
                      int n);

// sum[x] += k · in[x] for x < n.
void addScaledAvx2(float* sum, const float* in, float k, int n);

// A 1 × 1 convolution over pixels [0, n) of one picture: out[o][x] = bias[o] + Σ_c w[o][c] ·
// in[c][x] for o < outputs, where plane c of the input starts at in + c · inStride and plane o of
// the output at out + o · outStride. `packed` holds the weights in blocks of four outputs,
// packed[(b · channels + c) · 4 + r] = w[4b + r][c], and `bias` four values per block; both are
// zero past `outputs`. Nothing is read or written past pixel n.
void pointwiseAvx2(const float* in, std::size_t inStride, int channels, const float* packed, const float* bias,
                   int outputs, float* out, std::size_t outStride, int n);

}  // namespace zv::dnn_kernels
