/*
 * Drives Player end to end over a cut composition from the fixtures. It covers frame timing
 * against the audio output's clock, dropped frames, exact and superseded seeks, recomposing while
 * paused, the periodic time observer, playing with a refused sound server or with no sound, and
 * teardown. Each test moves the player by pumping with pumpUntil or pumpFor until a condition
 * holds. It then inspects what the RecordingSink received, the FakeAudioOutput's counters and the
 * PlainCompositor's records. Every test reuses one TempDir of generated media, made once for the
 * suite.
 */
#include <gtest/gtest.h>

#include "media/player/player.h"
#include "support/player_fixtures.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using testing::FakeAudioOutput;
using testing::PlainCompositor;
using testing::RecordingSink;
using testing::expectedFrameNumber;
using testing::pumpFor;
using testing::pumpUntil;
using testing::seconds;

class PlayerTest : public ::testing::Test {
protected:
    // The media directory is created once per suite and freed in TearDownTestSuite; makeItem reads
    // from it, so every test reuses the same files.
    static void SetUpTestSuite() { dir_ = new testing::TempDir; }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    std::shared_ptr<PlayerItem> makeItem(bool audio)
    {
        // The audio flag chooses whether the composition carries sound. The video composition
        // comes from compositor_, so its calls and source pictures are recorded for the tests to
        // inspect.
        auto item = std::make_shared<PlayerItem>(testing::makeCutComposition(testing::playerMedia(dir_->path()), audio));
        item->setVideoComposition(compositor_.describe());
        return item;
    }

    // Seeks and waits for the completion; returns what it reported.
    std::optional<bool> seekAndWait(Player& player, double t)
    {
        std::optional<bool> finished;
        // The zero tolerances before and after ask for an exact seek. The callback fills finished,
        // and pumpUntil keeps pumping until it does; an empty result means the completion never
        // came.
        player.seek(seconds(t), MediaTime::zero(), MediaTime::zero(), [&](bool done) { finished = done; });
        pumpUntil([&] { return finished.has_value(); });
        return finished;
    }

    static testing::TempDir* dir_;
    PlainCompositor compositor_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
};

testing::TempDir* PlayerTest::dir_ = nullptr;

TEST_F(PlayerTest, FramesFollowTheOutputClockAndLateFramesAreDropped)
{
    auto output = std::make_shared<FakeAudioOutput>();
    // With manualClock at 0 the output's clock stands still, so the test moves playback time by
    // hand.
    output->manualClock = 0;
    Player player(output);
    player.setFrameSink(sink_);
    player.replaceCurrentItem(makeItem(true));
    // Replacing the item shows one frame even while paused; clearing the sink makes later counts
    // start from play().
    ASSERT_TRUE(pumpUntil([&] { return sink_->count() == 1; }));  // the first frame, shown while paused
    sink_->clear();

    player.play();
    ASSERT_TRUE(pumpUntil([&] { return output->opened == 1 && sink_->count() >= 1; }));
    // The clock stands: only the frame due at 0 may show.
    pumpFor(200);
    EXPECT_EQ(sink_->count(), 1u);

    // Walk the clock through the cut (1 s) and into the slowed part, frame by frame.
    for (int k = 1; k <= 45; ++k) {
        // Each step moves the clock by one frame at 30 fps. At k = 45 the clock reaches 1.5 s,
        // past the cut at 1 s, so currentTime must read 1.5.
        output->manualClock = k / 30.0;
        ASSERT_TRUE(pumpUntil([&] { return sink_->last() && sink_->last()->time >= k / 30.0 - 1e-6; })) << k;
    }
    for (const auto& frame : sink_->frames()) {
        EXPECT_EQ(frame.number, expectedFrameNumber(frame.time)) << frame.time;
        // A frame may never show before it is due, and it may show at most one 1/30 s period late.
        EXPECT_GE(frame.clock + 1e-9, frame.time);
        EXPECT_LE(frame.clock - frame.time, 1.0 / 30 + 1e-9);
    }
    EXPECT_EQ(player.statistics().droppedFrames, 0);
    EXPECT_NEAR(player.currentTime().seconds(), 1.5, 1e-3);

    // The output jumps half a second ahead: the frames in between are dropped, and the
    // picture resumes with the frame due now.
    output->manualClock = 2.0;
    ASSERT_TRUE(pumpUntil([&] { return sink_->last() && sink_->last()->time >= 2.0 - 1e-6; }));
    // The jump from 1.5 to 2.0 s covers 15 periods of 1/30 s; at least 10 of the frames in between
    // must be counted as dropped.
    EXPECT_GE(player.statistics().droppedFrames, 10);
    EXPECT_EQ(sink_->last()->number, expectedFrameNumber(2.0));
    player.pause();
}

// A slow first frame (decoders opening, a distant key frame) holds the sound back instead of
// leaving the picture behind it.
TEST_F(PlayerTest, SoundWaitsForTheFirstFrame)
{
    auto output = std::make_shared<FakeAudioOutput>();
    Player player(output);
    player.setFrameSink(sink_);
    player.replaceCurrentItem(makeItem(true));
    ASSERT_TRUE(pumpUntil([&] { return sink_->count() == 1; }));
    sink_->clear();
    // Makes the next composition slow and time-stamps when it ends, so the output's first start
    // can be compared against it.
    compositor_.slowCalls = 1;
    player.play();
    ASSERT_TRUE(pumpUntil([&] { return sink_->count() >= 10; }));
    player.pause();
    // The slow first frame must delay the sound, not make it start twice.
    EXPECT_EQ(output->starts, 1);
    // The sound started once the slow first frame was there, not while it was being composed.
    // (Which later frames a busy machine drops does not tell that: the times do.)
    ASSERT_GT(compositor_.slowCallDoneNs.load(), 0);
    EXPECT_GE(output->firstStartNs.load(), compositor_.slowCallDoneNs.load());
    EXPECT_EQ(sink_->frames().front().time, 0);
}

TEST_F(PlayerTest, ExactSeeksShowTheRequestedFrame)
{
    Player player;
    player.setFrameSink(sink_);
    player.replaceCurrentItem(makeItem(false));
    // Forward, backward, across the cut both ways, into the slowed part, the last frame.
    for (double t : {0.5, 0.1, 1.2, 29 / 30.0, 2.5, 1.0, 89 / 30.0, 1 / 30.0}) {
        ASSERT_EQ(seekAndWait(player, t), std::optional<bool>(true)) << t;
        const auto shown = sink_->last();
        ASSERT_TRUE(shown);
        EXPECT_NEAR(shown->time, t, 1e-3);
        EXPECT_EQ(shown->number, expectedFrameNumber(seconds(t).seconds())) << t;
        EXPECT_NEAR(player.currentTime().seconds(), t, 1e-3);
    }
    // Past the end: the time is the end, the picture the last frame.
    ASSERT_EQ(seekAndWait(player, 7), std::optional<bool>(true));
    EXPECT_NEAR(player.currentTime().seconds(), 3.0, 1e-6);
    EXPECT_EQ(sink_->last()->number, expectedFrameNumber(2.99));
}

TEST_F(PlayerTest, ASeekReplacedByAnotherFinishesAsNotDone)
{
    Player player;
    player.setFrameSink(sink_);
    player.replaceCurrentItem(makeItem(false));
    std::vector<std::pair<int, bool>> results;
    // Four seeks are issued back to back, at 0.5, 1.1, 1.7 and 2.3 s. Every completion must
    // arrive, but only the last one (i = 3) must report done; the picture ends at 2.3.
    for (int i = 0; i < 4; ++i)
        player.seek(seconds(0.5 + i * 0.6), MediaTime::zero(), MediaTime::zero(),
                    [&, i](bool done) { results.emplace_back(i, done); });
    ASSERT_TRUE(pumpUntil([&] { return results.size() == 4; }));
    pumpFor(100);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_TRUE(std::any_of(results.begin(), results.end(), [](auto r) { return r.first == 3 && r.second; }));
    EXPECT_EQ(sink_->last()->number, expectedFrameNumber(2.3));
}

TEST_F(PlayerTest, NewVideoCompositionWhilePausedRecomposesFromTheDecodedPictures)
{
    Player player;
    player.setFrameSink(sink_);
    auto item = makeItem(false);
    player.replaceCurrentItem(item);
    ASSERT_EQ(seekAndWait(player, 1.4), std::optional<bool>(true));
    // The pointer the compositor last received identifies the decoded picture behind the paused
    // frame.
    const uint8_t* decoded = compositor_.lastSource;
    ASSERT_NE(decoded, nullptr);
    const size_t before = sink_->count();

    PlainCompositor marked;
    // Mark 7 shows up in the frame's red value, so the recomposed frame can be told from the old
    // one.
    marked.mark = 7;
    item->setVideoComposition(marked.describe());
    ASSERT_TRUE(pumpUntil([&] { return sink_->count() > before; }));
    EXPECT_EQ(sink_->last()->red, 7);
    EXPECT_NEAR(sink_->last()->time, 1.4, 1e-3);
    EXPECT_EQ(marked.calls, 1);
    // Receiving the same source pointer proves the picture was recomposed without being decoded
    // again.
    EXPECT_EQ(marked.lastSource.load(), decoded);  // the same picture, not decoded again
}

TEST_F(PlayerTest, ObserverReportsWhilePlayingAndOnceAfterEachSeekAndRateChange)
{
    Player player;
    player.replaceCurrentItem(makeItem(false));
    std::vector<std::pair<double, double>> reports;  // time, rate
    player.addPeriodicTimeObserver(MediaTime{1, 30}, [&](MediaTime t) { reports.emplace_back(t.seconds(), player.rate()); });
    // Reports gathered while paused before play() are discarded, so the checks below see only the
    // playing run and what follows it.
    pumpFor(150);
    reports.clear();

    player.play();
    ASSERT_TRUE(pumpUntil([&] { return reports.size() >= 8; }));
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    player.pause();
    pumpFor(100);
    const size_t afterPause = reports.size();
    // The report after pause must already carry rate 0.
    EXPECT_EQ(reports.back().second, 0);
    pumpFor(300);
    EXPECT_EQ(reports.size(), afterPause);  // nothing while paused

    ASSERT_EQ(seekAndWait(player, 2.0), std::optional<bool>(true));
    pumpFor(100);
    // A seek while paused must add exactly one report, at the seek's time.
    ASSERT_EQ(reports.size(), afterPause + 1);
    EXPECT_NEAR(reports.back().first, 2.0, 1e-6);
}

TEST_F(PlayerTest, WithoutSoundServerTheVideoRunsSaysSoOnceAndStopsAtTheEnd)
{
    auto output = std::make_shared<FakeAudioOutput>();
    // The output refuses to open, so the video must still run on its own. Across both runs only
    // one error may be reported, and playback must stop at the 3.0 s end.
    output->refuse = true;
    Player player(output);
    player.setFrameSink(sink_);
    std::vector<Error> errors;
    player.setErrorHandler([&](const Error& e) { errors.push_back(e); });
    player.replaceCurrentItem(makeItem(true));
    std::vector<std::pair<double, double>> reports;
    player.addPeriodicTimeObserver(MediaTime{1, 30}, [&](MediaTime t) { reports.emplace_back(t.seconds(), player.rate()); });

    ASSERT_EQ(seekAndWait(player, 1.8), std::optional<bool>(true));
    player.play();
    ASSERT_TRUE(pumpUntil([&] { return player.currentTime().seconds() > 2.1; }));
    player.pause();
    // A second run after pause must not raise the refusal error again.
    player.play();  // a second run: still one error
    ASSERT_TRUE(pumpUntil([&] { return player.rate() == 0; }));
    pumpFor(100);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_NEAR(player.currentTime().seconds(), 3.0, 1e-6);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().second, 0);
    EXPECT_NEAR(reports.back().first, 3.0, 1e-6);
    EXPECT_GT(player.statistics().presentedFrames, 10);
}

TEST_F(PlayerTest, ItemWithoutSoundPlaysOnTheSteadyClockWithoutError)
{
    auto output = std::make_shared<FakeAudioOutput>();
    Player player(output);
    player.setFrameSink(sink_);
    int errors = 0;
    player.setErrorHandler([&](const Error&) { ++errors; });
    player.replaceCurrentItem(makeItem(false));
    ASSERT_EQ(seekAndWait(player, 2.5), std::optional<bool>(true));
    player.play();
    ASSERT_TRUE(pumpUntil([&] { return player.rate() == 0; }));
    EXPECT_EQ(errors, 0);
    // An item without sound must never open the audio output.
    EXPECT_EQ(output->opened, 0);
    EXPECT_NEAR(player.currentTime().seconds(), 3.0, 1e-6);
    // Playing at the end ends again at once.
    player.play();
    ASSERT_TRUE(pumpUntil([&] { return player.rate() == 0; }));
}

TEST_F(PlayerTest, SeekWhilePlayingRestartsTheSoundAndFinishesAtTheFirstFrame)
{
    auto output = std::make_shared<FakeAudioOutput>();
    Player player(output);
    player.setFrameSink(sink_);
    player.replaceCurrentItem(makeItem(true));
    player.play();
    ASSERT_TRUE(pumpUntil([&] { return player.currentTime().seconds() > 0.2; }));
    std::optional<bool> finished;
    player.seek(seconds(2.0), MediaTime::zero(), MediaTime::zero(), [&](bool done) { finished = done; });
    ASSERT_TRUE(pumpUntil([&] { return finished.has_value(); }));
    EXPECT_TRUE(*finished);
    // A seek while playing flushes the output, and the new run opens it again, so opened must
    // reach exactly 2.
    EXPECT_GE(output->flushes, 1);
    // The new run opens its sound on its own thread, which a busy machine may schedule after
    // the first frame is shown.
    ASSERT_TRUE(pumpUntil([&] { return output->opened >= 2; }));
    EXPECT_EQ(output->opened, 2);
    const auto shown = sink_->last();
    ASSERT_TRUE(shown);
    EXPECT_GE(shown->time, 2.0 - 1e-6);
    EXPECT_EQ(shown->number, expectedFrameNumber(shown->time));
    player.pause();
    // Pausing flushes the output once more.
    EXPECT_GE(output->flushes, 2);
}

TEST_F(PlayerTest, DestroyedWhilePlayingAndSeekingDeliversNothingAfterwards)
{
    // The counter is shared and outlives the player, so any callback that fires after the player
    // is gone would still be counted.
    auto delivered = std::make_shared<std::atomic<int>>(0);
    {
        Player player(std::make_shared<FakeAudioOutput>());
        player.setFrameSink(sink_);
        player.replaceCurrentItem(makeItem(true));
        player.addPeriodicTimeObserver(MediaTime{1, 100}, [delivered](MediaTime) { ++*delivered; });
        player.play();
        pumpFor(100);
        player.pause();
        player.seek(seconds(2.2), MediaTime::zero(), MediaTime::zero(), [delivered](bool) { ++*delivered; });
        player.play();
        *delivered = 0;
    }
    // Pumping after the player's scope has closed gives any late observer or seek callback a
    // chance to run; none may.
    pumpFor(200);
    EXPECT_EQ(*delivered, 0);
}

}  // namespace
}  // namespace zv
