/*
 * Gives OpenCV's DNN module faster implementations of several layer kinds, chosen when a net is
 * built and used only where a layer's parameters fit them. installFastDnnLayers binds each kind
 * name to a creator in OpenCV's layer factory. The convolution, pooling and deconvolution creators
 * test the parameters with a `suits` check and otherwise return OpenCV's own layer, while
 * hard-swish and sigmoid are always replaced. The convolution layers choose the AVX2 kernels at
 * run time through haveAvx2Fma and otherwise use OpenCV's universal intrinsics. The depthwise
 * layer spreads its planes over threads with parallel_for_, and each thread uses its own scratch
 * buffers while sharing the read-only weights.
 */
#include "render/dnn_fast_layers.h"

#include "render/dnn_fast_kernels.h"
#include "render/dnn_fast_memory_layers.h"
#include "render/dnn_matrix_convolutions.h"

#include <algorithm>
#include <mutex>
#include <opencv2/core/hal/hal.hpp>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/dnn/all_layers.hpp>
#include <opencv2/dnn/layer.details.hpp>
#include <vector>

namespace zv {

namespace dnn_kernels {

bool haveAvx2Fma()
{
    // A function-local static, so the processor is asked once, with thread-safe initialisation;
    // later calls only read the flag. Both features are required because the kernels issue fused
    // multiply-adds on 256-bit vectors.
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return have;
}

}  // namespace dnn_kernels

namespace {

// x · clamp(x / 6 + 1/2, 0, 1)
void hardSwish(const float* src, float* dst, int n)
{
    // The vector loop takes whole vectors and the scalar loop below finishes the rest: with 8
    // lanes and n = 10, it does 8 in the vector loop and 2 in the scalar loop; without CV_SIMD the
    // scalar loop does all of them.
    int i = 0;
#if CV_SIMD
    const cv::v_float32 sixth = cv::vx_setall_f32(1.f / 6), half = cv::vx_setall_f32(0.5f);
    const cv::v_float32 zero = cv::vx_setzero_f32(), one = cv::vx_setall_f32(1.f);
    for (; i + cv::v_float32::nlanes <= n; i += cv::v_float32::nlanes) {
        const cv::v_float32 x = cv::vx_load(src + i);
        // For example, x = −3 gives 0, x = 0 gives 0 and x = 3 gives 3, because the clamped factor
        // reaches 1 from x = 3 on.
        cv::v_store(dst + i, x * cv::v_min(cv::v_max(cv::v_fma(x, sixth, half), zero), one));
    }
#endif
    for (; i < n; ++i) dst[i] = src[i] * std::clamp(src[i] * (1.f / 6) + 0.5f, 0.f, 1.f);
}

// 1 / (1 + e^−x), through OpenCV's vectorised exponential.
void sigmoid(const float* src, float* dst, int n)
{
    // A fixed buffer on the stack lets the exponential run in chunks without allocating: n = 600
    // runs as chunks of 256, 256 and 88.
    constexpr int kChunk = 256;
    float e[kChunk];
    for (int start = 0; start < n; start += kChunk) {
        const int count = std::min(kChunk, n - start);
        // Each chunk is copied out before dst is written, so src and dst may be the same buffer. A
        // large positive x gives e near 0 and a result near 1; a large negative x gives e = inf
        // and a result of 0.
        for (int i = 0; i < count; ++i) e[i] = -src[start + i];
        cv::hal::exp32f(e, e, count);
        for (int i = 0; i < count; ++i) dst[start + i] = 1.f / (1.f + e[i]);
    }
}

using ElementFunction = void (*)(const float*, float*, int);

// Applies F to each input and output pair in turn, as one flat array of total() floats; pairs past
// the shorter of the two lists are skipped. Both functions read element i before writing it, so
// in-place use, which getMemoryShapes allows, works.
template <ElementFunction F>
void forwardAll(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs)
{
    std::vector<cv::Mat> in, out;
    inputs.getMatVector(in);
    outputs.getMatVector(out);
    for (size_t k = 0; k < in.size() && k < out.size(); ++k) {
        CV_Assert(in[k].type() == CV_32F && in[k].isContinuous() && out[k].isContinuous());
        F(in[k].ptr<float>(), out[k].ptr<float>(), int(in[k].total()));
    }
}

// Hard-swish as an activation: a convolution before it applies it to each block it has just
// computed, while the block is still in the cache.
class HardSwishLayer final : public cv::dnn::ActivationLayer {
public:
    explicit HardSwishLayer(const cv::dnn::LayerParams& params) { setParamsFrom(params); }
    static cv::Ptr<cv::dnn::Layer> create(cv::dnn::LayerParams& params) { return cv::makePtr<HardSwishLayer>(params); }

    // Returning true tells OpenCV the output may share the input's memory.
    bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, int, std::vector<cv::dnn::MatShape>& outputs,
                         std::vector<cv::dnn::MatShape>&) const override
    {
        outputs = inputs;
        return true;  // may work in place
    }
    void forward(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs, cv::OutputArrayOfArrays) override
    {
        forwardAll<hardSwish>(inputs, outputs);
    }
    using cv::dnn::ActivationLayer::forwardSlice;
    // Called by a convolution that accepted this layer through setActivation: channels cn0 to cn1,
    // each len values, with planes planeSize apart.
    void forwardSlice(const float* src, float* dst, int len, size_t planeSize, int cn0, int cn1) const override
    {
        for (int c = cn0; c < cn1; ++c, src += planeSize, dst += planeSize) hardSwish(src, dst, len);
    }
};

// The sigmoid stays a layer of its own: fused into OpenCV's 1 × 1 convolutions of the
// squeeze-and-excite blocks (outputs of 1 × 1 pixel) it cost about 0.2 ms each instead of a
// few microseconds.
class SigmoidLayer final : public cv::dnn::Layer {
public:
    explicit SigmoidLayer(const cv::dnn::LayerParams& params) { setParamsFrom(params); }
    static cv::Ptr<cv::dnn::Layer> create(cv::dnn::LayerParams& params) { return cv::makePtr<SigmoidLayer>(params); }

    bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, int, std::vector<cv::dnn::MatShape>& outputs,
                         std::vector<cv::dnn::MatShape>&) const override
    {
        outputs = inputs;
        return true;
    }
    void forward(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs, cv::OutputArrayOfArrays) override
    {
        forwardAll<sigmoid>(inputs, outputs);
    }
};

// Depthwise convolution with kernels larger than 3 × 3 (one filter per channel, TensorFlow's SAME
// padding, stride 1 or 2), for which OpenCV gathers every input pixel one by one. Here each
// output row is a sum of shifted input rows, vectorised along the row.
class LargeDepthwiseConvolution final : public cv::dnn::Layer {
public:
    // Accepts only float weights of channels × 1 × kh × kw with both sides over 3, group and
    // num_output equal to channels, dilation 1, equal strides of 1 or 2, SAME padding, and a bias
    // of one value per channel if there is one. `pair` reads entry i of a list parameter, or entry
    // 0 if the list has just one, so a single kernel_size of 5 means 5 × 5; a missing kernel_size
    // gives 0 and fails the test.
    static bool suits(const cv::dnn::LayerParams& p)
    {
        if (p.blobs.empty() || p.blobs.size() > 2 || p.blobs[0].dims != 4 || p.blobs[0].type() != CV_32F) return false;
        const int channels = p.blobs[0].size[0];
        const auto pair = [&](const char* key, int fallback, int i) {
            return p.has(key) ? p.get<cv::dnn::DictValue>(key).getIntValue(p.get<cv::dnn::DictValue>(key).size() > i ? i : 0)
                              : fallback;
        };
        const int kh = pair("kernel_size", 0, 0), kw = pair("kernel_size", 0, 1);
        const int sy = pair("stride", 1, 0), sx = pair("stride", 1, 1);
        return p.get<int>("group", 1) == channels && p.get<int>("num_output", 0) == channels &&
               p.blobs[0].size[1] == 1 && p.blobs[0].size[2] == kh && p.blobs[0].size[3] == kw && kh > 3 && kw > 3 &&
               pair("dilation", 1, 0) == 1 && pair("dilation", 1, 1) == 1 && (sy == 1 || sy == 2) && sy == sx &&
               p.get<cv::String>("pad_mode", "") == "SAME" && (p.blobs.size() < 2 || int(p.blobs[1].total()) == channels);
    }

    explicit LargeDepthwiseConvolution(const cv::dnn::LayerParams& p)
    {
        setParamsFrom(p);
        type = "LargeDepthwiseConvolution";  // none of OpenCV's fusions meant for its own convolution
        weights_ = p.blobs[0];
        bias_ = p.blobs.size() > 1 ? p.blobs[1].reshape(1, 1) : cv::Mat::zeros(1, weights_.size[0], CV_32F);
        // Only the first stride is read; suits has already required both to be equal.
        stride_ = p.get<cv::dnn::DictValue>("stride").getIntValue(0);
    }

    bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, int, std::vector<cv::dnn::MatShape>& outputs,
                         std::vector<cv::dnn::MatShape>&) const override
    {
        CV_Assert(inputs.size() == 1 && inputs[0].size() == 4 && inputs[0][1] == weights_.size[0]);
        cv::dnn::MatShape out = inputs[0];
        // SAME output is ceil(input / stride): 127 rows with stride 2 give (127 + 1) / 2 = 64.
        // Returning false keeps the output apart from the input.
        out[2] = (out[2] + stride_ - 1) / stride_;
        out[3] = (out[3] + stride_ - 1) / stride_;
        outputs.assign(1, out);
        return false;
    }

    // Taking the activation makes OpenCV fuse it into this layer; forward then applies it to each
    // plane just computed.
    bool setActivation(const cv::Ptr<cv::dnn::ActivationLayer>& layer) override
    {
        activation_ = layer;
        return true;
    }

    void forward(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs, cv::OutputArrayOfArrays) override
    {
        std::vector<cv::Mat> in, out;
        inputs.getMatVector(in);
        outputs.getMatVector(out);
        const cv::Mat& src = in[0];
        cv::Mat& dst = out[0];
        const int channels = src.size[1], planes = src.size[0] * channels;
        const int h = src.size[2], w = src.size[3], oh = dst.size[2], ow = dst.size[3];
        const int kh = weights_.size[2], kw = weights_.size[3];
        // TensorFlow's SAME: the odd pixel of padding goes after.
        const int top = std::max(0, (oh - 1) * stride_ + kh - h) / 2, left = std::max(0, (ow - 1) * stride_ + kw - w) / 2;
        // ph is exactly the padded height the output rows reach. The two extra vectors of width
        // keep the baseline loop's whole-vector reads past ow (doubled at stride 2) inside zeroed
        // memory.
        const int ph = (oh - 1) * stride_ + kh, pw = (ow - 1) * stride_ + kw + 2 * cv::v_float32::nlanes;
        const bool avx2 = dnn_kernels::haveAvx2Fma();
        // A plane is one (picture, channel) pair, in picture-major order, so plane % channels
        // selects the filter; planes are independent and split across threads.
        cv::parallel_for_(cv::Range(0, planes), [&](const cv::Range& range) {
            // The AVX2 loop reads up to 2 · ow + kw + 16 values from the start of each row.
            std::vector<float> padded(size_t(ph) * pw + 2 * size_t(pw) + 16), row(size_t(ow) + cv::v_float32::nlanes);
            std::vector<const float*> rows(kh);
            for (int plane = range.start; plane < range.end; ++plane) {
                const int c = plane % channels;
                // Refilled with zeros for every plane, because the copy below writes only the
                // interior and the border must stay zero.
                std::fill(padded.begin(), padded.end(), 0.f);
                const float* in = src.ptr<float>() + size_t(plane) * h * w;
                // The bounds clip the copy at ph rows and pw − left columns, so parts of the input
                // past the padded area are dropped.
                for (int y = 0; y < h && y + top < ph; ++y)
                    std::copy(in + size_t(y) * w, in + size_t(y) * w + std::min(w, pw - left), padded.data() + size_t(y + top) * pw + left);
                const float* k = weights_.ptr<float>() + size_t(c) * kh * kw;
                float* o = dst.ptr<float>() + size_t(plane) * oh * ow;
                for (int y = 0; y < oh; ++y) {
                    // The AVX2 kernel keeps its sums in registers and writes the output row
                    // directly; the baseline adds each tap into `row` and copies ow values at the
                    // end.
                    if (avx2) {
                        for (int ky = 0; ky < kh; ++ky) rows[ky] = padded.data() + size_t(y * stride_ + ky) * pw;
                        dnn_kernels::depthwiseRowAvx2(rows.data(), k, kh, kw, stride_, bias_.at<float>(c), o + size_t(y) * ow, ow);
                        continue;
                    }
                    // `row` starts at the bias; its extra vector of length takes the whole-vector
                    // stores past ow.
                    std::fill(row.begin(), row.end(), bias_.at<float>(c));
                    for (int ky = 0; ky < kh; ++ky)
                        for (int kx = 0; kx < kw; ++kx)
                            addScaled(row.data(), padded.data() + size_t(y * stride_ + ky) * pw + kx, k[ky * kw + kx], ow);
                    std::copy(row.begin(), row.begin() + ow, o + size_t(y) * ow);
                }
                // Applied in place to the finished plane, with [c, c + 1) as the channel range,
                // while the plane is still in the cache.
                if (activation_) activation_->forwardSlice(o, o, oh * ow, size_t(oh) * ow, c, c + 1);
            }
        });
    }

private:
    // row[x] += k · in[x · stride] for x < n; `row` and `in` may be read a vector past n.
    void addScaled(float* row, const float* in, float k, int n) const
    {
        const cv::v_float32 kv = cv::vx_setall_f32(k);
        constexpr int lanes = cv::v_float32::nlanes;
        if (stride_ == 1) {
            // The last vector may reach past n, which the room added to `row` and the padded rows
            // allows.
            for (int x = 0; x < n; x += lanes) cv::v_store(row + x, cv::v_fma(cv::vx_load(in + x), kv, cv::vx_load(row + x)));
        } else {
            for (int x = 0; x < n; x += lanes) {
                cv::v_float32 even, odd;
                // Deinterleaving splits 2·lanes inputs into even and odd places; the even ones,
                // in[2x], in[2x + 2] and so on, are the stride-2 samples, and the odd ones are not
                // used.
                cv::v_load_deinterleave(in + 2 * x, even, odd);
                cv::v_store(row + x, cv::v_fma(even, kv, cv::vx_load(row + x)));
            }
        }
    }

    cv::Mat weights_;  // channels × 1 × kh × kw
    cv::Mat bias_;     // 1 × channels
    int stride_ = 1;
    cv::Ptr<cv::dnn::ActivationLayer> activation_;
};

// The mean of each channel over its whole plane (global average pooling). OpenCV's pooling took
// 0.3 to 0.5 ms a picture for the network's ten (most of it on its 16 planes of 128 × 128); this
// takes about a seventh of that.
class GlobalAveragePooling final : public cv::dnn::Layer {
public:
    // Only global average pooling qualifies ("ave" in any case), and only without the per-axis
    // global_pooling_h, _w or _d keys, which this layer does not read.
    static bool suits(const cv::dnn::LayerParams& p)
    {
        return p.get<bool>("global_pooling", false) && cv::toLowerCase(p.get<cv::String>("pool", "max")) == "ave" &&
               !p.has("global_pooling_h") && !p.has("global_pooling_w") && !p.has("global_pooling_d");
    }

    explicit GlobalAveragePooling(const cv::dnn::LayerParams& p)
    {
        setParamsFrom(p);
        type = "GlobalAveragePooling";  // none of OpenCV's fusions meant for its own pooling
    }

    bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, int, std::vector<cv::dnn::MatShape>& outputs,
                         std::vector<cv::dnn::MatShape>&) const override
    {
        CV_Assert(inputs.size() == 1 && inputs[0].size() == 4);
        cv::dnn::MatShape out = inputs[0];
        // The output is N × C × 1 × 1: one value per plane.
        out[2] = out[3] = 1;
        outputs.assign(1, out);
        return false;
    }

    void forward(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs, cv::OutputArrayOfArrays) override
    {
        std::vector<cv::Mat> in, out;
        inputs.getMatVector(in);
        outputs.getMatVector(out);
        const cv::Mat& src = in[0];
        CV_Assert(src.type() == CV_32F && src.isContinuous() && out[0].isContinuous());
        // batch × channels planes of h·w values each, with one result written per plane in the
        // same order.
        planeMeans(src.ptr<float>(), src.size[0] * src.size[1], src.size[2] * src.size[3], out[0].ptr<float>());
    }
};

// A transposed convolution whose kernel equals its stride, without padding (each input pixel
// becomes its own block of output pixels): in this network the last layer, 16 planes of
// 128 × 128 to one of 256 × 256, for which OpenCV's general code took 0.3 to 0.5 ms; this takes
// about half of that.
class BlockTransposedConvolution final : public cv::dnn::Layer {
public:
    // Requires kernel size equal to stride on both axes and to the weight blob's sides, group 1,
    // all pads 0, all dilations 1, no adj, output_padding or out_size, and num_output and bias
    // matching the blob's second size. Under these rules each input pixel feeds its own kh × kw
    // block of the output and no two blocks overlap.
    static bool suits(const cv::dnn::LayerParams& p)
    {
        if (p.blobs.empty() || p.blobs.size() > 2 || p.blobs[0].dims != 4 || p.blobs[0].type() != CV_32F) return false;
        if (p.get<int>("group", 1) != 1 || p.has("adj") || p.has("output_padding") || p.has("out_size")) return false;
        if (!p.has("kernel_size") || !p.has("stride")) return false;
        const cv::dnn::DictValue kernel = p.get<cv::dnn::DictValue>("kernel_size");
        const cv::dnn::DictValue stride = p.get<cv::dnn::DictValue>("stride");
        if (kernel.size() != 2 || stride.size() != 2) return false;
        for (int i = 0; i < 2; ++i)
            if (kernel.getIntValue(i) != stride.getIntValue(i) || kernel.getIntValue(i) != p.blobs[0].size[2 + i]) return false;
        if (p.has("pad")) {
            const cv::dnn::DictValue pad = p.get<cv::dnn::DictValue>("pad");
            for (int i = 0; i < pad.size(); ++i)
                if (pad.getIntValue(i) != 0) return false;
        }
        if (p.has("dilation")) {
            const cv::dnn::DictValue dilation = p.get<cv::dnn::DictValue>("dilation");
            for (int i = 0; i < dilation.size(); ++i)
                if (dilation.getIntValue(i) != 1) return false;
        }
        const int outputs = p.blobs[0].size[1];
        return p.get<int>("num_output", outputs) == outputs && (p.blobs.size() < 2 || int(p.blobs[1].total()) == outputs);
    }

    explicit BlockTransposedConvolution(const cv::dnn::LayerParams& p)
    {
        setParamsFrom(p);
        type = "BlockTransposedConvolution";  // none of OpenCV's fusions meant for its own layer
        weights_ = p.blobs[0];
        bias_ = p.blobs.size() > 1 ? p.blobs[1].reshape(1, 1) : cv::Mat::zeros(1, weights_.size[1], CV_32F);
    }

    bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, int, std::vector<cv::dnn::MatShape>& outputs,
                         std::vector<cv::dnn::MatShape>&) const override
    {
        CV_Assert(inputs.size() == 1 && inputs[0].size() == 4 && inputs[0][1] == weights_.size[0]);
        cv::dnn::MatShape out = inputs[0];
        out[1] = weights_.size[1];
        // For example, 128 × 128 with a 2 × 2 kernel gives 256 × 256.
        out[2] *= weights_.size[2];
        out[3] *= weights_.size[3];
        outputs.assign(1, out);
        return false;
    }

    void forward(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs, cv::OutputArrayOfArrays) override
    {
        std::vector<cv::Mat> in, out;
        inputs.getMatVector(in);
        outputs.getMatVector(out);
        const cv::Mat& src = in[0];
        cv::Mat& dst = out[0];
        CV_Assert(src.type() == CV_32F && src.isContinuous() && dst.isContinuous());
        const int batch = src.size[0], cin = src.size[1], h = src.size[2], w = src.size[3];
        const int cout = weights_.size[1], kh = weights_.size[2], kw = weights_.size[3];
        const int ow = w * kw;
        // One row of sums per kernel column, each along the input row (so that it vectorises),
        // interleaved into the output row at the end.
        std::vector<float> sums(static_cast<size_t>(kw) * w);
        for (int n = 0; n < batch; ++n)
            for (int co = 0; co < cout; ++co)
                for (int y = 0; y < h; ++y)
                    for (int ky = 0; ky < kh; ++ky) {
                        // Each output row y·kh + ky starts from the bias and adds every input
                        // channel's input row y, scaled by weights_(ci, co, ky, kx).
                        std::fill(sums.begin(), sums.end(), bias_.at<float>(co));
                        for (int ci = 0; ci < cin; ++ci) {
                            const float* p = src.ptr<float>(n, ci) + size_t(y) * w;
                            const float* k = weights_.ptr<float>(ci, co) + ky * kw;
                            for (int kx = 0; kx < kw; ++kx) addScaled(sums.data() + size_t(kx) * w, p, k[kx], w);
                        }
                        float* o = dst.ptr<float>(n, co) + size_t(y * kh + ky) * ow;
                        int x = 0;
                        // For kw = 2, each interleaved store writes sums0[x] and sums1[x] to o[2x]
                        // and o[2x + 1]. The scalar loop finishes the rest of the row, and all of
                        // it for any other kw.
                        if (kw == 2) {
                            constexpr int lanes = cv::v_float32::nlanes;
                            for (; x + lanes <= w; x += lanes)
                                cv::v_store_interleave(o + 2 * x, cv::vx_load(sums.data() + x), cv::vx_load(sums.data() + w + x));
                        }
                        for (; x < w; ++x)
                            for (int kx = 0; kx < kw; ++kx) o[x * kw + kx] = sums[size_t(kx) * w + x];
                    }
    }

private:
    // sum[x] += k · in[x] for x < n.
    static void addScaled(float* sum, const float* in, float k, int n)
    {
        // Chosen on every call; haveAvx2Fma only reads its cached flag.
        if (dnn_kernels::haveAvx2Fma()) return dnn_kernels::addScaledAvx2(sum, in, k, n);
        int x = 0;
        const cv::v_float32 kv = cv::vx_setall_f32(k);
        for (; x + cv::v_float32::nlanes <= n; x += cv::v_float32::nlanes)
            cv::v_store(sum + x, cv::v_fma(cv::vx_load(in + x), kv, cv::vx_load(sum + x)));
        for (; x < n; ++x) sum[x] += k * in[x];
    }

    cv::Mat weights_;  // inputs × outputs × kh × kw
    cv::Mat bias_;     // 1 × outputs
};

cv::Ptr<cv::dnn::Layer> createPooling(cv::dnn::LayerParams& params)
{
    if (GlobalAveragePooling::suits(params)) return cv::makePtr<GlobalAveragePooling>(params);
    return cv::dnn::PoolingLayer::create(params);
}

cv::Ptr<cv::dnn::Layer> createDeconvolution(cv::dnn::LayerParams& params)
{
    if (BlockTransposedConvolution::suits(params)) return cv::makePtr<BlockTransposedConvolution>(params);
    return cv::dnn::DeconvolutionLayer::create(params);
}

// The stand-in `Fast` makes for `params`, or else OpenCV's own layer of kind L.
template <cv::Ptr<cv::dnn::Layer> (*Fast)(cv::dnn::LayerParams&), class L>
cv::Ptr<cv::dnn::Layer> fastOrOpenCv(cv::dnn::LayerParams& params)
{
    // Fast returns an empty pointer when it cannot serve these parameters, and OpenCV's layer is
    // made instead.
    if (cv::Ptr<cv::dnn::Layer> layer = Fast(params)) return layer;
    return L::create(params);
}

cv::Ptr<cv::dnn::Layer> createConvolution(cv::dnn::LayerParams& params)
{
    // The choice is tried in order: the large depthwise layer, then makeMatrixConvolution, then
    // OpenCV's convolution.
    if (LargeDepthwiseConvolution::suits(params)) return cv::makePtr<LargeDepthwiseConvolution>(params);
    if (cv::Ptr<cv::dnn::Layer> layer = makeMatrixConvolution(params)) return layer;
    return cv::dnn::ConvolutionLayer::create(params);
}

}  // namespace

void installFastDnnLayers()
{
    // call_once makes the registration run once even if several threads call this; later calls
    // return at once.
    static std::once_flag once;
    std::call_once(once, [] {
        cv::dnn::LayerFactory::registerLayer("HardSwish", HardSwishLayer::create);
        cv::dnn::LayerFactory::registerLayer("Sigmoid", SigmoidLayer::create);
        cv::dnn::LayerFactory::registerLayer("Convolution", createConvolution);
        cv::dnn::LayerFactory::registerLayer("Pooling", createPooling);
        cv::dnn::LayerFactory::registerLayer("Deconvolution", createDeconvolution);
        cv::dnn::LayerFactory::registerLayer("Eltwise", fastOrOpenCv<makeFastSum, cv::dnn::EltwiseLayer>);
        cv::dnn::LayerFactory::registerLayer("Resize", fastOrOpenCv<makeFastResize, cv::dnn::ResizeLayer>);
        cv::dnn::LayerFactory::registerLayer("Reduce", fastOrOpenCv<makeFastReduce, cv::dnn::ReduceLayer>);
    });
}

}  // namespace zv
