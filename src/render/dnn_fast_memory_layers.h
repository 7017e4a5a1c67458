#pragma once
// Stand-ins for OpenCV 4.6 DNN layers whose work is little arithmetic over much memory, and
// which OpenCV spends several times the memory's speed on: the sum of equal-shaped inputs (the
// residual connections), bilinear doubling of each plane with half-pixel centres (the decoder's
// upsampling, which OpenCV scales plane by plane through cv::resize) and the mean of each plane
// as a reduction (the squeeze-and-excite blocks of a network converted with ReduceMean). Each keeps
// OpenCV's own layer for the cases it does not cover (inputs of different shapes, other sizes),
// decided when the network fixes its shapes.
//
// Threads: the layers keep no state between calls; each network has its own instances.

#include <opencv2/dnn.hpp>

namespace zv {

// The stand-in for an "Eltwise" layer with `params`, or null when none applies.
cv::Ptr<cv::dnn::Layer> makeFastSum(cv::dnn::LayerParams& params);

// The stand-in for a "Resize" layer with `params`, or null when none applies.
cv::Ptr<cv::dnn::Layer> makeFastResize(cv::dnn::LayerParams& params);

// The stand-in for a "Reduce" layer with `params`, or null when none applies.
cv::Ptr<cv::dnn::Layer> makeFastReduce(cv::dnn::LayerParams& params);

// means[k] = the mean of the `area` values from planes + k · area, for k < count. Any thread.
void planeMeans(const float* planes, int count, int area, float* means);

}  // namespace zv
