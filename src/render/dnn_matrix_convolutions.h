#pragma once
// Convolutions computed as matrix products, stand-ins for OpenCV 4.6's own where it stays far from
// what the processor can do: 1 × 1 convolutions (three quarters of the person network's
// multiply-adds, at about a third of the processor's speed in OpenCV) and convolutions over few
// input channels (the network's first layer, 3 channels, 3 × 3, stride 2), which become a 1 × 1
// convolution over their unfolded kernel taps. With AVX2 and FMA the product runs from
// render/dnn_fast_kernels_avx2.cpp; otherwise a plain loop the compiler vectorises.
//
// Threads: the layers keep no state between calls; each network has its own instances.

#include <opencv2/dnn.hpp>

namespace zv {

// The stand-in for a convolution with `params`, or null when none applies (OpenCV's own then).
cv::Ptr<cv::dnn::Layer> makeMatrixConvolution(const cv::dnn::LayerParams& params);

}  // namespace zv
