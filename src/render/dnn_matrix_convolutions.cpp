#include "render/dnn_matrix_convolutions.h"

#include "render/dnn_fast_kernels.h"

#include <algorithm>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/dnn/all_layers.hpp>
#include <vector>

namespace zv {

namespace {

// The `index`th value of the parameter `key` (its only one, when it has one), or `fallback`.
int intParam(const cv::dnn::LayerParams& p, const char* key, int index, int fallback)
{
    if (!p.has(key)) return fallback;
    const cv::dnn::DictValue& v = p.get<cv::dnn::DictValue>(key);
    return v.getIntValue(v.size() > index ? index : 0);
}

bool allZero(const cv::dnn::LayerParams& p, const char* key)
{
    if (!p.has(key)) return true;
    const cv::dnn::DictValue& v = p.get<cv::dnn::DictValue>(key);
    for (int i = 0; i < v.size(); ++i)
        if (v.getIntValue(i) != 0) return false;
    return true;
}

// What every stand-in here needs: one group of 4-D float weights, as many outputs as filters,
// a bias per output if any, and no dilation.
bool plainConvolution(const cv::dnn::LayerParams& p)
{
    if (p.blobs.empty() || p.blobs.size() > 2 || p.blobs[0].dims != 4 || p.blobs[0].type() != CV_32F) return false;
    const int outputs = p.blobs[0].size[0];
    return p.get<int>("group", 1) == 1 && p.get<int>("num_output", outputs) == outputs &&
           intParam(p, "kernel_size", 0, 0) == p.blobs[0].size[2] && intParam(p, "kernel_size", 1, 0) == p.blobs[0].size[3] &&
           intParam(p, "dilation", 0, 1) == 1 && intParam(p, "dilation", 1, 1) == 1 &&
           (p.blobs.size() < 2 || (p.blobs[1].type() == CV_32F && int(p.blobs[1].total()) == outputs));
}

// The weights of a filter bank, outputs × (channels · taps), as the product takes them: blocks
// of four outputs, channel by channel (see pointwiseAvx2), and the biases likewise, zero past
// the last output.
struct PackedWeights {
    int outputs = 0, inputs = 0;  // inputs: channels · taps
    std::vector<float> weights, bias;
};

PackedWeights pack(const cv::dnn::LayerParams& p)
{
    const cv::Mat& w = p.blobs[0];
    PackedWeights out;
    out.outputs = w.size[0];
    out.inputs = w.size[1] * w.size[2] * w.size[3];
    const int blocks = (out.outputs + 3) / 4;
    out.weights.assign(size_t(blocks) * out.inputs * 4, 0.f);
    out.bias.assign(size_t(blocks) * 4, 0.f);
    const float* filters = w.ptr<float>();
    for (int o = 0; o < out.outputs; ++o) {
        for (int c = 0; c < out.inputs; ++c)
            out.weights[(size_t(o / 4) * out.inputs + c) * 4 + o % 4] = filters[size_t(o) * out.inputs + c];
        if (p.blobs.size() > 1) out.bias[size_t(o)] = p.blobs[1].ptr<float>()[o];
    }
    return out;
}

// out[o][x] = bias[o] + Σ_c w[o][c] · in[c][x] for pixels x < n (layout as in pointwiseAvx2).
void multiply(const PackedWeights& w, const float* in, size_t inStride, float* out, size_t outStride, int n)
{
    if (dnn_kernels::haveAvx2Fma())
        return dnn_kernels::pointwiseAvx2(in, inStride, w.inputs, w.weights.data(), w.bias.data(), w.outputs, out,
                                          outStride, n);
    for (int o = 0; o < w.outputs; ++o) {
        float* row = out + size_t(o) * outStride;
        std::fill(row, row + n, w.bias[size_t(o)]);
        const float* k = w.weights.data() + size_t(o / 4) * w.inputs * 4 + o % 4;
        for (int c = 0; c < w.inputs; ++c) {
            const float* src = in + size_t(c) * inStride;
            const float kc = k[size_t(c) * 4];
            for (int x = 0; x < n; ++x) row[x] += kc * src[x];
        }
    }
}

// Shared by both stand-ins: the weights, the output's shape (TensorFlow's SAME: a picture of
// ⌈size ÷ stride⌉), and an activation fused into the layer (OpenCV hands a following ReLU or
// hard-swish to any layer that takes it), applied to each block of output while it is still in
// the cache.
class MatrixConvolution : public cv::dnn::Layer {
public:
    MatrixConvolution(const cv::dnn::LayerParams& p, int channels, int stride)
        : weights_(pack(p)), channels_(channels), stride_(stride)
    {
        setParamsFrom(p);
    }

    bool setActivation(const cv::Ptr<cv::dnn::ActivationLayer>& layer) override
    {
        activation_ = layer;
        return true;
    }

    bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, int, std::vector<cv::dnn::MatShape>& outputs,
                         std::vector<cv::dnn::MatShape>&) const override
    {
        CV_Assert(inputs.size() == 1 && inputs[0].size() == 4 && inputs[0][1] == channels_);
        cv::dnn::MatShape out = inputs[0];
        out[1] = weights_.outputs;
        out[2] = (out[2] + stride_ - 1) / stride_;
        out[3] = (out[3] + stride_ - 1) / stride_;
        outputs.assign(1, out);
        return false;
    }

    void forward(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs, cv::OutputArrayOfArrays) override
    {
        std::vector<cv::Mat> in, out;
        inputs.getMatVector(in);
        outputs.getMatVector(out);
        CV_Assert(in[0].type() == CV_32F && in[0].isContinuous() && out[0].isContinuous());
        compute(in[0], out[0]);
    }

protected:
    virtual void compute(const cv::Mat& src, cv::Mat& dst) const = 0;

    // Pixels [x, x + n) of every output plane of the picture at `out` (planes of `plane` values).
    void activate(float* out, size_t plane, int x, int n) const
    {
        if (activation_) activation_->forwardSlice(out + x, out + x, n, plane, 0, weights_.outputs);
    }

    const PackedWeights weights_;
    const int channels_, stride_;

private:
    cv::Ptr<cv::dnn::ActivationLayer> activation_;
};

// A 1 × 1 convolution with stride 1 and no padding: a matrix product per picture, outputs ×
// channels by channels × pixels, in strips of pixels shared among OpenCV's threads.
class PointwiseConvolution final : public MatrixConvolution {
public:
    static bool suits(const cv::dnn::LayerParams& p)
    {
        return plainConvolution(p) && p.blobs[0].size[2] == 1 && p.blobs[0].size[3] == 1 &&
               intParam(p, "stride", 0, 1) == 1 && intParam(p, "stride", 1, 1) == 1 && allZero(p, "pad");
    }

    explicit PointwiseConvolution(const cv::dnn::LayerParams& p) : MatrixConvolution(p, p.blobs[0].size[1], 1)
    {
        type = "PointwiseConvolution";  // none of OpenCV's fusions meant for its own convolution
    }

private:
    void compute(const cv::Mat& src, cv::Mat& dst) const override
    {
        const int pictures = src.size[0];
        const int plane = src.size[2] * src.size[3];
        // Strips of 96 pixels: an output block's sums for them stay in the cache until the
        // activation has passed over them. A strip's input is first copied into rows of its
        // own: planes of a few thousand pixels lie a multiple of 4 KB apart, and the product's
        // reads from all of them at once would evict each other from the cache.
        constexpr int kStrip = 96;
        const int strips = (plane + kStrip - 1) / kStrip;
        cv::parallel_for_(cv::Range(0, pictures * strips), [&](const cv::Range& range) {
            std::vector<float> strip(strips > 1 ? size_t(channels_) * kStrip : 0);
            for (int job = range.start; job < range.end; ++job) {
                const int picture = job / strips, x = job % strips * kStrip, n = std::min(kStrip, plane - x);
                const float* i = src.ptr<float>(picture) + x;
                size_t inStride = size_t(plane);
                if (strips > 1) {
                    for (int c = 0; c < channels_; ++c) std::copy_n(i + size_t(c) * plane, n, strip.data() + size_t(c) * kStrip);
                    i = strip.data();
                    inStride = kStrip;
                }
                float* o = dst.ptr<float>(picture);
                multiply(weights_, i, inStride, o + x, size_t(plane), n);
                activate(o, size_t(plane), x, n);
            }
        });
    }
};

// A convolution over few input channels (channels × kernel taps at most kMaxTaps) with
// TensorFlow's SAME padding and stride 1 or 2. Each output row unfolds its taps into rows of
// their own (row t = channel c, tap ky, kx: the input pixels under that tap for each output
// pixel) and is their 1 × 1 convolution.
class UnfoldedConvolution final : public MatrixConvolution {
public:
    static constexpr int kMaxTaps = 32;

    static bool suits(const cv::dnn::LayerParams& p)
    {
        if (!plainConvolution(p)) return false;
        const int sy = intParam(p, "stride", 0, 1), sx = intParam(p, "stride", 1, 1);
        const int taps = p.blobs[0].size[1] * p.blobs[0].size[2] * p.blobs[0].size[3];
        return taps <= kMaxTaps && (p.blobs[0].size[2] > 1 || p.blobs[0].size[3] > 1) && (sy == 1 || sy == 2) &&
               sx == sy && p.get<cv::String>("pad_mode", "") == "SAME";
    }

    explicit UnfoldedConvolution(const cv::dnn::LayerParams& p)
        : MatrixConvolution(p, p.blobs[0].size[1], intParam(p, "stride", 0, 1)), kh_(p.blobs[0].size[2]),
          kw_(p.blobs[0].size[3])
    {
        type = "UnfoldedConvolution";  // none of OpenCV's fusions meant for its own convolution
    }

private:
    void compute(const cv::Mat& src, cv::Mat& dst) const override
    {
        const int pictures = src.size[0], h = src.size[2], w = src.size[3], oh = dst.size[2], ow = dst.size[3];
        // TensorFlow's SAME: the odd pixel of padding goes after.
        const int top = std::max(0, (oh - 1) * stride_ + kh_ - h) / 2;
        const int left = std::max(0, (ow - 1) * stride_ + kw_ - w) / 2;
        const size_t outPlane = size_t(oh) * ow;
        cv::parallel_for_(cv::Range(0, pictures * oh), [&](const cv::Range& range) {
            std::vector<float> taps(size_t(weights_.inputs) * ow);
            for (int job = range.start; job < range.end; ++job) {
                const int picture = job / oh, y = job % oh;
                const float* i = src.ptr<float>(picture);
                for (int c = 0; c < channels_; ++c)
                    for (int ky = 0; ky < kh_; ++ky) {
                        const int iy = y * stride_ + ky - top;
                        const float* row = iy >= 0 && iy < h ? i + (size_t(c) * h + iy) * w : nullptr;
                        for (int kx = 0; kx < kw_; ++kx)
                            unfoldRow(row, w, kx - left, taps.data() + size_t((c * kh_ + ky) * kw_ + kx) * ow, ow);
                    }
                float* o = dst.ptr<float>(picture);
                multiply(weights_, taps.data(), size_t(ow), o + size_t(y) * ow, outPlane, ow);
                activate(o, outPlane, y * ow, ow);
            }
        });
    }

    // tap[x] = row[x · stride + offset], zero outside the row (or everywhere without one).
    void unfoldRow(const float* row, int w, int offset, float* tap, int n) const
    {
        if (!row) {
            std::fill(tap, tap + n, 0.f);
            return;
        }
        int x = 0;
        for (; x < n && x * stride_ + offset < 0; ++x) tap[x] = 0.f;
        constexpr int lanes = cv::v_float32::nlanes;
        if (stride_ == 1) {
            const int end = std::clamp(w - offset, x, n);
            std::copy(row + x + offset, row + end + offset, tap + x);
            x = end;
        } else if (stride_ == 2) {
            for (; x + lanes <= n && (x + lanes) * 2 + offset <= w; x += lanes) {
                cv::v_float32 even, odd;
                cv::v_load_deinterleave(row + x * 2 + offset, even, odd);
                cv::v_store(tap + x, even);
            }
        }
        for (; x < n && x * stride_ + offset < w; ++x) tap[x] = row[x * stride_ + offset];
        for (; x < n; ++x) tap[x] = 0.f;
    }

    const int kh_, kw_;
};

}  // namespace

cv::Ptr<cv::dnn::Layer> makeMatrixConvolution(const cv::dnn::LayerParams& params)
{
    if (PointwiseConvolution::suits(params)) return cv::makePtr<PointwiseConvolution>(params);
    if (UnfoldedConvolution::suits(params)) return cv::makePtr<UnfoldedConvolution>(params);
    return nullptr;
}

}  // namespace zv
