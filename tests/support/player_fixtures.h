#pragma once
// Player test fixtures (header-only: the test programs that include it link the player):
// - a composition of a movie whose frames code their number in colour, cut and slowed,
//   with a tone that changes pitch halfway;
// - a video composition that shows the screen picture unchanged;
// - a sink that records what the player showed;
// - a fake sound output whose clock the test drives, or which plays in real time;
// - an event-loop pump for main-thread callbacks.

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media/composition.h"
#include "media/media_asset.h"
#include "media/player/audio_output.h"
#include "media/player/frame_presenter.h"
#include "media/player/player_item.h"
#include "support/media_fixtures.h"

namespace zv::testing {

// Runs the Qt event loop until `done` is true or `timeoutMs` passed; returns `done()`.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

// Media for the player tests, made once per folder.
struct PlayerMedia {
    std::filesystem::path movie;   // 4 s, 30 fps, 160 × 120, numbered frames
    std::filesystem::path lowTone;   // 440 Hz
    std::filesystem::path highTone;  // 880 Hz
};

inline const PlayerMedia& playerMedia(const std::filesystem::path& dir)
{
    static std::filesystem::path madeIn;
    static PlayerMedia media;
    if (madeIn != dir || !std::filesystem::exists(media.movie)) {
        MovieRecipe recipe;
        recipe.seconds = 4;
        recipe.audio = false;
        media.movie = makeMovie(dir / "numbered.mov", recipe);
        media.lowTone = makeTone(dir / "low.wav", 3.5, 440);
        media.highTone = makeTone(dir / "high.wav", 3.5, 880);
        madeIn = dir;
    }
    return media;
}

inline MediaTime seconds(double s) { return MediaTime::fromSeconds(s, 600); }

// Video (track 1): movie 0–1 s at 0; movie 2–3 s at 1 s, slowed to 2 s: 3 s in all.
// Audio (track 2, when asked): 440 Hz over 0–1.5 s, 880 Hz over 1.5–3 s.
inline std::shared_ptr<Composition> makeCutComposition(const PlayerMedia& media, bool audio)
{
    auto composition = std::make_shared<Composition>();
    auto movie = MediaAsset::open(media.movie);
    EXPECT_TRUE(movie.has_value());
    if (!movie) return composition;
    const AssetTrack video = *(*movie)->firstTrack(MediaType::video);
    CompositionTrack* track = composition->addMutableTrack(MediaType::video, 1);
    EXPECT_TRUE(track->insertTimeRange(TimeRange::fromSeconds(0, 1), video, seconds(0)));
    EXPECT_TRUE(track->insertTimeRange(TimeRange::fromSeconds(2, 1), video, seconds(1)));
    EXPECT_TRUE(track->scaleTimeRange(TimeRange::fromSeconds(1, 1), seconds(2)));
    if (audio) {
        auto low = MediaAsset::open(media.lowTone);
        auto high = MediaAsset::open(media.highTone);
        EXPECT_TRUE(low && high);
        if (!low || !high) return composition;
        CompositionTrack* sound = composition->addMutableTrack(MediaType::audio, 2);
        EXPECT_TRUE(sound->insertTimeRange(TimeRange::fromSeconds(0, 1.5), *(*low)->firstTrack(MediaType::audio), seconds(0)));
        EXPECT_TRUE(sound->insertTimeRange(TimeRange::fromSeconds(0, 1.5), *(*high)->firstTrack(MediaType::audio), seconds(1.5)));
    }
    return composition;
}

// The movie frame number the cut composition shows at time t.
inline int expectedFrameNumber(double t)
{
    const double source = t < 1 ? t : 2 + (t - 1) / 2;
    return static_cast<int>(std::floor(source * 30 + 1e-6));
}

// The number coded at the centre of a picture, or -1.
inline int frameNumberOf(const RgbaBuffer& image)
{
    if (image.empty()) return -1;
    const uint8_t* p = image.row(image.height() / 2) + static_cast<size_t>(image.width() / 2) * 4;
    return frameNumberOfColour(p[0], p[1], p[2]);
}

// Shows the screen picture as it is; counts calls and remembers the last source buffer.
struct PlainCompositor {
    std::atomic<int> calls{0};
    std::atomic<const uint8_t*> lastSource{nullptr};
    int mark = 0;  // written into the red channel, so a test can tell two compositions apart
    // This many next calls for a run's first frame take 300 ms each (the first frame only: frames
    // are composed on several threads, in whichever order they are scheduled).
    std::atomic<int> slowCalls{0};
    std::atomic<int64_t> slowCallDoneNs{0};  // steady clock when the last slow call returned

    ExportVideoComposition describe(int width = 160, int height = 120)
    {
        ExportVideoComposition video;
        video.renderWidth = width;
        video.renderHeight = height;
        video.fps = 30;
        video.trackIDs = {1};
        video.compositorIsThreadSafe = true;
        video.compositor = [this, width, height](const VideoFrameRequest& request) -> Result<RgbaBuffer> {
            ++calls;
            if (request.index == 0 && slowCalls.fetch_sub(1) > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                slowCallDoneNs = std::chrono::steady_clock::now().time_since_epoch().count();
            }
            if (request.sources.empty() || !request.sources.front()) return RgbaBuffer(width, height);
            const RgbaBuffer& source = request.sources.front()->image;
            lastSource = source.data();
            if (mark == 0) return source;
            RgbaBuffer marked = source.clone();
            for (int y = 0; y < marked.height(); ++y)
                for (int x = 0; x < marked.width(); ++x) marked.row(y)[x * 4] = static_cast<uint8_t>(mark);
            return marked;
        };
        return video;
    }
};

struct ShownFrame {
    double time = 0;
    double clock = 0;
    int number = -1;
    int red = 0;
    std::chrono::steady_clock::time_point at;
};

class RecordingSink final : public FrameSink {
public:
    void presentFrame(const PresentedFrame& frame) override
    {
        ShownFrame shown{frame.time.seconds(), frame.clock, frameNumberOf(frame.image), 0, std::chrono::steady_clock::now()};
        if (!frame.image.empty())
            shown.red = frame.image.row(frame.image.height() / 2)[static_cast<size_t>(frame.image.width() / 2) * 4];
        std::lock_guard lock(mutex_);
        frames_.push_back(shown);
    }
    std::vector<ShownFrame> frames() const
    {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    size_t count() const
    {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }
    std::optional<ShownFrame> last() const
    {
        std::lock_guard lock(mutex_);
        if (frames_.empty()) return std::nullopt;
        return frames_.back();
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        frames_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<ShownFrame> frames_;
};

// A sound output for tests. Its streams take every sample at once and keep them; their
// clock is `manualClock` (seconds heard, set by the test) when it is not negative, else
// real time from start(), never past what was written.
class FakeAudioOutput final : public AudioOutput {
public:
    std::atomic<double> manualClock{-1};
    std::atomic<bool> refuse{false};
    std::atomic<int> opened{0};
    std::atomic<int> flushes{0};
    std::atomic<int> starts{0};
    std::atomic<int64_t> firstStartNs{0};  // steady clock at the first start of a stream

    Result<std::unique_ptr<AudioStream>> open(int sampleRate, int channels) override
    {
        if (refuse) return fail("Zorvella.Media", 1, "No sound server: Connection refused");
        ++opened;
        return std::unique_ptr<AudioStream>(new Stream(*this, sampleRate, channels));
    }

    std::vector<float> samples() const
    {
        std::lock_guard lock(mutex_);
        return samples_;
    }

private:
    class Stream final : public AudioStream {
    public:
        Stream(FakeAudioOutput& owner, int rate, int channels) : owner_(owner), rate_(rate), channels_(channels) {}
        Status write(std::span<const float> samples, std::stop_token) override
        {
            written_ += static_cast<double>(samples.size()) / channels_ / rate_;
            std::lock_guard lock(owner_.mutex_);
            owner_.samples_.insert(owner_.samples_.end(), samples.begin(), samples.end());
            return {};
        }
        Status drain(std::stop_token stop) override
        {
            while (!stop.stop_requested() && playedSeconds() + 1e-6 < written_.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return {};
        }
        void start() override
        {
            if (started_) return;
            start_ = std::chrono::steady_clock::now();
            started_ = true;
            if (owner_.starts++ == 0) owner_.firstStartNs = start_.time_since_epoch().count();
        }
        void flush() override { ++owner_.flushes; }
        double playedSeconds() const override
        {
            const double manual = owner_.manualClock.load();
            if (manual >= 0) return manual;
            if (!started_) return 0;
            const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
            return std::min(real, written_.load());
        }
        int64_t underruns() const override { return 0; }

    private:
        FakeAudioOutput& owner_;
        int rate_;
        int channels_;
        std::atomic<bool> started_{false};
        std::chrono::steady_clock::time_point start_;
        std::atomic<double> written_{0};
    };

    mutable std::mutex mutex_;
    std::vector<float> samples_;
};

}  // namespace zv::testing
