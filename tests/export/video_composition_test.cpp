// The video composition adapter between the frame loop and the Compositor.

#include <cmath>
#include <limits>
#include <map>

#include <gtest/gtest.h>

#include "render/compositor.h"
#include "render/video_composition.h"

namespace zv {
namespace {

constexpr int kSrcW = 64;
constexpr int kSrcH = 36;

RecordingMeta smallMeta()
{
    RecordingMeta meta;
    meta.pointWidth = kSrcW;
    meta.pointHeight = kSrcH;
    meta.pixelWidth = kSrcW;
    meta.pixelHeight = kSrcH;
    meta.scale = 1;
    meta.fps = 30;
    return meta;
}

std::shared_ptr<const Compositor> makeCompositor(double scale = 1, std::vector<TimelineV3Clip> effects = {})
{
    RenderParams params;
    params.camSizePct = 0.5;  // a camera box large enough to probe
    return std::make_shared<const Compositor>(params, smallMeta(), std::vector<ZoomSegment>{}, nullptr,
                                              std::vector<MouseEvent>{}, 2.0, scale, std::vector<SubCue>{},
                                              std::vector<SubCue>{}, std::vector<OverlayLayer>{},
                                              std::vector<TimelineV3Clip>{}, std::move(effects),
                                              std::vector<TimelineV3Clip>{});
}

Image solid(int w, int h, Color color)
{
    Image image(PixelRect{0, 0, w, h});
    image.fill(color);
    return image;
}

void expectColour(const std::array<uint8_t, 4>& px, int r, int g, int b)
{
    EXPECT_NEAR(px[0], r, 12);
    EXPECT_NEAR(px[1], g, 12);
    EXPECT_NEAR(px[2], b, 12);
}

class OtherInstruction final : public VideoCompositionInstruction {
public:
    TimeRange timeRange() const override { return TimeRange::fromSeconds(0, 10); }
    bool enablePostProcessing() const override { return false; }
    bool containsTweening() const override { return true; }
    std::optional<std::vector<int32_t>> requiredSourceTrackIDs() const override { return std::vector<int32_t>{1}; }
    int32_t passthroughTrackID() const override { return 0; }
};

class FakeRequest final : public VideoCompositionRequest {
public:
    const VideoCompositionInstruction* instruction = nullptr;
    MediaTime time = MediaTime::zero();
    std::map<int32_t, Image> frames;
    bool givesBuffer = true;
    PixelRect extent{0, 0, kSrcW, kSrcH};

    mutable std::vector<int32_t> askedTracks;
    int buffersAsked = 0;
    int finishes = 0;
    Image result;
    std::optional<Error> error;

    const VideoCompositionInstruction* videoCompositionInstruction() const override { return instruction; }
    MediaTime compositionTime() const override { return time; }
    Image sourceFrameByTrackID(int32_t trackID) const override
    {
        askedTracks.push_back(trackID);
        auto it = frames.find(trackID);
        return it == frames.end() ? Image() : it->second;
    }
    std::optional<Image> newPixelBuffer() override
    {
        ++buffersAsked;
        if (!givesBuffer) return std::nullopt;
        return Image(extent);
    }
    void finishWithComposedVideoFrame(Image frame) override
    {
        ++finishes;
        result = std::move(frame);
    }
    void finishWithError(Error e) override
    {
        ++finishes;
        error = std::move(e);
    }
};

TEST(VideoComposition, InstructionCoversTheContentPlusOneSecond)
{
    const struct {
        double duration;
        int64_t units;
    } cases[] = {{0, 660}, {-3, 660}, {std::numeric_limits<double>::quiet_NaN(), 660}, {0.05, 660}, {12.34, 8004}};
    const auto compositor = makeCompositor();
    for (const auto& c : cases) {
        const auto composition = makeVideoComposition(compositor, {1, 2}, c.duration);
        ASSERT_EQ(composition->instructions.size(), 1u);
        const TimeRange range = composition->instructions[0]->timeRange();
        EXPECT_EQ(range.start, MediaTime::zero()) << c.duration;
        EXPECT_EQ(range.duration.timescale, 600) << c.duration;
        EXPECT_EQ(range.duration.value, c.units) << c.duration;
    }
}

TEST(VideoComposition, DescribesThirtyFramesPerSecondAtTheCompositorsSize)
{
    for (double scale : {1.0, 0.5}) {
        const auto compositor = makeCompositor(scale);
        const auto composition = makeVideoComposition(compositor, {1, 2}, 3.0);
        EXPECT_EQ(composition->renderSize, (RenderSize{kSrcW * scale, kSrcH * scale}));
        EXPECT_EQ(composition->frameDuration, (MediaTime{1, 30}));

        const auto* instruction = dynamic_cast<const PreviewInstruction*>(composition->instructions[0].get());
        ASSERT_NE(instruction, nullptr);
        EXPECT_FALSE(instruction->enablePostProcessing());
        EXPECT_TRUE(instruction->containsTweening());
        EXPECT_EQ(instruction->passthroughTrackID(), 0);
        EXPECT_EQ(instruction->requiredSourceTrackIDs(), (std::vector<int32_t>{1, 2}));
        EXPECT_EQ(instruction->compositor(), compositor);

        const ExportVideoComposition video = exportVideoComposition(composition);
        EXPECT_EQ(video.renderWidth, compositor->outW());
        EXPECT_EQ(video.renderHeight, compositor->outH());
        EXPECT_EQ(video.fps, 30);
        EXPECT_EQ(video.trackIDs, (std::vector<int32_t>{1, 2}));
    }
    const auto compositing = makeVideoComposition(makeCompositor(), {1}, 1)->customVideoCompositorClass();
    ASSERT_NE(dynamic_cast<PreviewCompositor*>(compositing.get()), nullptr);
    EXPECT_EQ(compositing->sourcePixelBufferAttributes(), PixelBufferAttributes{});
    EXPECT_EQ(compositing->requiredPixelBufferAttributesForRenderContext(), PixelBufferAttributes{});
}

TEST(VideoComposition, RequestsThatCannotBeDrawnFinishWithTheirError)
{
    const auto compositor = makeCompositor();
    const PreviewInstruction noTracks(TimeRange::fromSeconds(0, 2), {}, compositor);
    const PreviewInstruction withTracks(TimeRange::fromSeconds(0, 2), {1, 2}, compositor);
    const OtherInstruction other;

    struct Case {
        const char* name;
        const VideoCompositionInstruction* instruction;
        bool givesBuffer;
        bool screenFrame;
        int code;
        int buffersAsked;
    };
    const Case cases[] = {
        {"instruction of another kind", &other, true, true, 30, 0},
        {"no instruction", nullptr, true, true, 30, 0},
        {"no pixel buffer", &withTracks, false, true, 30, 1},
        {"no track identifiers", &noTracks, true, true, 31, 1},
        {"no frame for the screen track", &withTracks, true, false, 31, 1},
    };
    for (const Case& c : cases) {
        FakeRequest request;
        request.instruction = c.instruction;
        request.givesBuffer = c.givesBuffer;
        if (c.screenFrame) request.frames[1] = solid(kSrcW, kSrcH, Color::rgb(1, 0, 0));
        request.frames[2] = solid(32, 24, Color::rgb(0, 0, 1));
        PreviewCompositor().startVideoCompositionRequest(request);
        EXPECT_EQ(request.finishes, 1) << c.name;
        ASSERT_TRUE(request.error) << c.name;
        EXPECT_EQ(request.error->domain, "Zorvella") << c.name;
        EXPECT_EQ(request.error->code, c.code) << c.name;
        EXPECT_EQ(request.error->description, c.code == 30 ? "合成器未就绪" : "缺少屏幕帧") << c.name;
        EXPECT_EQ(request.buffersAsked, c.buffersAsked) << c.name;
    }
}

TEST(VideoComposition, DrawsTheScreenAndTheCameraWhenItHasAFrame)
{
    const auto compositor = makeCompositor();
    const RectF cam = compositor->camRect();
    const int camX = static_cast<int>(cam.midX());
    const int camY = static_cast<int>(cam.midY());

    struct Case {
        const char* name;
        std::vector<int32_t> ids;
        bool cameraFrame;
        bool cameraShown;
    };
    const Case cases[] = {
        {"screen and camera", {1, 2}, true, true},
        {"camera track without a frame", {1, 2}, false, false},
        {"screen track only", {1}, true, false},
        {"identifiers past the second are not read", {1, 2, 3}, true, true},
    };
    for (const Case& c : cases) {
        const PreviewInstruction instruction(TimeRange::fromSeconds(0, 2), c.ids, compositor);
        FakeRequest request;
        request.instruction = &instruction;
        request.frames[1] = solid(kSrcW, kSrcH, Color::rgb(1, 0, 0));
        request.frames[3] = solid(kSrcW, kSrcH, Color::rgb(0, 1, 0));
        if (c.cameraFrame) request.frames[2] = solid(32, 24, Color::rgb(0, 0, 1));
        handleCompositionRequest(request);
        ASSERT_FALSE(request.error) << c.name << ": " << request.error->description;
        EXPECT_EQ(request.result.extent(), (PixelRect{0, 0, kSrcW, kSrcH})) << c.name;
        expectColour(request.result.pixelAt(4, kSrcH - 4), 255, 0, 0);
        if (c.cameraShown) expectColour(request.result.pixelAt(camX, camY), 0, 0, 255);
        else expectColour(request.result.pixelAt(camX, camY), 255, 0, 0);
        EXPECT_EQ(std::count(request.askedTracks.begin(), request.askedTracks.end(), 3), 0) << c.name;
    }
}

TEST(VideoComposition, FramesAreDrawnAtTheOutputTime)
{
    // A fade from black over the first output second shows where in time a frame is drawn.
    TimelineV3Clip fade;
    fade.kind = TimelineV3ClipKind::transition;
    fade.text = "fade";
    fade.start = 0;
    fade.duration = 1;
    const auto composition = makeVideoComposition(makeCompositor(1, {fade}), {1}, 2.0);
    const VideoFrameCompositor draw = videoFrameCompositor(composition);

    RgbaBuffer red(kSrcW, kSrcH);
    Image(red, 0, 0).fill(Color::rgb(1, 0, 0));
    for (auto [seconds, level] : {std::pair{0.0, 0}, std::pair{1.5, 255}}) {
        VideoFrameRequest frame;
        frame.time = MediaTime::fromSeconds(seconds, 30);
        frame.sources.push_back(DecodedVideoFrame{red, frame.time});
        auto drawn = draw(frame);
        ASSERT_TRUE(drawn) << drawn.error().description;
        ASSERT_EQ(drawn->width(), kSrcW);
        ASSERT_EQ(drawn->height(), kSrcH);
        EXPECT_NEAR(drawn->row(kSrcH / 2)[4 * (kSrcW / 2)], level, 12) << seconds;
    }

    VideoFrameRequest missing;
    missing.time = MediaTime::fromSeconds(0.5, 30);
    missing.sources.push_back(std::nullopt);
    auto failed = draw(missing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, 31);
}

}  // namespace
}  // namespace zv
