#include "render/dnn_fast_memory_layers.h"

#include <algorithm>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/dnn/all_layers.hpp>
#include <opencv2/dnn/shape_utils.hpp>
#include <vector>

namespace zv {

namespace {

// OpenCV's own layer of kind L for `params`.
template <class L>
cv::Ptr<cv::dnn::Layer> theirs(const cv::dnn::LayerParams& params)
{
    cv::dnn::LayerParams copy = params;
    return L::create(copy);
}

// A stand-in that keeps OpenCV's own layer for the shapes it does not cover: the shapes and the
// set-up are always OpenCV's, and once the network has fixed its shapes, `covers` says which of
// the two computes.
class WithOpenCvFallback : public cv::dnn::Layer {
public:
    WithOpenCvFallback(const cv::dnn::LayerParams& params, cv::Ptr<cv::dnn::Layer> theirs) : theirs_(std::move(theirs))
    {
        setParamsFrom(params);
    }

    bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, int requiredOutputs,
                         std::vector<cv::dnn::MatShape>& outputs, std::vector<cv::dnn::MatShape>& internals) const override
    {
        return theirs_->getMemoryShapes(inputs, requiredOutputs, outputs, internals);
    }

    void finalize(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs) override
    {
        theirs_->finalize(inputs, outputs);
        std::vector<cv::Mat> in, out;
        inputs.getMatVector(in);
        outputs.getMatVector(out);
        mine_ = covers(in, out);
    }

    void forward(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs, cv::OutputArrayOfArrays internals) override
    {
        if (!mine_) return theirs_->forward(inputs, outputs, internals);
        std::vector<cv::Mat> in, out;
        inputs.getMatVector(in);
        outputs.getMatVector(out);
        compute(in, out[0]);
    }

protected:
    virtual bool covers(const std::vector<cv::Mat>& in, const std::vector<cv::Mat>& out) const = 0;
    virtual void compute(const std::vector<cv::Mat>& in, cv::Mat& out) const = 0;

    const cv::Ptr<cv::dnn::Layer> theirs_;

private:
    bool mine_ = false;
};

// The sum of equal-shaped inputs, with the activation OpenCV may hand it applied to each block
// of channels as soon as it is summed.
class PlainSum final : public WithOpenCvFallback {
public:
    static bool suits(const cv::dnn::LayerParams& p)
    {
        return cv::toLowerCase(p.get<cv::String>("operation", "sum")) == "sum" && !p.has("coeff");
    }

    explicit PlainSum(const cv::dnn::LayerParams& p) : WithOpenCvFallback(p, theirs<cv::dnn::EltwiseLayer>(p))
    {
        type = "PlainSum";  // none of OpenCV's fusions meant for its own layer
    }

    bool setActivation(const cv::Ptr<cv::dnn::ActivationLayer>& layer) override
    {
        if (!theirs_->setActivation(layer)) return false;
        activation_ = layer;
        return true;
    }

private:
    bool covers(const std::vector<cv::Mat>& in, const std::vector<cv::Mat>& out) const override
    {
        if (in.size() < 2 || out.size() != 1 || out[0].dims != 4 || out[0].type() != CV_32F || !out[0].isContinuous())
            return false;
        for (const cv::Mat& m : in)
            if (m.type() != CV_32F || !m.isContinuous() || cv::dnn::shape(m) != cv::dnn::shape(out[0])) return false;
        return true;
    }

    void compute(const std::vector<cv::Mat>& in, cv::Mat& out) const override
    {
        const int channels = out.size[1], plane = out.size[2] * out.size[3];
        const int planes = out.size[0] * channels;
        // Blocks of planes of about 16 K values, each summed and activated while in the cache.
        const int perJob = std::max(1, 16384 / std::max(1, plane));
        cv::parallel_for_(cv::Range(0, (planes + perJob - 1) / perJob), [&](const cv::Range& range) {
            for (int job = range.start; job < range.end; ++job) {
                const int first = job * perJob, last = std::min(planes, first + perJob);
                const size_t begin = size_t(first) * plane, count = size_t(last - first) * plane;
                float* o = out.ptr<float>() + begin;
                add(in[0].ptr<float>() + begin, in[1].ptr<float>() + begin, o, count);
                for (size_t k = 2; k < in.size(); ++k) add(o, in[k].ptr<float>() + begin, o, count);
                if (activation_)
                    for (int p = first; p < last; ++p)
                        activation_->forwardSlice(out.ptr<float>() + size_t(p) * plane, out.ptr<float>() + size_t(p) * plane,
                                                  plane, size_t(plane), p % channels, p % channels + 1);
            }
        });
    }

    // out[i] = a[i] + b[i]; `out` may be `a` or `b`.
    static void add(const float* a, const float* b, float* out, size_t n)
    {
        size_t i = 0;
#if CV_SIMD
        constexpr size_t lanes = cv::v_float32::nlanes;
        for (; i + lanes <= n; i += lanes) cv::v_store(out + i, cv::vx_load(a + i) + cv::vx_load(b + i));
#endif
        for (; i < n; ++i) out[i] = a[i] + b[i];
    }

    cv::Ptr<cv::dnn::ActivationLayer> activation_;
};

// Bilinear doubling of each plane with half-pixel centres (what cv::resize does): each output
// row mixes two input rows 3 : 1, and each pixel of the mixed row makes two output pixels, mixed
// 3 : 1 with its left and with its right neighbour; at the edges the nearest row or pixel stands
// in for the missing one.
class DoublingResize final : public WithOpenCvFallback {
public:
    static bool suits(const cv::dnn::LayerParams& p)
    {
        return p.get<cv::String>("interpolation", "") == "opencv_linear";
    }

    explicit DoublingResize(const cv::dnn::LayerParams& p) : WithOpenCvFallback(p, theirs<cv::dnn::ResizeLayer>(p))
    {
        type = "DoublingResize";  // none of OpenCV's fusions meant for its own layer
    }

private:
    bool covers(const std::vector<cv::Mat>& in, const std::vector<cv::Mat>& out) const override
    {
        if (in.size() != 1 || out.size() != 1 || in[0].dims != 4 || out[0].dims != 4) return false;
        const cv::Mat &a = in[0], &b = out[0];
        return a.type() == CV_32F && b.type() == CV_32F && a.isContinuous() && b.isContinuous() && a.size[0] == b.size[0] &&
               a.size[1] == b.size[1] && b.size[2] == 2 * a.size[2] && b.size[3] == 2 * a.size[3];
    }

    void compute(const std::vector<cv::Mat>& in, cv::Mat& out) const override
    {
        const cv::Mat& src = in[0];
        const int planes = src.size[0] * src.size[1], h = src.size[2], w = src.size[3];
        cv::parallel_for_(cv::Range(0, planes), [&](const cv::Range& range) {
            // The mixed row with its edge pixel repeated on both sides.
            std::vector<float> mixed(size_t(w) + 2);
            for (int plane = range.start; plane < range.end; ++plane) {
                const float* p = src.ptr<float>() + size_t(plane) * h * w;
                float* o = out.ptr<float>() + size_t(plane) * 4 * h * w;
                for (int oy = 0; oy < 2 * h; ++oy) {
                    const int near = oy / 2, far = std::clamp(oy % 2 ? near + 1 : near - 1, 0, h - 1);
                    mix(p + size_t(near) * w, p + size_t(far) * w, mixed.data() + 1, w);
                    mixed[0] = mixed[1];
                    mixed[size_t(w) + 1] = mixed[size_t(w)];
                    spread(mixed.data() + 1, o + size_t(oy) * 2 * w, w);
                }
            }
        });
    }

    // out[i] = ¾ near[i] + ¼ far[i]
    static void mix(const float* near, const float* far, float* out, int n)
    {
        int i = 0;
#if CV_SIMD
        const cv::v_float32 three = cv::vx_setall_f32(0.75f), one = cv::vx_setall_f32(0.25f);
        for (; i + cv::v_float32::nlanes <= n; i += cv::v_float32::nlanes)
            cv::v_store(out + i, cv::v_fma(cv::vx_load(near + i), three, cv::vx_load(far + i) * one));
#endif
        for (; i < n; ++i) out[i] = 0.75f * near[i] + 0.25f * far[i];
    }

    // out[2i] = ¾ row[i] + ¼ row[i − 1], out[2i + 1] = ¾ row[i] + ¼ row[i + 1]; row[−1] and row[n]
    // must be readable.
    static void spread(const float* row, float* out, int n)
    {
        int i = 0;
#if CV_SIMD
        const cv::v_float32 three = cv::vx_setall_f32(0.75f), one = cv::vx_setall_f32(0.25f);
        for (; i + cv::v_float32::nlanes <= n; i += cv::v_float32::nlanes) {
            const cv::v_float32 centre = cv::vx_load(row + i) * three;
            cv::v_store_interleave(out + 2 * i, cv::v_fma(cv::vx_load(row + i - 1), one, centre),
                                   cv::v_fma(cv::vx_load(row + i + 1), one, centre));
        }
#endif
        for (; i < n; ++i) {
            out[2 * i] = 0.75f * row[i] + 0.25f * row[i - 1];
            out[2 * i + 1] = 0.75f * row[i] + 0.25f * row[i + 1];
        }
    }
};

// The mean of each plane of a 4-D input, as OpenCV's reduction over its last two axes gives it
// (in whatever shape OpenCV's layer gives it: the layer keeps the shapes).
class PlaneMean final : public WithOpenCvFallback {
public:
    static bool suits(const cv::dnn::LayerParams& p)
    {
        if (cv::toUpperCase(p.get<cv::String>("reduce", "")) != "AVE" || !p.has("axes")) return false;
        const cv::dnn::DictValue& axes = p.get<cv::dnn::DictValue>("axes");
        return axes.size() == 2 && axes.getIntValue(0) == 2 && axes.getIntValue(1) == 3;
    }

    explicit PlaneMean(const cv::dnn::LayerParams& p) : WithOpenCvFallback(p, theirs<cv::dnn::ReduceLayer>(p))
    {
        type = "PlaneMean";  // none of OpenCV's fusions meant for its own layer
    }

private:
    bool covers(const std::vector<cv::Mat>& in, const std::vector<cv::Mat>& out) const override
    {
        return in.size() == 1 && out.size() == 1 && in[0].dims == 4 && in[0].type() == CV_32F && in[0].isContinuous() &&
               out[0].type() == CV_32F && out[0].isContinuous() && out[0].total() == size_t(in[0].size[0]) * in[0].size[1];
    }

    void compute(const std::vector<cv::Mat>& in, cv::Mat& out) const override
    {
        const cv::Mat& src = in[0];
        planeMeans(src.ptr<float>(), src.size[0] * src.size[1], src.size[2] * src.size[3], out.ptr<float>());
    }
};

}  // namespace

void planeMeans(const float* planes, int count, int area, float* means)
{
    for (int k = 0; k < count; ++k, planes += area) {
        // Eight running sums, so that the loop vectorises and long planes lose little precision.
        float sums[8] = {};
        int i = 0;
        for (; i + 8 <= area; i += 8)
            for (int j = 0; j < 8; ++j) sums[j] += planes[i + j];
        double sum = 0;
        for (float s : sums) sum += s;
        for (; i < area; ++i) sum += planes[i];
        means[k] = float(sum / area);
    }
}

cv::Ptr<cv::dnn::Layer> makeFastReduce(cv::dnn::LayerParams& params)
{
    if (PlaneMean::suits(params)) return cv::makePtr<PlaneMean>(params);
    return nullptr;
}

cv::Ptr<cv::dnn::Layer> makeFastSum(cv::dnn::LayerParams& params)
{
    if (PlainSum::suits(params)) return cv::makePtr<PlainSum>(params);
    return nullptr;
}

cv::Ptr<cv::dnn::Layer> makeFastResize(cv::dnn::LayerParams& params)
{
    if (DoublingResize::suits(params)) return cv::makePtr<DoublingResize>(params);
    return nullptr;
}

}  // namespace zv
