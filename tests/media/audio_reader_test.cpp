#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "media/audio_reader.h"
#include "media/media_error.h"
#include "pcm_probe.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Everything a reader gives, at the file's own rate, mono; or the error that stopped it.
Result<PcmBuffer> readWhole(const fs::path& file)
{
    auto reader = AudioReader::open(file, -1, 0, 1);
    if (!reader) return fail(reader.error());
    PcmBuffer pcm;
    pcm.sampleRate = (*reader)->sampleRate();
    pcm.channels = 1;
    std::vector<float> chunk(4096);
    for (;;) {
        auto got = (*reader)->read(chunk);
        if (!got) return fail(got.error());
        if (*got == 0) return pcm;
        pcm.samples.insert(pcm.samples.end(), chunk.begin(), chunk.begin() + *got);
    }
}

struct ToneFile {
    const char* extension;
    int rate;
};

std::string nameOf(const ToneFile& f, double seconds)
{
    return std::string(f.extension).substr(1) + "_" + std::to_string(f.rate) + "_" + std::to_string(int(seconds * 10)) +
           f.extension;
}

// MP3 below 16 kHz is MPEG-2.5, whose encoder delay (1105 samples) lasts longer than a tenth
// of a second: a whole file was once taken for one cut short there.
const ToneFile kToneFiles[] = {{".mp3", 8000},  {".mp3", 11025}, {".mp3", 16000}, {".mp3", 22050},
                               {".mp3", 44100}, {".mp3", 48000}, {".wav", 8000},  {".wav", 44100},
                               {".m4a", 8000},  {".m4a", 16000}, {".m4a", 44100}};

TEST(AudioReaderTest, ValidAudioIsReadWholeAtEveryRate)
{
    testing::TempDir dir;
    for (const ToneFile& f : kToneFiles) {
        for (const double seconds : {0.5, 3.0}) {
            SCOPED_TRACE(nameOf(f, seconds));
            const fs::path file = testing::makeTone(dir / nameOf(f, seconds), seconds, 440, f.rate);
            ASSERT_FALSE(file.empty());
            auto reader = AudioReader::open(file, -1, 0, 1);
            ASSERT_TRUE(reader) << reader.error().description;
            EXPECT_EQ((*reader)->sampleRate(), f.rate);
            // Known before decoding, as the header states it (AAC's priming not counted).
            EXPECT_NEAR((*reader)->statedLength(), seconds, 0.15);

            const auto pcm = readWhole(file);
            ASSERT_TRUE(pcm) << pcm.error().description;
            EXPECT_NEAR(pcm->seconds(), seconds, 0.08);
            // The tone (amplitude 1/8) throughout, from its very start: the codec's lead-in was
            // decoded, not skipped over by a seek to the first sample.
            const double level = 0.125 / std::sqrt(2.0);
            EXPECT_NEAR(testing::rmsBetween(*pcm, 0, 0.02), level, 0.01);
            EXPECT_NEAR(testing::rmsBetween(*pcm, 0.02, seconds - 0.02), level, 0.01);
            EXPECT_NEAR(testing::toneFrequency(*pcm, 0.02, seconds - 0.02), 440, 10);
        }
    }
}

TEST(AudioReaderTest, AFileCutShortIsToldAtEveryRate)
{
    testing::TempDir dir;
    for (const ToneFile& f : kToneFiles) {
        // The demuxer fits a WAV's stated size to the file, so a cut one states no more than
        // it holds.
        if (std::string(f.extension) == ".wav") continue;
        SCOPED_TRACE(nameOf(f, 3.0));
        fs::path whole = testing::makeTone(dir / nameOf(f, 3.0), 3.0, 440, f.rate);
        ASSERT_FALSE(whole.empty());
        if (std::string(f.extension) == ".m4a") {
            // The index in front, so what is cut is samples the index still lists.
            const fs::path front = dir / ("front_" + nameOf(f, 3.0));
            ASSERT_TRUE(testing::runFfmpeg({"-i", whole.string(), "-c", "copy", "-movflags", "+faststart",
                                            front.string()}));
            whole = front;
        }
        const fs::path cut = testing::truncatedCopy(whole, dir / ("cut_" + nameOf(f, 3.0)), 0.6);
        ASSERT_FALSE(cut.empty());
        const auto pcm = readWhole(cut);
        ASSERT_FALSE(pcm) << "read " << pcm->seconds() << " s of a cut file as whole";
        EXPECT_EQ(pcm.error().domain, kMediaDomain);
        EXPECT_EQ(pcm.error().code, int(MediaErrorCode::decodeFailed));
        EXPECT_EQ(pcm.error().description, "The audio ends before its last sample");
    }
}

}  // namespace
}  // namespace zv
