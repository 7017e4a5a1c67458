// The network person segmenter: the converted network against the independent evaluation of the
// original graph, masks on real photographs with and without people, concurrent use, and the
// files it refuses.
#include "render/dnn_person_segmenter.h"

#include "render/dnn_fast_layers.h"

#include "imaging/picture_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>

namespace zv {
namespace {

namespace fs = std::filesystem;

const fs::path kModelDir = ZV_PERSON_MODEL_DIR;
// Public-domain sample photographs shipped by Debian's python3-skimage.
const fs::path kPhotos = "/usr/lib/python3/dist-packages/skimage/data";

PersonModelFiles builtFiles()
{
    return {kModelDir / "selfie_segmentation.onnx", installedPersonModelFiles().faceCascade,
            kModelDir / "selfie_segmentation_landscape.onnx"};
}

class DnnPersonSegmenter : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const fs::path& model : {builtFiles().model, builtFiles().landscapeModel})
            if (!fs::exists(model))
                GTEST_SKIP() << "The person model was not made (" << model
                             << " is missing: no npm registry or converter at build time).";
        ASSERT_FALSE(builtFiles().faceCascade.empty()) << "OpenCV's face cascades (opencv-data) are missing";
    }

    static Image photo(const std::string& name)
    {
        const fs::path path = kPhotos / name;
        Image image = loadPicture(path.string());
        EXPECT_FALSE(image.isNull()) << path << " (python3-skimage) could not be read";
        return image;
    }

    // The mask laid over `size` pixels, 0...255 grey, rows from the top.
    static cv::Mat maskOver(const Image& mask, cv::Size size)
    {
        cv::Mat grey;
        cv::extractChannel(mask.mat(), grey, 0);
        cv::Mat scaled;
        cv::resize(grey, scaled, size, 0, 0, cv::INTER_LINEAR);
        return scaled;
    }

    // The top of `picture` cut to 16:9, as a wide camera frames a person.
    static Image wide(const Image& picture)
    {
        const int width = picture.width(), height = std::min(picture.height(), width * 9 / 16);
        Image out(PixelRect{0, 0, width, height});
        cv::Mat target = out.mat();
        picture.mat()(cv::Rect(0, 0, width, height)).copyTo(target);
        return out;
    }
};

TEST_F(DnnPersonSegmenter, ConvertedNetworksMatchTheOriginalGraphsEvaluatedIndependently)
{
    installFastDnnLayers();  // as the segmenter runs them
    const struct {
        const char* name;
        int height, width;
    } networks[] = {{"selfie_segmentation", 256, 256}, {"selfie_segmentation_landscape", 144, 256}};
    for (const auto& n : networks) {
        SCOPED_TRACE(n.name);
        // Written by the converter: a fixed input and the original graph's output for it,
        // evaluated in double precision straight from the TensorFlow Lite operators.
        std::ifstream in(kModelDir / (std::string(n.name) + ".check"), std::ios::binary);
        ASSERT_TRUE(in) << "the conversion check file is missing";
        char magic[8];
        uint32_t size[2];
        in.read(magic, 8);
        in.read(reinterpret_cast<char*>(size), sizeof size);
        ASSERT_TRUE(in && std::memcmp(magic, "ZVCHECK1", 8) == 0);
        const int h = int(size[0]), w = int(size[1]);
        ASSERT_EQ(h, n.height);
        ASSERT_EQ(w, n.width);
        cv::Mat input(h, w, CV_32FC3), expected(h, w, CV_32F);
        in.read(reinterpret_cast<char*>(input.data), std::streamsize(input.total() * input.elemSize()));
        in.read(reinterpret_cast<char*>(expected.data), std::streamsize(expected.total() * expected.elemSize()));
        ASSERT_TRUE(in);

        cv::dnn::Net net = cv::dnn::readNetFromONNX((kModelDir / (std::string(n.name) + ".onnx")).string());
        net.setInput(cv::dnn::blobFromImage(input));
        const cv::Mat out = net.forward();
        ASSERT_EQ(out.total(), size_t(h) * w);
        const cv::Mat got(h, w, CV_32F, const_cast<float*>(out.ptr<float>()));
        double low = 0, high = 0;
        cv::minMaxLoc(expected, &low, &high);
        EXPECT_LT(low, 0.05);  // the check input holds both person and background
        EXPECT_GT(high, 0.95);
        EXPECT_LE(cv::norm(got, expected, cv::NORM_INF), 1e-4);
    }
}

TEST_F(DnnPersonSegmenter, PersonIsCoveredAndLittleElse)
{
    auto segmenter = makeDnnPersonSegmenter(builtFiles());
    ASSERT_TRUE(segmenter);
    const Image picture = photo("astronaut.png");
    ASSERT_FALSE(picture.isNull());
    const std::optional<Image> mask = segmenter->personMask(picture);
    ASSERT_TRUE(mask);

    // Outlines drawn by hand over the 512 × 512 photograph (top-left origin): the astronaut, and
    // the helmet she holds in front of her.
    const std::vector<cv::Point> person = {{225, 15},  {280, 35},  {300, 80},  {295, 130}, {305, 160},
                                           {310, 230}, {350, 270}, {362, 330}, {330, 360}, {290, 420},
                                           {280, 511}, {25, 511},  {20, 420},  {30, 300},  {70, 245},
                                           {120, 215}, {120, 185}, {160, 150}, {150, 90},  {170, 30}};
    const std::vector<cv::Point> helmet = {{280, 511}, {285, 420}, {330, 365}, {400, 345},
                                           {460, 360}, {500, 420}, {511, 511}};
    cv::Mat personArea(512, 512, CV_8U, cv::Scalar(0)), heldArea(512, 512, CV_8U, cv::Scalar(0));
    cv::fillPoly(personArea, std::vector{person}, 255);
    cv::fillPoly(heldArea, std::vector{person, helmet}, 255);

    // The share of the person the mask covers, and the share of the mask outside her and the
    // helmet, over the picture's top `rows` rows (a 4:3 cut keeps the top three quarters).
    auto shares = [&](const Image& m, int rows) {
        const cv::Rect top(0, 0, 512, rows);
        const cv::Mat marked = maskOver(m, {512, rows}) >= 128;
        const cv::Mat person = personArea(top), held = heldArea(top);
        return std::pair{cv::countNonZero(marked & person) / double(cv::countNonZero(person)),
                         cv::countNonZero(marked & ~held) / double(cv::countNonZero(marked))};
    };
    const auto [covered, outside] = shares(*mask, 512);
    EXPECT_GE(covered, 0.9);
    EXPECT_LE(outside, 0.06);  // measured: 0.96 covered, 0.035 outside
    // Cut to 4:3 (the general network then runs with fewer rows), as well.
    Image fourThree(PixelRect{0, 0, 512, 384});
    cv::Mat fourThreeView = fourThree.mat();
    picture.mat()(cv::Rect(0, 0, 512, 384)).copyTo(fourThreeView);
    const std::optional<Image> cutMask = segmenter->personMask(fourThree);
    ASSERT_TRUE(cutMask);
    EXPECT_EQ(cutMask->height() * 4, cutMask->width() * 3);  // the network's own 4:3 shape
    const auto [cutCovered, cutOutside] = shares(*cutMask, 384);
    EXPECT_GE(cutCovered, 0.9);
    EXPECT_LE(cutOutside, 0.06);  // measured: 0.94 covered, 0.03 outside
    // The wall between the flag and her head, and beside the shuttle, stays out.
    EXPECT_LT(maskOver(*mask, {512, 512}).at<uint8_t>(60, 110), 30);
    EXPECT_LT(maskOver(*mask, {512, 512}).at<uint8_t>(150, 340), 30);

    // She is found however a camera frames her: cut to 4:3 or 16:9 at several sizes, mirrored,
    // small in a wide frame, in dim light.
    const cv::Mat full = picture.mat();
    auto framed = [&](int width, int height) {
        cv::Mat scaled;
        cv::resize(full, scaled, cv::Size(width, width), 0, 0, cv::INTER_AREA);
        Image out(PixelRect{0, 0, width, height});
        cv::Mat target = out.mat();
        scaled(cv::Rect(0, 0, width, height)).copyTo(target);
        return out;
    };
    Image mirrored(picture.extent()), small(PixelRect{0, 0, 640, 360}), dim(picture.extent());
    cv::Mat mirroredView = mirrored.mat(), smallView = small.mat(), dimView = dim.mat();
    cv::flip(full, mirroredView, 1);
    smallView.setTo(cv::Scalar(200, 200, 190, 255));
    cv::resize(full, smallView(cv::Rect(200, 104, 256, 256)), cv::Size(256, 256), 0, 0, cv::INTER_AREA);
    cv::multiply(full, cv::Scalar(0.55, 0.55, 0.55, 1), dimView);
    const struct {
        const char* what;
        Image image;
    } framings[] = {{"320 x 240", framed(320, 240)},   {"640 x 480", framed(640, 480)},
                    {"1280 x 720", framed(1280, 720)}, {"640 x 360", framed(640, 360)},
                    {"3:2", framed(480, 320)},         {"mirrored", mirrored},
                    {"small in a wide frame", small},  {"dim", dim},
                    {"dim and wide", wide(dim)},       {"mirrored and wide", wide(mirrored)}};
    for (const auto& f : framings) EXPECT_TRUE(segmenter->personMask(f.image)) << f.what;
}

TEST_F(DnnPersonSegmenter, PicturesWithoutPeopleGiveNoMask)
{
    auto segmenter = makeDnnPersonSegmenter(builtFiles());
    ASSERT_TRUE(segmenter);
    // The network alone marks most of these (the cat, the coins, the logo, the coffee cup) as a
    // person.
    for (const char* name : {"chelsea.png", "coffee.png", "coins.png", "logo.png", "motorcycle_left.png",
                             "retina.jpg", "rocket.jpg"}) {
        const Image picture = photo(name);
        if (picture.isNull()) continue;
        EXPECT_FALSE(segmenter->personMask(picture)) << name;
    }
    // The same cut to 16:9, for the network of wide pictures.
    for (const char* name : {"chelsea.png", "coffee.png", "coins.png", "logo.png", "motorcycle_left.png",
                             "retina.jpg", "rocket.jpg"}) {
        const Image picture = photo(name);
        if (picture.isNull()) continue;
        EXPECT_FALSE(segmenter->personMask(wide(picture))) << name << " cut to 16:9";
    }
    for (const PixelRect extent : {PixelRect{0, 0, 320, 240}, PixelRect{0, 0, 640, 360}}) {
        Image blank(extent);
        blank.fill(Color::rgb(0.8, 0.8, 0.75));
        EXPECT_FALSE(segmenter->personMask(blank)) << extent.width << " x " << extent.height;
    }
    EXPECT_FALSE(segmenter->personMask(Image()));
}

TEST_F(DnnPersonSegmenter, ConcurrentCallsGiveTheSameMaskAsOne)
{
    auto segmenter = makeDnnPersonSegmenter(builtFiles());
    ASSERT_TRUE(segmenter);
    Image picture = photo("astronaut.png");
    ASSERT_FALSE(picture.isNull());
    picture.moveTo(40, -20);  // a picture placed anywhere on the canvas
    const std::optional<Image> single = segmenter->personMask(picture);
    ASSERT_TRUE(single);

    std::vector<std::optional<Image>> results(12);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = t; i < int(results.size()); i += 4) results[i] = segmenter->personMask(picture);
            });
    }
    for (const std::optional<Image>& r : results) {
        ASSERT_TRUE(r);
        ASSERT_EQ(r->extent(), single->extent());
        EXPECT_LE(cv::norm(r->mat(), single->mat(), cv::NORM_INF), 1);
    }
}

TEST_F(DnnPersonSegmenter, AVideoGivesTheMasksOfPicturesSegmentedOneByOne)
{
    // A segmenter that has seen the frames before a picture (it reuses a face found in an earlier
    // frame, and the mask of a picture seen again) gives the mask a new segmenter gives for that
    // picture alone.
    const Image picture = photo("astronaut.png");
    const Image cat = photo("chelsea.png");
    ASSERT_FALSE(picture.isNull());
    ASSERT_FALSE(cat.isNull());
    auto frame = [&](int dx, int dy, int seed) {  // she sways; every frame has its own noise
        Image out(PixelRect{0, 0, 480, 360});
        cv::Mat view = out.mat();
        picture.mat()(cv::Rect(16 + dx, 8 + dy, 480, 360)).copyTo(view);
        cv::Mat noise(view.size(), CV_16SC4);
        cv::RNG(seed).fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar(3, 3, 3, 0));
        cv::add(view, noise, view, cv::noArray(), CV_8UC4);
        return out;
    };
    std::vector<Image> clip;
    for (int i = 0; i < 12; ++i) clip.push_back(frame(int(6 * std::sin(i * 0.5)), int(4 * std::cos(i * 0.4)), i));
    const struct {
        const char* what;
        Image image;
        bool person;
    } video[] = {
        {"frame 0", clip[0], true},   {"frame 1", clip[1], true},   {"frame 1 again", clip[1], true},
        {"frame 2", clip[2], true},   {"frame 3", clip[3], true},   {"frame 0 again", clip[0], true},
        {"frame 4", clip[4], true},   {"frame 5", clip[5], true},   {"frame 6", clip[6], true},
        {"frame 7", clip[7], true},   {"frame 8", clip[8], true},   {"frame 9", clip[9], true},
        {"her cat instead", cat, false}, {"frame 10", clip[10], true}, {"frame 11", clip[11], true},
        {"the cat again", cat, false},
    };
    auto watching = makeDnnPersonSegmenter(builtFiles());
    ASSERT_TRUE(watching);
    int foundAlone = 0, foundSeen = 0;
    for (const auto& f : video) {
        const std::optional<Image> alone = makeDnnPersonSegmenter(builtFiles())->personMask(f.image);
        const std::optional<Image> seen = watching->personMask(f.image);
        foundAlone += alone.has_value();
        foundSeen += seen.has_value();
        if (!f.person) {
            EXPECT_FALSE(alone) << f.what;
            EXPECT_FALSE(seen) << f.what;  // no face of hers vouches for her cat
            continue;
        }
        // Where the face search misses her face in a frame, a face of the frames before may
        // still vouch for her; where it finds her, both masks are the same.
        if (!alone) continue;
        ASSERT_TRUE(seen) << f.what;
        ASSERT_EQ(seen->extent(), alone->extent()) << f.what;
        EXPECT_LE(cv::norm(seen->mat(), alone->mat(), cv::NORM_INF), 1) << f.what;
    }
    EXPECT_GE(foundAlone, 11);  // measured: 13 of the 14 frames of her
    EXPECT_GE(foundSeen, foundAlone);
}

TEST_F(DnnPersonSegmenter, MissingOrUnusableFilesGiveNoSegmenter)
{
    testing::TempDir dir;
    const fs::path garbage = dir.write("garbage.onnx", "not a network at all");
    const fs::path textCascade = dir.write("faces.xml", "<opencv_storage></opencv_storage>");
    const PersonModelFiles good = builtFiles();
    const fs::path& wideModel = good.landscapeModel;
    const struct {
        const char* what;
        PersonModelFiles files;
    } cases[] = {
        {"no model", {{}, good.faceCascade, wideModel}},
        {"model missing", {dir / "absent.onnx", good.faceCascade, wideModel}},
        {"model not a network", {garbage, good.faceCascade, wideModel}},
        {"model not an ONNX file", {good.faceCascade, good.faceCascade, wideModel}},
        {"no landscape model", {good.model, good.faceCascade, {}}},
        {"landscape model missing", {good.model, good.faceCascade, dir / "absent.onnx"}},
        {"landscape model not a network", {good.model, good.faceCascade, garbage}},
        {"no cascade", {good.model, {}, wideModel}},
        {"cascade missing", {good.model, dir / "absent.xml", wideModel}},
        {"cascade empty", {good.model, textCascade, wideModel}},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(makeDnnPersonSegmenter(c.files, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

std::vector<std::string> logged;
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged.push_back(message.toStdString());
}

TEST_F(DnnPersonSegmenter, UnusableFilesFallBackToFindingNobodyWithOneLogLine)
{
    testing::TempDir dir;
    const PersonModelFiles broken{dir.write("broken.onnx", "truncated"), builtFiles().faceCascade,
                                  builtFiles().landscapeModel};
    const Image picture = photo("astronaut.png");
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(makePersonSegmenterOrDefault(builtFiles())->personMask(picture));

    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    for (int i = 0; i < 2; ++i) {
        auto segmenter = makePersonSegmenterOrDefault(broken);
        ASSERT_TRUE(segmenter);
        EXPECT_FALSE(segmenter->personMask(picture));
    }
    qInstallMessageHandler(previous);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("broken.onnx"), std::string::npos) << logged[0];
}

}  // namespace
}  // namespace zv
