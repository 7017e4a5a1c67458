/*
 * Checks the engine's audio exports: the microphone track, the clone reference that joins the
 * microphone audio, a gap and a voice sample, and conversion to M4A. Each test builds media in the
 * fixture's project and home folders and runs one export. It then decodes the result to mono 48
 * kHz and checks its length, the loudness of time windows and tone frequencies counted from zero
 * crossings. Failure paths check the error value, that no partial or temporary file is left, and
 * that an earlier destination survives a failed or cancelled conversion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stop_token>

#include "dubbing/engine/audio_export.h"
#include "engine_fixture.h"
#include "media/audio_reader.h"
#include "media/media_asset.h"
#include "support/media_fixtures.h"

namespace zv {
namespace {
using namespace DubbingEngine;
namespace fs = std::filesystem;

// Compared verbatim with the error description, so it must change together with the engine's
// message.
constexpr const char* kNoMicrophone = "本项目没有麦克风音轨(录制时未开麦克风)";

// A file decoded to mono 48 kHz on the file's own timeline (leading offsets read as silence).
struct Decoded {
    // Mono samples at 48000 per second, so a time of t seconds sits at index t × 48000; for
    // example, 2.1 s is index 100800.
    std::vector<float> samples;
    double seconds() const { return static_cast<double>(samples.size()) / 48000; }

    // Root mean square over the window [from, to). The end is clamped to the decoded length, and a
    // window that starts at or past its end returns 0 rather than dividing by zero, so a file that
    // is too short reads as silent.
    double rms(double from, double to) const
    {
        const auto a = static_cast<size_t>(from * 48000);
        const auto b = std::min(samples.size(), static_cast<size_t>(to * 48000));
        double sum = 0;
        for (size_t i = a; i < b; ++i) sum += double(samples[i]) * samples[i];
        return b > a ? std::sqrt(sum / double(b - a)) : 0;
    }
    // From the rising zero crossings.
    double frequency(double from, double to) const
    {
        // Only a step from a negative sample to a non-negative one counts, so each cycle of a tone
        // adds one crossing.
        const auto a = static_cast<size_t>(from * 48000);
        const auto b = std::min(samples.size(), static_cast<size_t>(to * 48000));
        int crossings = 0;
        for (size_t i = a + 1; i < b; ++i)
            if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
        // Divides by the requested span, not the clamped one: 528 crossings between 2.1 and 2.9 s
        // give 528 / 0.8 = 660 Hz.
        return crossings / ((to - from));
    }
};

// A failed open or read records a test failure and returns what was read so far, so the caller's
// checks fail instead of crashing.
Decoded decode(const fs::path& file)
{
    Decoded out;
    auto reader = AudioReader::open(file, -1, 48000, 1);
    EXPECT_TRUE(reader.has_value()) << file;
    if (!reader) return out;
    // Reading from time 0 makes a leading offset come out as silence, which the offset checks
    // depend on.
    EXPECT_TRUE((*reader)->seek(0).has_value());
    std::vector<float> chunk(4096);
    for (;;) {
        auto got = (*reader)->read(chunk);
        EXPECT_TRUE(got.has_value());
        // A read of 0 samples ends the loop; only the count actually read is appended, because the
        // last chunk is usually partial.
        if (!got || *got == 0) break;
        out.samples.insert(out.samples.end(), chunk.begin(), chunk.begin() + *got);
    }
    return out;
}

// Compares the folder's top-level file names with the expected set exactly, so a leftover
// temporary file and a missing file both fail.
bool holdsOnlyExpectedFiles(const fs::path& folder, const std::set<std::string>& names)
{
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
    return found == names;
}

class AudioExport : public testing::EngineTest {};

// The movie's 1 s tone at 660 Hz starts 2 s in, so the track must be 3 s long: silent up to 2 s,
// then the tone. Each window stays at least 0.05 s clear of an edge.
TEST_F(AudioExport, MicrophoneTrackKeepsItsOffset)
{
    testing::MovieRecipe recipe;
    recipe.seconds = 1.0;
    recipe.audioDelay = 2.0;
    recipe.toneHz = 660;
    ASSERT_FALSE(testing::makeMovie(project() / "aux.mov", recipe).empty());
    // A stale file at the destination must be replaced, not returned.
    dir.write("project/mic_only.m4a", "an older export");

    auto exported = exportMicTrack(project());
    ASSERT_TRUE(exported.has_value()) << exported.error().description;
    EXPECT_EQ(*exported, project() / "mic_only.m4a");
    const Decoded mic = decode(*exported);
    EXPECT_NEAR(mic.seconds(), 3.0, 0.05);
    EXPECT_LT(mic.rms(0.05, 1.9), 0.01);
    EXPECT_GT(mic.rms(2.1, 2.9), 0.05);
    EXPECT_NEAR(mic.frequency(2.1, 2.9), 660, 15);
}

TEST_F(AudioExport, ProjectWithoutMicrophoneFails)
{
    // With an empty project the whole error must match: domain, code and message.
    auto missing = exportMicTrack(project());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), (Error{"Zorvella.Dubbing", 60, kNoMicrophone}));

    // A movie made with these flags must still give the no-microphone error and create no output
    // file.
    ASSERT_FALSE(testing::makeAuxMovie(project() / "aux.mov", 1.0, true, false).empty());
    auto videoOnly = exportMicTrack(project());
    ASSERT_FALSE(videoOnly.has_value());
    EXPECT_EQ(videoOnly.error().description, kNoMicrophone);
    EXPECT_FALSE(fs::exists(project() / "mic_only.m4a"));
}

TEST_F(AudioExport, CancelledMicrophoneExportLeavesNoFile)
{
    ASSERT_FALSE(testing::makeAuxMovie(project() / "aux.mov", 1.0, false, true).empty());
    std::stop_source stop;
    stop.request_stop();
    auto exported = exportMicTrack(project(), stop.get_token());
    ASSERT_FALSE(exported.has_value());
    // The remuxed camera file is a cache of its own; only the microphone export must leave nothing.
    EXPECT_TRUE(holdsOnlyExpectedFiles(project(), {"aux.mov", "aux_flat_v2.mov"}));

    // A default session run through exportAsync must already be failed, with an error, when the
    // call returns.
    AudioExportSession session;
    exportAsync(session);
    EXPECT_EQ(session.status, AudioExportSession::Status::failed);
    EXPECT_TRUE(session.error.has_value());
}

TEST_F(AudioExport, CloneReferenceIsMicrophoneGapAndVoiceSample)
{
    // A 1.5 s microphone tone at 660 Hz plus a 1 s voice sample at 440 Hz. The expected 3.1 s
    // leaves a gap of about 0.6 s, which is checked as silent between 1.55 and 2.05 s.
    testing::MovieRecipe recipe;
    recipe.seconds = 1.5;
    recipe.toneHz = 660;
    ASSERT_FALSE(testing::makeMovie(project() / "aux.mov", recipe).empty());
    fs::create_directories(home() / ".zorvella");
    ASSERT_FALSE(testing::makeTone(home() / ".zorvella" / "voice_sample_en.m4a", 1.0, 440).empty());

    auto reference = exportCloneReference(project());
    ASSERT_TRUE(reference.has_value()) << reference.error().description;
    EXPECT_EQ(*reference, project() / "clone_reference.m4a");
    const Decoded clone = decode(*reference);
    EXPECT_NEAR(clone.seconds(), 3.1, 0.05);
    EXPECT_NEAR(clone.frequency(0.1, 1.4), 660, 15);
    EXPECT_LT(clone.rms(1.55, 2.05), 0.01);
    EXPECT_NEAR(clone.frequency(2.2, 3.0), 440, 15);
    EXPECT_GT(clone.rms(2.2, 3.0), 0.05);
}

TEST_F(AudioExport, CloneReferenceFallsBackToTheMicrophoneFile)
{
    // When the voice sample is missing or unreadable, the plain microphone export is returned and
    // no clone reference is written.
    ASSERT_FALSE(testing::makeAuxMovie(project() / "aux.mov", 1.0, false, true).empty());
    // No voice sample.
    auto withoutSample = exportCloneReference(project());
    ASSERT_TRUE(withoutSample.has_value());
    EXPECT_EQ(*withoutSample, project() / "mic_only.m4a");
    EXPECT_FALSE(fs::exists(project() / "clone_reference.m4a"));

    // A sample that is not audio.
    dir.write("home/.zorvella/voice_sample_en.m4a", "not audio at all");
    auto unreadable = exportCloneReference(project());
    ASSERT_TRUE(unreadable.has_value());
    EXPECT_EQ(*unreadable, project() / "mic_only.m4a");
    EXPECT_FALSE(fs::exists(project() / "clone_reference.m4a"));

    // The microphone export's own failure is the only failure.
    fs::remove(project() / "aux.mov");
    auto noMicrophone = exportCloneReference(project());
    ASSERT_FALSE(noMicrophone.has_value());
    EXPECT_EQ(noMicrophone.error().description, kNoMicrophone);
}

// Each source must come out as AAC at its own sample rate (44100 Hz stereo WAV, 48000 Hz mono
// MP3), keeping its 1 s length and 440 Hz tone. A stale destination is written first, so it must
// be overwritten.
TEST_F(AudioExport, ConvertsWavAndMp3ToM4A)
{
    struct Case {
        const char* source;
        int sampleRate;
        int channels;
    };
    for (const Case c : {Case{"tone.wav", 44100, 2}, Case{"tone.mp3", 48000, 1}}) {
        SCOPED_TRACE(c.source);
        const fs::path source = testing::makeTone(project() / c.source, 1.0, 440, c.sampleRate, c.channels);
        ASSERT_FALSE(source.empty());
        const fs::path destination = project() / (std::string(c.source) + ".m4a");
        dir.write("project/" + destination.filename().string(), "stale");
        ASSERT_TRUE(convertToM4A(source, destination).has_value());
        auto asset = MediaAsset::open(destination);
        ASSERT_TRUE(asset.has_value());
        const auto track = (*asset)->firstTrack(MediaType::audio);
        ASSERT_TRUE(track.has_value());
        EXPECT_EQ(track->info().codecName, "aac");
        EXPECT_EQ(track->info().sampleRate, c.sampleRate);
        EXPECT_NEAR((*asset)->duration().seconds(), 1.0, 0.05);
        EXPECT_NEAR(decode(destination).frequency(0.1, 0.9), 440, 10);
    }
}

// A text file named .mp3 must fail with the session-creation error and leave no destination.
TEST_F(AudioExport, ConversionOfWhatIsNotAudioFails)
{
    const fs::path text = dir.write("project/notes.mp3", "no audio here");
    auto converted = convertToM4A(text, project() / "notes.m4a");
    ASSERT_FALSE(converted.has_value());
    EXPECT_EQ(converted.error(), (Error{"Zorvella.Dubbing", 60, "无法创建配音转码会话"}));
    EXPECT_FALSE(fs::exists(project() / "notes.m4a"));
}

TEST_F(AudioExport, FailedConversionKeepsTheEarlierDestination)
{
    // A source whose index is at the front opens fine and then ends before its last sample.
    const fs::path whole = project() / "whole.m4a";
    // A 2 s AAC tone with its index moved to the front by +faststart; the copy keeps only its
    // first half.
    ASSERT_TRUE(testing::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "aac", "-movflags",
                                    "+faststart", whole.string()}));
    const fs::path cut = testing::truncatedCopy(whole, project() / "dub_fr.mp3", 0.5);
    ASSERT_FALSE(cut.empty());
    const fs::path destination = dir.write("project/dub_fr.m4a", "earlier paid result");

    std::stop_source stopped;
    stopped.request_stop();
    // Without a stop, the truncated source fails while it is being read; with the stop requested,
    // the whole source fails by cancellation. In both passes the earlier destination bytes must
    // remain, and no temporary file may be left.
    for (const std::stop_token& stop : {std::stop_token{}, stopped.get_token()}) {
        EXPECT_FALSE(convertToM4A(stop.stop_requested() ? whole : cut, destination, stop).has_value());
        EXPECT_EQ(dir.read("project/dub_fr.m4a"), "earlier paid result");
    }
    EXPECT_TRUE(holdsOnlyExpectedFiles(project(), {"whole.m4a", "dub_fr.mp3", "dub_fr.m4a"}));
}

// ensureM4A maps a file to the same stem with .m4a and converts only when that path is missing.
TEST_F(AudioExport, EnsureM4AConvertsOnlyWhenTheTargetIsMissing)
{
    const fs::path mp3 = testing::makeTone(project() / "dub_en.mp3", 0.5);
    ASSERT_FALSE(mp3.empty());

    // An interrupted conversion leaves neither a target nor a temporary file behind.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(ensureM4A(mp3, stop.get_token()).has_value());
    EXPECT_TRUE(holdsOnlyExpectedFiles(project(), {"dub_en.mp3"}));

    auto converted = ensureM4A(mp3);
    ASSERT_TRUE(converted.has_value()) << converted.error().description;
    EXPECT_EQ(*converted, project() / "dub_en.m4a");
    EXPECT_TRUE(MediaAsset::open(*converted).has_value());

    // An existing target is returned as it is, whatever it holds.
    dir.write("project/dub_fr.m4a", "kept");
    const fs::path frMp3 = testing::makeTone(project() / "dub_fr.mp3", 0.5);
    auto existing = ensureM4A(frMp3);
    ASSERT_TRUE(existing.has_value());
    EXPECT_EQ(*existing, project() / "dub_fr.m4a");
    EXPECT_EQ(dir.read("project/dub_fr.m4a"), "kept");

    // A file that already is an M4A file is its own target.
    auto same = ensureM4A(*converted);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(*same, *converted);
}

}  // namespace
}  // namespace zv
