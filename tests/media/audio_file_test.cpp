/*
 * Tests writing and converting audio files: PCM encoded as AAC into each container, the fast and
 * thorough encoder searches, conversion of decodable files to M4A with and without a length bound,
 * failures and cancellation that leave the previous target untouched, and export of a time-scaled
 * composition. Each test checks its output by reopening it with MediaAsset and decoding it through
 * decodeBack, which places the first audio track at time zero in a one-track Composition and
 * renders it. The probe helpers then measure tone frequency and RMS. All files live in the
 * fixture's TempDir, which several tests list afterwards to make sure no dot-named temporary file
 * was left behind.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "base/file_io.h"
#include "media/audio_file_writer.h"
#include "media/audio_renderer.h"
#include "media/media_asset.h"
#include "media/media_error.h"
#include "pcm_probe.h"
#include "support/media_fixtures.h"
#include "time_shorthand.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

// Decodes the first audio track of a file back into PCM, at 48 kHz stereo.
PcmBuffer decodeBack(const std::filesystem::path& path)
{
    auto asset = MediaAsset::open(path);
    EXPECT_TRUE(asset) << asset.error().description;
    // EXPECT_TRUE only records the failure, so this return is what keeps a missing asset from
    // being dereferenced below; the caller then gets an empty buffer.
    if (!asset) return {};
    Composition composition;
    const AssetTrack track = *(*asset)->firstTrack(MediaType::audio);
    // Inserting the track's whole timeRange at t(0) makes the render start at the file's first
    // sample, so probe windows given in seconds line up with the written file.
    EXPECT_TRUE(composition.addMutableTrack(MediaType::audio)->insertTimeRange(track.timeRange(), track, t(0)));
    return renderAudio(composition, nullptr).value();
}

class AudioFileTest : public ::testing::Test {
protected:
    testing::TempDir dir;
};

TEST_F(AudioFileTest, WritesAacInEveryContainer)
{
    // 48000 interleaved stereo frames make one second of a 500 Hz sine at amplitude 0.25 in both
    // channels, so the RMS expected back is 0.25/√2 ≈ 0.177.
    PcmBuffer pcm;
    pcm.samples.resize(48000 * 2);
    for (size_t i = 0; i < pcm.samples.size() / 2; ++i)
        pcm.samples[2 * i] = pcm.samples[2 * i + 1] = 0.25f * static_cast<float>(std::sin(2 * M_PI * 500 * i / 48000.0));
    // The same buffer is written once per container, each under its own name, so one failure does
    // not hide the others.
    for (const auto& [name, container] : {std::pair{"a.m4a", AudioContainer::m4a}, std::pair{"a.mov", AudioContainer::mov},
                                          std::pair{"a.mp4", AudioContainer::mp4}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(writeAudioFile(dir / name, container, pcm));
        auto asset = MediaAsset::open(dir / name);
        ASSERT_TRUE(asset);
        ASSERT_EQ((*asset)->tracks().size(), 1u);
        EXPECT_EQ((*asset)->tracks()[0].codecName, "aac");
        EXPECT_EQ((*asset)->tracks()[0].channels, 2);
        // The 0.025 s slack is a little more than one 1024-sample AAC frame at 48 kHz (about 21.3
        // ms).
        EXPECT_NEAR((*asset)->duration().seconds(), 1.0, 0.025);
        const PcmBuffer back = decodeBack(dir / name);
        // Both measurements use 0.1 to 0.9 s, away from the two ends of the one-second tone.
        EXPECT_NEAR(testing::toneFrequency(back, 0.1, 0.9), 500, 5);
        EXPECT_NEAR(testing::rmsBetween(back, 0.1, 0.9), 0.25 / std::sqrt(2.0), 0.01);
    }
    // The error_code overload of directory_iterator keeps a listing failure from throwing; a
    // leading dot is how a leftover temporary is recognised here.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path(), ec))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "temporary left behind: " << entry.path();
}

TEST_F(AudioFileTest, TheFastSearchKeepsTheSoundOfATwoToneSignal)
{
    // 44.1 kHz mono, as speech services send it: 220 Hz and a quiet 3 kHz (too quiet to add zero crossings).
    PcmBuffer pcm;
    // One second of mono at 44.1 kHz, so the settings below must give the same rate and one
    // channel to match the buffer.
    pcm.sampleRate = 44100;
    pcm.channels = 1;
    pcm.samples.resize(44100);
    for (size_t i = 0; i < pcm.samples.size(); ++i)
        pcm.samples[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * i / 44100.0) +
                                            0.02 * std::sin(2 * M_PI * 3000 * i / 44100.0));
    // Both search modes encode the same input to separate files and must keep the length, the
    // level and the 220 Hz fundamental alike.
    for (const AacSearch search : {AacSearch::thorough, AacSearch::fast}) {
        SCOPED_TRACE(search == AacSearch::fast ? "fast" : "thorough");
        const auto target = dir / (search == AacSearch::fast ? "fast.m4a" : "thorough.m4a");
        AudioEncoderSettings settings{44100, 1};
        settings.search = search;
        auto writer = AudioFileWriter::create(target, AudioContainer::m4a, settings);
        ASSERT_TRUE(writer);
        ASSERT_TRUE((*writer)->write(pcm.samples));
        ASSERT_TRUE((*writer)->finish());
        EXPECT_NEAR(MediaAsset::open(target).value()->duration().seconds(), 1.0, 0.025);
        const PcmBuffer back = decodeBack(target);
        // Two sines of different frequency add in power: sqrt((0.09 + 0.0004) / 2) ≈ 0.2126.
        EXPECT_NEAR(testing::rmsBetween(back, 0.1, 0.9), std::sqrt((0.3 * 0.3 + 0.02 * 0.02) / 2), 0.01);
        EXPECT_NEAR(testing::toneFrequency(back, 0.1, 0.9), 220, 5);
    }
}

TEST_F(AudioFileTest, ConvertsDecodableAudioToM4A)
{
    for (const char* name : {"speech.wav", "speech.mp3"}) {
        SCOPED_TRACE(name);
        // The source is a two-second 330 Hz tone at 44.1 kHz, in WAV and then MP3, and the
        // conversion must keep its rate and its single channel.
        const auto source = testing::makeTone(dir / name, 2.0, 330, 44100);
        const auto target = dir / (std::string(name) + ".m4a");
        ASSERT_TRUE(convertAudioToM4A(source, target));
        auto asset = MediaAsset::open(target);
        ASSERT_TRUE(asset);
        EXPECT_EQ((*asset)->tracks()[0].codecName, "aac");
        EXPECT_EQ((*asset)->tracks()[0].sampleRate, 44100);
        EXPECT_EQ((*asset)->tracks()[0].channels, 1);
        EXPECT_NEAR((*asset)->duration().seconds(), 2.0, 0.06);
        // The window from 0.2 to 1.8 s stays clear of both ends of the two-second tone.
        EXPECT_NEAR(testing::toneFrequency(decodeBack(target), 0.2, 1.8), 330, 4);
    }
}

// A clip that may last only so long is judged as soon as its length is known: from what its
// header states, before anything is decoded, or once its decoded audio passes the bound when
// it states nothing. Longer audio writes nothing.
TEST_F(AudioFileTest, ABoundedConversionJudgesTheLengthAsSoonAsItIsKnown)
{
    // The 8 kHz tone is three seconds long, with a header that states its length.
    const auto stated = testing::makeTone(dir / "stated.mp3", 3.0, 330, 8000);
    ASSERT_FALSE(stated.empty());
    // The same tone with no Xing/Info frame: a length estimated from its bit rate states nothing.
    const auto unstated = dir / "unstated.mp3";
    ASSERT_TRUE(testing::runFfmpeg({"-i", stated.string(), "-c:a", "libmp3lame", "-b:a", "32k", "-write_xing", "0",
                                    unstated.string()}));
    // A header stating an hour in front of its three seconds: decoded whole, it is a file cut
    // short, so a bounded conversion can only have judged it by its header.
    const auto hour = dir / "hour.mp3";
    // The hour file is built from the stated file's bytes, so both hold the same three seconds of
    // audio.
    std::ofstream(hour, std::ios::binary) << testing::mp3StatingLonger(*readFileBytes(stated), 1200);
    const auto target = dir / "clip.m4a";
    // With no bound the whole file is decoded, and it ends long before the length its header
    // states, so the conversion fails.
    ASSERT_FALSE(convertAudioToM4A(hour, target));

    // Without the header the decoder also gives out the encoder's delay and padding.
    const struct {
        const char* name;
        std::filesystem::path source;
        double bound;
        bool converted;
        double shortest, longest;  // the length converted or told
    } cases[] = {
        {"stated, within", stated, 3.5, true, 2.95, 3.05},
        {"stated, over", stated, 2.0, false, 2.95, 3.05},
        {"unstated, within", unstated, 3.5, true, 3.0, 3.2},
        {"unstated, over", unstated, 2.0, false, 3.0, 3.2},
        {"an hour stated", hour, 10.0, false, 3600, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the target before each case lets the final exists check reflect only that
        // case's outcome.
        std::filesystem::remove(target);
        const auto converted = convertAudioToM4A(c.source, target, c.bound);
        ASSERT_TRUE(converted) << converted.error().description;
        // The outer result fails only on an error. Its inner value is empty when the clip was
        // converted and holds the length found when the clip was over the bound, so an over-long
        // clip is a success that writes nothing.
        ASSERT_EQ(!*converted, c.converted);
        // A converted clip is measured from the file written; a refused one by the length it
        // reported, which for the hour file is the one from its header.
        const double length = c.converted ? MediaAsset::open(target).value()->duration().seconds() : **converted;
        EXPECT_GE(length, c.shortest);
        EXPECT_LE(length, c.longest);
        EXPECT_EQ(std::filesystem::exists(target), c.converted);
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "temporary left behind: " << entry.path();
}

TEST_F(AudioFileTest, FailedOrCancelledWritesKeepThePreviousFile)
{
    // The target starts out holding the text "previous", so any overwrite, even a partial one,
    // shows up in the reads below.
    const auto target = dir.write("dub_en.m4a", "previous");
    const auto truncated = testing::truncatedCopy(testing::makeTone(dir / "full.m4a", 2.0), dir / "cut.m4a", 0.4);
    // Decoding the truncated copy fails partway through, and the target must still read "previous"
    // afterwards.
    const Status broken = convertAudioToM4A(truncated, target);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().domain, kMediaDomain);
    EXPECT_EQ(dir.read("dub_en.m4a"), "previous");

    EXPECT_FALSE(convertAudioToM4A(dir / "missing.mp3", target));
    EXPECT_EQ(dir.read("dub_en.m4a"), "previous");

    auto asset = MediaAsset::open(dir / "full.m4a").value();
    Composition composition;
    ASSERT_TRUE(composition.addMutableTrack(MediaType::audio)->insertTimeRange(r(0, 2), *asset->firstTrack(MediaType::audio), t(0)));
    // The progress callback asks to stop once more than 30% is done, so the export is cancelled
    // while it is running rather than before it starts.
    std::stop_source stop;
    const Status cancelled = exportAudio(composition, nullptr, target, AudioContainer::m4a, stop.get_token(),
                                         [&](double f) { if (f > 0.3) stop.request_stop(); });
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().code, static_cast<int>(MediaErrorCode::cancelled));
    EXPECT_EQ(dir.read("dub_en.m4a"), "previous");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    // Only the target and the two tone files remain; any temporary the failed or cancelled writes
    // made is gone.
    EXPECT_EQ(files, 3u);  // target, full and cut: no temporary left behind
}

TEST_F(AudioFileTest, ExportsAScaledCompositionKeepingPitch)
{
    auto asset = MediaAsset::open(testing::makeTone(dir / "line.wav", 1.0, 440)).value();
    Composition composition;
    CompositionTrack* track = composition.addMutableTrack(MediaType::audio);
    // One second of tone placed at 0.5 s leaves the first half second silent.
    ASSERT_TRUE(track->insertTimeRange(r(0, 1), *asset->firstTrack(MediaType::audio), t(0.5)));
    // Stretching [0.5, 1.5) to 1.5 s moves its end to 2.0 s, so the export lasts two seconds, with
    // the tone spread over 1.5 s at its original pitch.
    ASSERT_TRUE(track->scaleTimeRange(r(0.5, 1), t(1.5)));
    std::vector<double> progress;
    // The default stop token never requests a stop, so the export runs to the end and its last
    // progress report is 1.0.
    ASSERT_TRUE(exportAudio(composition, nullptr, dir / "dub.m4a", AudioContainer::m4a, {}, [&](double f) { progress.push_back(f); }));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    const PcmBuffer back = decodeBack(dir / "dub.m4a");
    EXPECT_NEAR(back.seconds(), 2.0, 0.03);
    EXPECT_LT(testing::rmsBetween(back, 0.05, 0.45), 0.005);
    EXPECT_NEAR(testing::toneFrequency(back, 0.7, 1.8), 440, 9);
}

}  // namespace
}  // namespace zv
