#pragma once
// Vectorised stand-ins for OpenCV DNN layers whose own CPU code (OpenCV 4.6) works one element
// at a time or far below the processor's speed: hard-swish, the logistic sigmoid, depthwise
// convolutions with kernels larger than 3 × 3, global average pooling, transposed convolutions
// whose kernel equals their stride, and those of render/dnn_matrix_convolutions.h (1 × 1 and
// few-channel convolutions) and render/dnn_fast_memory_layers.h (sums, bilinear doubling, plane
// means); other cases stay OpenCV's. In the person-segmentation networks they cut the time by
// about two thirds; they compute the same functions (to float rounding). Where the processor has
// AVX2 and FMA, the convolutions run their inner loops from render/dnn_fast_kernels_avx2.cpp
// (checked at run time).
//
// Threads: installing is process-wide and done once, whoever calls first; the layers themselves
// keep no state between calls, and each network has its own instances.

namespace zv {

// Puts the stand-ins into OpenCV's layer factory under the names "HardSwish", "Sigmoid",
// "Convolution", "Pooling", "Deconvolution", "Eltwise", "Resize" and "Reduce" (all but the first
// two hand the cases they do not cover to OpenCV's own), so that networks read afterwards use
// them. Safe to call from any thread, any number of times.
void installFastDnnLayers();

}  // namespace zv
