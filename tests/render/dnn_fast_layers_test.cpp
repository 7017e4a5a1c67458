// The stand-ins for OpenCV DNN layers give what OpenCV's own layers give for the same parameters
// and input, for the shapes of the person network and for others (odd sizes, other kernels,
// several pictures); parameters they do not cover still reach OpenCV's own code.
#include "render/dnn_fast_layers.h"

#include <gtest/gtest.h>

#include <opencv2/dnn.hpp>
#include <opencv2/dnn/all_layers.hpp>
#include <opencv2/dnn/layer.details.hpp>
#include <opencv2/dnn/shape_utils.hpp>

#include <string>
#include <vector>

namespace zv {
namespace {

// `layer`'s output for `inputs`, run on its own.
cv::Mat run(const cv::Ptr<cv::dnn::Layer>& layer, std::vector<cv::Mat> inputs)
{
    // The layer reports its output and scratch shapes for the input shapes, so the blobs are sized
    // to match before anything runs; only the first output is returned, and `at(0)` throws if the
    // layer reports none.
    std::vector<cv::dnn::MatShape> inShapes, outShapes, internalShapes;
    for (const cv::Mat& m : inputs) inShapes.push_back(cv::dnn::shape(m));
    layer->getMemoryShapes(inShapes, 1, outShapes, internalShapes);
    std::vector<cv::Mat> outputs, internals;
    for (const cv::dnn::MatShape& s : outShapes) outputs.emplace_back(s, CV_32F);
    for (const cv::dnn::MatShape& s : internalShapes) internals.emplace_back(s, CV_32F);
    // `finalize` sees the inputs and the allocated outputs, and it is called before `forward`, the
    // order an OpenCV network uses.
    layer->finalize(cv::InputArrayOfArrays(inputs), cv::OutputArrayOfArrays(outputs));
    layer->forward(inputs, outputs, internals);
    return outputs.at(0);
}

// Uniform values in [-1, 1) from a fixed seed, so every run, and both layers in a comparison, see
// the same weights and inputs.
cv::Mat randomBlob(std::vector<int> shape, uint64_t seed)
{
    cv::Mat blob(int(shape.size()), shape.data(), CV_32F);
    cv::RNG(seed).fill(blob, cv::RNG::UNIFORM, -1.0, 1.0);
    return blob;
}

// Packs the integers into an OpenCV array parameter, the form `kernel_size`, `stride`, `pad` and
// `axes` are read in here.
cv::dnn::DictValue ints(std::vector<int> values)
{
    return cv::dnn::DictValue::arrayInt(values.data(), int(values.size()));
}

class DnnFastLayers : public ::testing::Test {
protected:
    // Runs before each test, so the factory calls in `expectSame` go through whatever
    // `installFastDnnLayers` registered.
    void SetUp() override { installFastDnnLayers(); }

    // The factory's layer (a stand-in where one applies) against OpenCV's own.
    // `activation`: a ReLU handed to both layers to apply to their output, as OpenCV's fusion does.
    static void expectSame(const std::string& type, cv::dnn::LayerParams params, const std::vector<cv::Mat>& inputs,
                           const cv::Ptr<cv::dnn::Layer>& theirs, const std::string& what, bool activation = false)
    {
        // Only the factory's copy of the parameters gets the name and type; `theirs` was built by
        // the caller beforehand.
        params.name = what;
        params.type = type;
        const cv::Ptr<cv::dnn::Layer> ours = cv::dnn::LayerFactory::createLayerInstance(type, params);
        ASSERT_TRUE(ours) << what;
        if (activation) {
            cv::dnn::LayerParams relu;
            // Each layer gets its own ReLU instance, so the two layers share no activation object.
            const cv::Ptr<cv::dnn::ActivationLayer> a = cv::dnn::ReLULayer::create(relu), b = cv::dnn::ReLULayer::create(relu);
            // Both layers must accept the ReLU; if either refused, they would be compared without
            // it and the fused path would go untested.
            ASSERT_TRUE(ours->setActivation(a) && theirs->setActivation(b)) << what;
        }
        // Both layers run on the same input blobs.
        const cv::Mat got = run(ours, inputs), expected = run(theirs, inputs);
        // Shapes are checked first, so the element comparison below only runs on blobs of equal
        // size.
        ASSERT_EQ(cv::dnn::shape(got), cv::dnn::shape(expected)) << what;
        // The largest absolute difference of any element must stay within 1e-4, which leaves room
        // for sums taken in a different order; the factory layer's type string is added to the
        // failure message.
        EXPECT_LE(cv::norm(got, expected, cv::NORM_INF), 1e-4) << what << " (" << ours->type << ")";
    }
};

TEST_F(DnnFastLayers, ConvolutionsMatchOpenCv)
{
    const struct {
        const char* what;
        std::vector<int> input;  // N, C, H, W
        int outputs;
        int kernel, stride;
        const char* padding;  // "SAME", or explicit pads of 1
        bool bias, relu;
    } cases[] = {
        {"1 x 1, the network's largest", {1, 16, 128, 128}, 16, 1, 1, "SAME", true, true},
        {"1 x 1, outputs not a multiple of four, odd plane, two pictures", {2, 5, 7, 9}, 7, 1, 1, "SAME", true, false},
        {"1 x 1 on a single pixel, no bias", {1, 96, 1, 1}, 24, 1, 1, "SAME", false, true},
        {"1 x 1, many channels, small plane", {1, 144, 8, 8}, 48, 1, 1, "SAME", true, false},
        {"the network's first layer: 3 x 3, stride 2", {1, 3, 256, 256}, 16, 3, 2, "SAME", true, true},
        {"3 x 3, stride 2, odd sizes, two pictures", {2, 3, 9, 11}, 5, 3, 2, "SAME", true, false},
        {"3 x 3, stride 1, no bias", {1, 2, 7, 5}, 3, 3, 1, "SAME", false, true},
        {"5 x 5, stride 2, one channel", {1, 1, 10, 13}, 2, 5, 2, "SAME", true, false},
        {"1 x 1, stride 2: OpenCV's own", {1, 4, 6, 6}, 4, 1, 2, "SAME", true, false},
        {"explicit padding: OpenCV's own", {1, 3, 6, 6}, 4, 3, 1, "pads", true, false},
        {"too many taps: OpenCV's own", {1, 8, 6, 6}, 4, 3, 1, "SAME", true, true},
    };
    for (const auto& c : cases) {
        cv::dnn::LayerParams p;
        // Weights are laid out as outputs × input channels × kernel × kernel, e.g. {16, 16, 1, 1}
        // for the first case.
        p.blobs.push_back(randomBlob({c.outputs, c.input[1], c.kernel, c.kernel}, 31));
        if (c.bias) p.blobs.push_back(randomBlob({c.outputs}, 32));
        p.set("kernel_size", ints({c.kernel, c.kernel}));
        p.set("stride", ints({c.stride, c.stride}));
        p.set("dilation", ints({1, 1}));
        // For a 3 × 3 kernel at stride 1, pads of 1 on every side keep a 6 × 6 plane at 6 × 6, the
        // same size SAME gives, but by a different setting.
        if (std::string(c.padding) == "SAME")
            p.set("pad_mode", cv::String("SAME"));
        else
            p.set("pad", ints({1, 1, 1, 1}));
        p.set("num_output", c.outputs);
        p.set("bias_term", c.bias);
        const cv::Mat input = randomBlob(c.input, 33);
        // The copy is what OpenCV's own layer is built from.
        cv::dnn::LayerParams theirs = p;
        // `c.relu` decides whether both layers get a fused ReLU.
        expectSame("Convolution", p, {input}, cv::dnn::ConvolutionLayer::create(theirs), c.what, c.relu);
    }
}

TEST_F(DnnFastLayers, TransposedConvolutionMatchesOpenCv)
{
    const struct {
        const char* what;
        std::vector<int> input;  // N, C, H, W
        int outputs;
        int kernel, stride, pad;
        bool bias;
    } cases[] = {
        {"the network's last layer", {1, 16, 128, 128}, 1, 2, 2, 0, true},
        {"odd sizes, several outputs", {1, 3, 7, 9}, 5, 2, 2, 0, true},
        {"kernel and stride 3, no bias", {2, 4, 5, 6}, 2, 3, 3, 0, false},
        {"padded: OpenCV's own", {1, 4, 6, 6}, 2, 2, 2, 1, true},
        {"overlapping kernel: OpenCV's own", {1, 4, 6, 6}, 2, 3, 2, 0, true},
    };
    for (const auto& c : cases) {
        cv::dnn::LayerParams p;
        // Transposed-convolution weights are input channels × outputs × kernel × kernel, the
        // reverse of convolution; with kernel 2, stride 2 and no padding, (128 − 1) · 2 + 2 = 256,
        // so each plane doubles.
        p.blobs.push_back(randomBlob({c.input[1], c.outputs, c.kernel, c.kernel}, 11));
        if (c.bias) p.blobs.push_back(randomBlob({c.outputs}, 12));
        p.set("kernel_size", ints({c.kernel, c.kernel}));
        p.set("stride", ints({c.stride, c.stride}));
        p.set("pad", ints({c.pad, c.pad, c.pad, c.pad}));
        p.set("num_output", c.outputs);
        p.set("bias_term", c.bias);
        const cv::Mat input = randomBlob(c.input, 13);
        cv::dnn::LayerParams theirs = p;
        expectSame("Deconvolution", p, {input}, cv::dnn::DeconvolutionLayer::create(theirs), c.what);
    }
}

TEST_F(DnnFastLayers, GlobalAveragePoolingMatchesOpenCv)
{
    const struct {
        const char* what;
        std::vector<int> input;
        const char* pool;
        bool global;
    } cases[] = {
        {"the network's largest", {1, 16, 128, 128}, "AVE", true},
        {"odd plane, several pictures", {2, 3, 7, 5}, "AVE", true},
        {"a single pixel", {1, 96, 1, 1}, "AVE", true},
        {"maximum: OpenCV's own", {1, 4, 6, 6}, "MAX", true},
        {"windowed average: OpenCV's own", {1, 4, 6, 6}, "AVE", false},
    };
    for (const auto& c : cases) {
        cv::dnn::LayerParams p;
        p.set("pool", cv::String(c.pool));
        // Global pooling reduces each plane to one value, e.g. {2, 3, 7, 5} to {2, 3, 1, 1}; the
        // windowed case takes 2 × 2 windows at stride 2, so 6 × 6 becomes 3 × 3.
        if (c.global) {
            p.set("global_pooling", true);
        } else {
            p.set("kernel_size", ints({2, 2}));
            p.set("stride", ints({2, 2}));
        }
        const cv::Mat input = randomBlob(c.input, 21);
        cv::dnn::LayerParams theirs = p;
        expectSame("Pooling", p, {input}, cv::dnn::PoolingLayer::create(theirs), c.what);
    }
}

TEST_F(DnnFastLayers, SumsMatchOpenCv)
{
    const struct {
        const char* what;
        std::vector<int> shape;
        int inputs;
        const char* operation;
        bool relu;
    } cases[] = {
        {"the network's largest", {1, 16, 128, 128}, 2, "sum", true},
        {"three inputs, odd planes, two pictures", {2, 3, 5, 7}, 3, "sum", false},
        {"small planes", {1, 96, 2, 3}, 2, "sum", true},
        {"maximum: OpenCV's own", {1, 4, 6, 6}, 2, "max", false},
    };
    for (const auto& c : cases) {
        cv::dnn::LayerParams p;
        p.set("operation", cv::String(c.operation));
        std::vector<cv::Mat> inputs;
        // Seeds 41, 42, 43… give each input different values, so a layer that read one input twice
        // would not match.
        for (int i = 0; i < c.inputs; ++i) inputs.push_back(randomBlob(c.shape, 41 + uint64_t(i)));
        cv::dnn::LayerParams theirs = p;
        // A `relu` case checks the ReLU applied after the sum.
        expectSame("Eltwise", p, inputs, cv::dnn::EltwiseLayer::create(theirs), c.what, c.relu);
    }
}

TEST_F(DnnFastLayers, BilinearResizesMatchOpenCv)
{
    const struct {
        const char* what;
        std::vector<int> input;
        int height, width;
    } cases[] = {
        {"doubling, many small planes", {1, 128, 16, 16}, 32, 32},
        {"doubling the network's largest", {1, 16, 64, 64}, 128, 128},
        {"doubling odd sizes, two pictures", {2, 3, 5, 7}, 10, 14},
        {"doubling a single pixel", {1, 2, 1, 1}, 2, 2},
        {"other sizes: OpenCV's own", {1, 2, 5, 5}, 7, 9},
    };
    for (const auto& c : cases) {
        cv::dnn::LayerParams p;
        // Linear interpolation with half-pixel coordinates and unaligned corners; the doubling
        // cases give e.g. 5 × 7 to 10 × 14, while the last case goes from 5 × 5 to 7 × 9.
        p.set("interpolation", cv::String("opencv_linear"));
        p.set("coordinate_transformation_mode", cv::String("half_pixel"));
        p.set("align_corners", false);
        p.set("height", c.height);
        p.set("width", c.width);
        cv::dnn::LayerParams theirs = p;
        expectSame("Resize", p, {randomBlob(c.input, 51)}, cv::dnn::ResizeLayer::create(theirs), c.what);
    }
}

TEST_F(DnnFastLayers, PlaneMeansMatchOpenCv)
{
    const struct {
        const char* what;
        std::vector<int> input;
        const char* reduce;
    } cases[] = {
        {"the wide network's largest", {1, 16, 36, 64}, "AVE"},
        {"odd planes, two pictures", {2, 5, 3, 7}, "AVE"},
        {"maximum: OpenCV's own", {1, 4, 6, 6}, "MAX"},
    };
    for (const auto& c : cases) {
        cv::dnn::LayerParams p;
        p.set("reduce", cv::String(c.reduce));
        // Reduces over height and width, with `deleted_dims` giving their sizes, and keeps them as
        // size 1, so {2, 5, 3, 7} becomes {2, 5, 1, 1}.
        p.set("axes", ints({2, 3}));
        p.set("deleted_dims", ints({c.input[2], c.input[3]}));
        p.set("keepdims", true);
        cv::dnn::LayerParams theirs = p;
        expectSame("Reduce", p, {randomBlob(c.input, 61)}, cv::dnn::ReduceLayer::create(theirs), c.what);
    }
}

}  // namespace
}  // namespace zv
