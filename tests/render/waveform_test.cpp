/*
 * Tests PlaybackEngine::waveform, which turns a file's audio into a given number of peak bins in 0
 * to 1, returns them with the file's length, and caches them as wave_<key>.json in a folder. Each
 * test works in its own temporary folder, holding copies of sources made once per suite. cached()
 * reads a cache back, and touch() shifts modification times so a cache can be made newer or older
 * than its source.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "base/json_coding.h"
#include "render/waveform.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Sources are made once (the ffmpeg program is slow to start) and copied into each test's folder.
class WaveformTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sources_ = new zv::testing::TempDir;
        ASSERT_FALSE(testing::makeTone(*sources_ / "tone.wav", 1.0, 440).empty());
        ASSERT_FALSE(testing::makeTone(*sources_ / "silence.wav", 1.0, 0).empty());
        testing::MovieRecipe recipe;
        recipe.audio = false;
        recipe.seconds = 0.5;
        ASSERT_FALSE(testing::makeMovie(*sources_ / "video_only.mov", recipe).empty());
    }
    static void TearDownTestSuite() { delete sources_; }

    void SetUp() override { tone_ = source("tone.wav"); }

    fs::path source(const std::string& name) const
    {
        // copy_file fails when the name already exists, so each source can be copied into a test's
        // folder only once.
        fs::copy_file(*sources_ / name, dir_ / name);
        return dir_ / name;
    }

    std::vector<float> cached(const std::string& key) const
    {
        // A missing or unparsable file fails the EXPECT below and yields an empty vector, as does
        // JSON that is not an array.
        auto parsed = parseJson(dir_.read("wave_" + key + ".json"));
        EXPECT_TRUE(parsed);
        std::vector<float> values;
        if (parsed && parsed->is_array())
            for (const auto& v : *parsed) values.push_back(v.get<float>());
        return values;
    }

    // Moves the file's modification time by `delta` from now.
    static void touch(const fs::path& path, std::chrono::seconds delta)
    {
        fs::last_write_time(path, fs::file_time_type::clock::now() + delta);
    }

    static zv::testing::TempDir* sources_;
    zv::testing::TempDir dir_;
    fs::path tone_;
};
zv::testing::TempDir* WaveformTest::sources_ = nullptr;

TEST_F(WaveformTest, ToneFillsEveryBinAndPeaksAtOne)
{
    const auto bins = PlaybackEngine::waveform(tone_, 100, "screen", dir_.path()).peaks;
    ASSERT_EQ(bins.size(), 100u);
    // The loudest bin is scaled to exactly 1.
    EXPECT_FLOAT_EQ(*std::max_element(bins.begin(), bins.end()), 1.0f);
    for (float b : bins) {
        EXPECT_GE(b, 0.0f);
        EXPECT_LE(b, 1.0f);
    }
    // A steady tone: every bin holds a loud peak.
    EXPECT_GT(*std::min_element(bins.begin(), bins.end()), 0.5f);
    EXPECT_EQ(cached("screen"), bins);
}

TEST_F(WaveformTest, SilenceGivesZerosAndCachesThem)
{
    const auto silence = source("silence.wav");
    const auto bins = PlaybackEngine::waveform(silence, 50, "mic", dir_.path()).peaks;
    ASSERT_EQ(bins.size(), 50u);
    EXPECT_TRUE(std::all_of(bins.begin(), bins.end(), [](float b) { return b == 0.0f; }));
    EXPECT_EQ(cached("mic"), bins);
}

TEST_F(WaveformTest, ValidCacheIsReturnedWithoutReadingTheSource)
{
    ASSERT_EQ(PlaybackEngine::waveform(tone_, 10, "screen", dir_.path()).peaks.size(), 10u);
    // The file is overwritten with hand values and dated 5 s ahead, newer than the source, so
    // getting these values back proves the source was not read again.
    dir_.write("wave_screen.json", "[0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.5]");
    touch(dir_ / "wave_screen.json", std::chrono::seconds(5));
    const auto bins = PlaybackEngine::waveform(tone_, 10, "screen", dir_.path()).peaks;
    ASSERT_EQ(bins.size(), 10u);
    EXPECT_FLOAT_EQ(bins[0], 0.25f);
    EXPECT_FLOAT_EQ(bins[9], 0.5f);
}

TEST_F(WaveformTest, StaleWrongSizeOrBrokenCacheIsRecomputedAndRewritten)
{
    struct Case {
        const char* name;
        std::string content;
        std::chrono::seconds cacheAge;  // relative to now; the source is touched to now - 10 s
        int bins;
    };
    // Each case leaves a cache that must be rejected: 3 values when 5 are asked for, text that is
    // not JSON, strings instead of numbers, or a file dated 20 s back, older than the source at 10
    // s back.
    const Case cases[] = {
        {"other bin count", "[1,1,1]", std::chrono::seconds(0), 5},
        {"invalid JSON", "not json", std::chrono::seconds(0), 3},
        {"not numbers", "[\"a\",\"b\",\"c\"]", std::chrono::seconds(0), 3},
        {"older than the source", "[0.5,0.5,0.5]", std::chrono::seconds(-20), 3},
    };
    for (const Case& c : cases) {
        touch(tone_, std::chrono::seconds(-10));
        dir_.write("wave_dub_es.json", c.content);
        touch(dir_ / "wave_dub_es.json", c.cacheAge);
        const auto bins = PlaybackEngine::waveform(tone_, c.bins, "dub_es", dir_.path()).peaks;
        ASSERT_EQ(bins.size(), static_cast<size_t>(c.bins)) << c.name;
        // A maximum of 1 shows the bins came from the tone, not from the rejected file, and the
        // cache is then rewritten to match them.
        EXPECT_FLOAT_EQ(*std::max_element(bins.begin(), bins.end()), 1.0f) << c.name;
        EXPECT_EQ(cached("dub_es"), bins) << c.name;
    }
}

// The peaks spread over the file's own length, which comes with them whether computed or
// cached: a burst of sound lands in the bins of its own seconds of the file.
TEST_F(WaveformTest, PeaksComeWithTheirFileLengthAndStandAtTheirOwnSeconds)
{
    testing::MovieRecipe recipe;
    recipe.video = false;
    recipe.seconds = 2.5;
    recipe.toneBursts = {{0.5, 0.8}, {1.6, 1.9}};
    const auto voice = testing::makeMovie(dir_ / "voice.m4a", recipe);
    ASSERT_FALSE(voice.empty());
    // 250 bins over 2.5 s: the bursts at 0.5 s and 1.6 s should start near bins 50 and 160.
    const int n = 250;  // 10 ms a bin
    // The first pass writes the cache and the second reads it, so the file length must survive the
    // cache as well.
    for (const char* pass : {"computed", "cached"}) {
        SCOPED_TRACE(pass);
        const PlaybackEngine::Waveform wave = PlaybackEngine::waveform(voice, n, "dub_es", dir_.path());
        ASSERT_EQ(wave.peaks.size(), static_cast<size_t>(n));
        EXPECT_NEAR(wave.seconds, 2.5, 0.03);
        // The first loud bin of each burst: its start over the file's length, within one bin.
        std::vector<int> onsets;
        // A bin is an onset when it is above 0.5 and the bin before is not, or when it is the
        // first bin.
        for (int i = 0; i < n; ++i)
            if (wave.peaks[static_cast<size_t>(i)] > 0.5f && (i == 0 || wave.peaks[static_cast<size_t>(i - 1)] <= 0.5f))
                onsets.push_back(i);
        ASSERT_EQ(onsets.size(), 2u);
        EXPECT_NEAR(onsets[0], 0.5 / wave.seconds * n, 1.0);
        EXPECT_NEAR(onsets[1], 1.6 / wave.seconds * n, 1.0);
    }
    EXPECT_TRUE(fs::exists(dir_ / "wave_dub_es.json"));
    EXPECT_NEAR(PlaybackEngine::waveform(tone_, 10, "mic", dir_.path()).seconds, 1.0, 1e-3) << "a WAV file";
}

TEST_F(WaveformTest, NoAudioNoBinsOrUnsafeKeyWriteNoCache)
{
    const auto silentMovie = source("video_only.mov");
    // A movie without audio, a request for zero bins and a missing file all give no peaks.
    EXPECT_TRUE(PlaybackEngine::waveform(silentMovie, 100, "screen", dir_.path()).peaks.empty());
    EXPECT_TRUE(PlaybackEngine::waveform(tone_, 0, "mic", dir_.path()).peaks.empty());
    EXPECT_TRUE(PlaybackEngine::waveform(dir_ / "missing.wav", 100, "mic", dir_.path()).peaks.empty());

    // A key that would leave the folder is computed but never becomes a file name.
    fs::create_directory(dir_ / "cache");
    // This key would place the file outside the cache folder; the bins are still returned, but no
    // file appears in either folder.
    const auto bins = PlaybackEngine::waveform(tone_, 20, "../escaped", dir_ / "cache").peaks;
    EXPECT_EQ(bins.size(), 20u);
    EXPECT_FALSE(fs::exists(dir_ / "wave_..json"));
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("wave_", 0), std::string::npos) << entry.path();
    EXPECT_TRUE(fs::is_empty(dir_ / "cache"));

    // A hyphen and an underscore are accepted; a slash, a dot and a non-ASCII letter are not.
    EXPECT_TRUE(PlaybackEngine::isSafeWaveformKey("dub_pt-BR"));
    EXPECT_FALSE(PlaybackEngine::isSafeWaveformKey("a/b"));
    EXPECT_FALSE(PlaybackEngine::isSafeWaveformKey("a.b"));
    EXPECT_FALSE(PlaybackEngine::isSafeWaveformKey("é"));
}

}  // namespace
}  // namespace zv
