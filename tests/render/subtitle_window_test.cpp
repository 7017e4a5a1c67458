#include "render/subtitle_window.h"

#include "compositor_test_support.h"
#include "imaging/compositing.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace zv {
namespace {

using namespace zv::testing;

class SubtitleWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ensureGuiApplication(); }
};

bool sameImage(const Image& a, const Image& b)
{
    if (a.extent() != b.extent()) return false;
    const PixelRect e = a.extent();
    for (int y = e.y; y < e.maxY(); ++y)
        if (std::memcmp(a.buffer().row(a.bufferRow(y)), b.buffer().row(b.bufferRow(y)), 4 * size_t(e.width)) != 0)
            return false;
    return true;
}

std::vector<SubCue> backToBackCues(int count, double length)
{
    std::vector<SubCue> cues;
    for (int i = 0; i < count; ++i)
        cues.push_back({i * length, (i + 1) * length - 0.001, "Cue number " + std::to_string(i)});
    return cues;
}

// Waits (generously: the machine may be busy) until `done` holds.
template <class Predicate>
bool eventually(Predicate done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST_F(SubtitleWindowTest, EveryCueShowsAtItsTimeWhileFramesAreDrawnInParallel)
{
    CompositorInputs in;
    in.params.subStyle = "pill";
    in.subtitles = backToBackCues(150, 0.05);
    auto withCaptions = in.make();
    const std::vector<TimedImage> expected =
        makeSubtitleImages(in.subtitles, in.params, withCaptions->outH(), withCaptions->outW(), 1, 1, 0);
    ASSERT_EQ(expected.size(), in.subtitles.size());
    in.subtitles.clear();
    auto bare = in.make();
    const Image screen = solid(320, 180, Color::rgb(0.2, 0.4, 0.6));

    // Four threads take the frames in order, as the export's frame workers do: each frame is the
    // bare frame with its own cue's picture laid over it.
    std::atomic<size_t> next{0};
    std::atomic<int> wrong{0};
    std::atomic<size_t> mostHeld{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (size_t i; (i = next++) < expected.size();) {
                const double t = expected[i].start + 0.02;
                Image want = bare->render(screen, Image(), t);
                sourceOver(want, expected[i].image);
                if (!sameImage(withCaptions->render(screen, Image(), t), want)) ++wrong;
                const size_t held = withCaptions->subtitles().heldCount();
                for (size_t seen = mostHeld; held > seen && !mostHeld.compare_exchange_weak(seen, held);) {
                }
            }
        });
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(mostHeld, SubtitleWindow::kMaxHeld);
}

TEST_F(SubtitleWindowTest, HeldPicturesStayFewWhateverTheNumberOfCues)
{
    const std::vector<SubCue> cues = backToBackCues(2000, 0.01);
    const SubtitleWindow window(SubtitlePainter(cues, RenderParams{}, 180, 320, 1, 1, 0));
    size_t mostHeld = 0;
    for (int frame = 0; frame < 600; ++frame) {
        const size_t cue = 3 * size_t(frame);  // frames 0.03 s apart
        const double t = cues[cue].start + 0.004;
        const auto picture = window.pictureAt(t);
        ASSERT_TRUE(picture) << t;
        EXPECT_EQ(picture->start, cues[cue].start) << t;
        mostHeld = std::max(mostHeld, window.heldCount());
    }
    EXPECT_LE(mostHeld, SubtitleWindow::kMaxHeld);
    EXPECT_FALSE(window.holds(0));  // long past
}

TEST_F(SubtitleWindowTest, NextCueIsDrawnBeforeItsFirstFrameAndDroppedAfterwards)
{
    const std::vector<SubCue> cues = {{0, 1, "One"}, {1.5, 2.5, "Two"}, {5, 6, "Three"}, {5.5, 6, "Hidden"}};
    const SubtitleWindow window(SubtitlePainter(cues, RenderParams{}, 360, 640, 1, 1, 0));
    EXPECT_EQ(window.heldCount(), 0u);  // nothing is drawn up front

    const auto first = window.pictureAt(0.8);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->start, 0);
    EXPECT_TRUE(eventually([&] { return window.holds(1); }));  // starts within the next second
    EXPECT_FALSE(window.holds(2));

    EXPECT_EQ(window.pictureAt(1.2), nullptr);  // between cues
    EXPECT_TRUE(eventually([&] { return window.holds(1); }));

    // Later on, the past cues go and the coming ones are drawn.
    EXPECT_EQ(window.pictureAt(4.6), nullptr);
    EXPECT_FALSE(window.holds(0));
    EXPECT_FALSE(window.holds(1));
    EXPECT_TRUE(eventually([&] { return window.holds(2) && window.holds(3); }));
    const auto overlap = window.pictureAt(5.7);  // the first cue in list order that holds the time
    ASSERT_TRUE(overlap);
    EXPECT_EQ(overlap->start, 5);

    // A jump back (the preview's playhead) drops what lies far ahead.
    EXPECT_TRUE(window.pictureAt(0.1));
    EXPECT_FALSE(window.holds(2));
    EXPECT_FALSE(window.holds(3));
    // A picture handed out stays whole after the window let it go.
    EXPECT_FALSE(overlap->image.isNull());
}

}  // namespace
}  // namespace zv
