// Subtitles keep time with their voice whatever the take's microphone offset: a project dubbed
// into Spanish by the state against the stand-in speech services, exported with its subtitles
// (and, as the reference without them, with the subtitle file taken away). Each subtitle's first
// frame in the export lies within one frame of its voice in the exported sound; the preview shows
// it from the same frame; its chip on the timeline and its line on the dubbing lane start there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/app_state.h"
#include "app_state_fixture.h"
#include "base/secret_store.h"
#include "dubbing/pipeline/units_files.h"
#include "export/export_renderer.h"
#include "media/video_decoder.h"
#include "model/edit_list.h"
#include "support/decoded_audio.h"
#include "support/fake_speech_server.h"
#include "support/player_fixtures.h"
#include "support/private_stores.h"
#include "support/project_fixture.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using testing::pumpUntil;

constexpr int kFps = 30;
constexpr double kFrame = 1.0 / kFps;
constexpr int kRate = 48000;
constexpr double kSeconds = 6.0;

// Keeps the newest frame the player showed.
class LatestPreviewFrame final : public FrameSink {
public:
    void presentFrame(const PresentedFrame& frame) override
    {
        std::lock_guard lock(mutex_);
        newest_ = frame;
    }
    std::optional<PresentedFrame> newest() const
    {
        std::lock_guard lock(mutex_);
        return newest_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<PresentedFrame> newest_;
};

// Where the voice sets in: the first sample above `quiet` after at least 0.15 s below it, when
// the sound then grows above `loud`. Only the dubbed voice sounds in a dubbed export (recorded
// sound and microphone are muted).
std::vector<double> voiceOnsets(const std::vector<float>& pcm)
{
    constexpr float quiet = 0.01f, loud = 0.03f;
    const auto still = static_cast<long>(0.15 * kRate);
    std::vector<double> onsets;
    long lastAudible = -still - 1;  // the export starts in silence
    long rise = -1;  // the first audible sample of a rise not yet counted
    for (long i = 0; i < long(pcm.size()); ++i) {
        const float a = std::abs(pcm[std::size_t(i)]);
        if (a < quiet) continue;
        if (i - lastAudible > still) rise = i;
        lastAudible = i;
        if (a > loud && rise >= 0) {
            onsets.push_back(double(rise) / kRate);
            rise = -1;
        }
    }
    return onsets;
}

// Pixels that differ clearly between two pictures of the same size (any channel off by more than 60).
long farPixels(const RgbaBuffer& a, const RgbaBuffer& b)
{
    if (a.width() != b.width() || a.height() != b.height()) return -1;
    long far = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uint8_t* p = a.row(y);
        const uint8_t* q = b.row(y);
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[4 * x + c]) - int(q[4 * x + c])) > 60) {
                    ++far;
                    break;
                }
    }
    return far;
}

// Frame k of both exports (shown at k / 30 s).
struct FramePair {
    RgbaBuffer with;
    RgbaBuffer without;
    bool subtitled = false;
};

std::vector<FramePair> framePairs(const fs::path& with, const fs::path& without)
{
    std::vector<FramePair> frames;
    auto a = VideoDecoder::open(with);
    auto b = VideoDecoder::open(without);
    EXPECT_TRUE(a && b);
    if (!a || !b) return frames;
    for (int k = 0; k < int(kSeconds * kFps) - 1; ++k) {
        const MediaTime at = MediaTime::fromSeconds((k + 0.5) * kFrame);
        auto x = (*a)->frameAt(at);
        auto y = (*b)->frameAt(at);
        EXPECT_TRUE(x && y) << k;
        if (!x || !y) break;
        FramePair pair{x->image, y->image, false};
        pair.subtitled = farPixels(pair.with, pair.without) > 40;
        frames.push_back(std::move(pair));
    }
    return frames;
}

// The frames where a subtitle appears.
std::vector<int> subtitleFirstFrames(const std::vector<FramePair>& frames)
{
    std::vector<int> firsts;
    for (std::size_t k = 0; k < frames.size(); ++k)
        if (frames[k].subtitled && (k == 0 || !frames[k - 1].subtitled)) firsts.push_back(int(k));
    return firsts;
}

class DubSubtitleClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::usePrivateStores(dir.path());
        ::unsetenv("ZORVELLA_OPENAI_KEY");
        ::setenv("ZORVELLA_OPENAI_BASE", server.baseURL().c_str(), 1);
        server.addOpenAIRoutes();
        testing::useFakeFishVoice(server);
        ASSERT_TRUE(SecretStore::shared().write("zorvella.openAIKey", testing::OpenAIRouteConfig().key));
        loc = std::make_unique<L10n>(SettingsStore::shared(), [] { return std::vector<std::string>{"en"}; });
    }
    void TearDown() override
    {
        ::unsetenv("ZORVELLA_OPENAI_BASE");
        ::unsetenv("ZORVELLA_FISH_BASE");
        testing::resetPrivateHome();
    }

    testing::TempDir dir;
    testing::FakeSpeechServer server;
    std::unique_ptr<L10n> loc;
};

TEST_F(DubSubtitleClock, EachSubtitleStartsWithItsVoiceInTheExportThePreviewAndTheTimeline)
{
    for (const double auxOffset : {-1.0, 0.0, 0.5}) {
        SCOPED_TRACE("auxOffset " + std::to_string(auxOffset));
        // Three spoken sentences, 1 s into the microphone file so that they all lie inside the
        // screen recording whichever way the microphone is offset.
        testing::ProjectFixtureRecipe recipe;
        recipe.seconds = kSeconds;
        recipe.fps = kFps;
        recipe.auxOffset = auxOffset;
        for (testing::ToneBurst word : testing::spokenLikeMicrophone())
            recipe.micBursts.push_back({word.start + 1.0, word.end + 1.0});
        // A state of its own, started before its project exists so that only this open runs.
        testing::TempDir room;
        ManualScheduler clock;
        testing::FakeMicMeter meter;
        testing::CountingAppState state(testing::quietServices(room.path(), clock, meter, *loc));
        state.realPreview = true;
        testing::drainMainQueue();
        const fs::path folder = room / "Videos" / "Zorvella" / "rec_20240101_090000";
        ASSERT_TRUE(testing::makeProjectFixture(folder, recipe));
        bool opened = false;
        state.openProject(folder, false, [&] { opened = true; });
        ASSERT_TRUE(pumpUntil([&] { return opened; }, 120000));
        ASSERT_EQ(state.currentProject(), folder);

        // The dub, through the state, against the stand-in services.
        state.setDubTargetLanguage("es");
        state.setAudioLanguage("es");
        ASSERT_TRUE(pumpUntil([&] { return state.runningJobs() == 0; }, 120000));
        ASSERT_EQ(state.audioLanguage(), "es") << state.errorMessage().value_or("");
        auto units = DubPipeline::readUnitsFile(folder / "dub_es.units.json");
        ASSERT_TRUE(units);
        ASSERT_EQ(units->size(), 3u);

        // The export, and the same export without its subtitle file.
        auto with = render(folder, state.params(), state.segments(), state.slices(), "es", "", {}, {});
        ASSERT_TRUE(with) << with.error().description;
        const fs::path bare = room / "bare";
        fs::copy(folder, bare, fs::copy_options::recursive);
        fs::remove(bare / "dub_es.srt");
        auto without = render(bare, state.params(), state.segments(), state.slices(), "es", "", {}, {});
        ASSERT_TRUE(without) << without.error().description;

        const std::vector<float> sound = testing::decodedMono(*with, kRate).samples;
        const std::vector<double> onsets = voiceOnsets(sound);
        const std::vector<FramePair> frames = framePairs(*with, *without);
        const std::vector<int> firsts = subtitleFirstFrames(frames);
        ASSERT_EQ(onsets.size(), units->size());
        ASSERT_EQ(firsts.size(), units->size());
        for (std::size_t i = 0; i < firsts.size(); ++i) {
            const double shown = firsts[i] * kFrame;
            std::printf("auxOffset %+.1f  line %zu  voice %.3f s  subtitle first frame %d (%.3f s)  diff %+.3f s\n",
                        auxOffset, i, onsets[i], firsts[i], shown, shown - onsets[i]);
            EXPECT_LE(std::abs(shown - onsets[i]), kFrame + 1e-6) << "line " << i;
        }

        // The preview: the first subtitled frame shows it, the frame before does not.
        // Rebuilt with the subtitle lines now chosen; every earlier rebuild has ended too.
        state.reloadPreview();
        ASSERT_TRUE(pumpUntil([&] { return state.reloadsEnded == state.reloads; }, 60000));
        ASSERT_TRUE(state.player->currentItem()) << state.errorMessage().value_or("");
        ASSERT_TRUE(state.showSubtitles());
        ASSERT_TRUE(state.showTranslatedSubtitle());
        ASSERT_FALSE(state.showOriginalSubtitle());
        auto sink = std::make_shared<LatestPreviewFrame>();
        state.player->setFrameSink(sink);
        // Far pixels of the preview's frame k from export frame k without and with the subtitle:
        // a subtitle adds well over a thousand, the encoder's noise some hundreds at most.
        struct Distance {
            long toBare = -1;
            long toSubtitled = -1;
        };
        auto previewFrame = [&](int k) {
            const MediaTime at(k * 20, 600);
            state.player->seek(at, MediaTime::zero(), MediaTime::zero());
            EXPECT_TRUE(pumpUntil(
                [&] {
                    const auto seen = sink->newest();
                    return seen && seen->time == at;
                },
                30000));
            Distance d;
            if (const auto seen = sink->newest(); seen && seen->time == at) {
                d.toBare = farPixels(seen->image, frames[std::size_t(k)].without);
                d.toSubtitled = farPixels(seen->image, frames[std::size_t(k)].with);
            }
            return d;
        };
        constexpr long kSubtitleDrawn = 600;
        for (const int k : firsts) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const Distance first = previewFrame(k);
            EXPECT_GT(first.toBare, kSubtitleDrawn);
            EXPECT_LT(first.toSubtitled, first.toBare / 2);
            if (k > 0) {
                const Distance before = previewFrame(k - 1);
                EXPECT_GE(before.toBare, 0);
                EXPECT_LT(before.toBare, kSubtitleDrawn);
            }
        }
        state.player->setFrameSink(nullptr);

        // The timeline: each line's chip and its dubbed clip start where the voice does.
        const auto& lines = state.subtitleClips();
        ASSERT_EQ(lines.size(), onsets.size());
        std::vector<TimelineV3Clip> dubbed;
        for (const auto& track : state.timelineV3()->tracks)
            if (track.kind == TimelineV3TrackKind::dubbing) dubbed = track.clips;
        ASSERT_EQ(dubbed.size(), onsets.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(std::abs(outputTime(state.effectiveSlices(), lines[i].start) - onsets[i]), kFrame) << i;
            EXPECT_LE(std::abs(dubbed[i].start - onsets[i]), kFrame) << i;
        }
    }
}

}  // namespace
}  // namespace zv
