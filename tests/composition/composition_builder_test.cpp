/*
 * Checks PlaybackEngine::buildComposition on real media in a project folder: which tracks it
 * makes, where each cut lands, the audio-mix volumes, the errors it returns and the lines it
 * writes to dub_debug.log. The fixture makes the media once per suite in a shared library folder
 * and copies what each test needs into a fresh project folder. The shared settings file also lives
 * in that library folder, and SetUp removes the keepBackgroundAudio key before every test. Tracks
 * are compared as text built by segmentsText, and ScopedInsertFailureHook refuses chosen inserts
 * so that the retry, skip and whole-file paths run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "base/settings_store.h"
#include "composition/playback_engine.h"
#include "l10n/l10n.h"
#include "media/media_error.h"
#include "model/recording_files.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using zv::testing::TempDir;

// Media made once for the whole suite (making them with ffmpeg is the slow part) and
// copied into each test's project folder.
//   raw.mov  4 s: 160×120 video + AAC system audio, both tracks exactly [0, 4)
//   aux.mov  4 s: 320×240 camera + AAC microphone, both exactly [0, 4)
//   tone.m4a 3 s AAC, exactly [0, 3): the dubbed file and the music
//   tone.mp3 1 s MP3
class CompositionBuilderTest : public ::testing::Test {
protected:
    // Runs once before the first test, and every maker must return a non-empty result or the suite
    // setup fails. The settings store points at a file in the library folder, so all tests share
    // it; SetUp clears the one key the tests set.
    static void SetUpTestSuite()
    {
        library_ = new TempDir();
        zv::testing::MovieRecipe raw;
        raw.seconds = 4;
        ASSERT_FALSE(zv::testing::makeMovie(*library_ / "raw.mov", raw).empty());
        ASSERT_FALSE(zv::testing::makeAuxMovie(*library_ / "aux.mov", 4).empty());
        ASSERT_FALSE(zv::testing::makeTone(*library_ / "tone.m4a", 3).empty());
        ASSERT_FALSE(zv::testing::makeTone(*library_ / "tone.mp3", 1).empty());
        SettingsStore::useSharedFile(*library_ / "settings.json");
    }
    static void TearDownTestSuite()
    {
        delete library_;
        library_ = nullptr;
    }
    // Tests start with keepBackgroundAudio unset, which dub mode reads as false. The result of the
    // removal is discarded.
    void SetUp() override { (void)SettingsStore::shared().remove("zorvella.keepBackgroundAudio"); }

    fs::path dir() const { return project_.path(); }
    void put(const std::string& libraryName, const std::string& projectName) const
    {
        // Overwriting lets a loop copy to the same name again within one project folder.
        fs::copy_file(*library_ / libraryName, dir() / projectName, fs::copy_options::overwrite_existing);
    }
    void withRecording() const { put("raw.mov", "raw.mov"); }
    void withCameraFile(std::optional<double> auxOffset) const
    {
        put("aux.mov", "aux.mov");
        // Without an offset no meta file is written. With one, the offset goes into the written
        // RecordingMeta and the other values stay fixed.
        if (!auxOffset) return;
        RecordingMeta meta{1600, 1200, 160, 120, 0.1, 30, std::nullopt, auxOffset, std::nullopt};
        ASSERT_TRUE(writeMetaFile(dir(), meta));
    }
    static fs::path libraryFile(const std::string& name) { return *library_ / name; }

    // Debug-log lines without their "[HH:mm:ss] " stamp; empty when there is no log.
    std::vector<std::string> logLines() const
    {
        // Each line must start with an 11-character stamp: '[' at 0, the time at 1–8 and "] " at
        // 9–10, and only the rest is kept. A missing log opens as a failed stream, so the loop
        // never runs and the result is empty.
        std::vector<std::string> lines;
        std::ifstream in(dir() / "dub_debug.log");
        for (std::string line; std::getline(in, line);) {
            EXPECT_GE(line.size(), 11u);
            EXPECT_EQ(line[0], '[');
            EXPECT_EQ(line.substr(9, 2), "] ");
            lines.push_back(line.substr(11));
        }
        return lines;
    }
    // Loops call this so each pass reads only its own log lines; fs::remove returns false for an
    // absent file instead of throwing.
    void clearLog() const { fs::remove(dir() / "dub_debug.log"); }

    Result<CompositionBundle> build(const std::vector<ClipSlice>& slices, const std::string& language = "original",
                                    const AudioSettings& audio = {}) const
    {
        return PlaybackEngine::buildComposition(dir(), slices, language, audio);
    }

private:
    // Shared by every test of the suite, while project_ is a fresh folder for each test.
    static TempDir* library_;
    TempDir project_;
};

TempDir* CompositionBuilderTest::library_ = nullptr;

// Each slice gets a random id; only start and end matter to these tests.
ClipSlice slice(double start, double end) { return ClipSlice{Uuid::random(), start, end}; }

// Numbers print as the log prints them: 2 becomes "2.0" and 1.62 stays "1.62", as the expected
// strings show.
std::string timeText(const MediaTime& t) { return logNumber(t.seconds()); }

// "target start-end<-source start-end" per segment ("-" for an empty one), in track order.
std::string segmentsText(const CompositionTrack* track)
{
    if (!track) return "(no track)";
    // For example, a segment at 1.5–3.0 in the composition, fed from 0.0–1.5 of its file, reads
    // "1.5-3.0<-0.0-1.5", and an empty gap at 1.5–2.75 reads "1.5-2.75<--".
    std::ostringstream out;
    for (const CompositionSegment& s : track->segments()) {
        if (!out.str().empty()) out << " ";
        out << timeText(s.targetRange.start) << "-" << timeText(s.targetRange.end()) << "<-";
        if (s.isEmpty()) out << "-";
        else out << timeText(s.sourceRange.start) << "-" << timeText(s.sourceRange.end());
    }
    return out.str();
}

// Names the file behind a track by its first non-empty segment; a track with only gaps gives "".
std::string sourceFile(const CompositionTrack* track)
{
    if (!track) return "(no track)";
    for (const CompositionSegment& s : track->segments())
        if (!s.isEmpty()) return s.source->asset->path().filename().string();
    return "";
}

std::vector<std::pair<MediaType, int32_t>> trackList(const Composition& composition)
{
    std::vector<std::pair<MediaType, int32_t>> list;
    for (const CompositionTrack* t : composition.tracks()) list.emplace_back(t->mediaType(), t->trackID());
    return list;
}

float volumeAt(const CompositionBundle& bundle, int32_t trackID, double t)
{
    const AudioMixInputParameters* p = bundle.audioMix ? bundle.audioMix->parameters(trackID) : nullptr;
    return p ? p->volumeAt(t) : std::numeric_limits<float>::quiet_NaN();
}

// ---- screen recording, cuts and the camera file in original mode ----

TEST_F(CompositionBuilderTest, LaysCutsInListOrderWithCameraAndMicrophoneShiftedByTheRecordedOffset)
{
    withRecording();
    withCameraFile(1.25);
    // The cuts go through the edit file and come back from loadEditList in list order, which puts
    // the later part of the recording first.
    ASSERT_TRUE(writeEditFile(dir(), {slice(2, 3.5), slice(0, 1.5)}));

    auto bundle = build(loadEditList(dir(), 4));
    ASSERT_TRUE(bundle) << bundle.error().description;
    const Composition& c = *bundle->composition;

    // The tracks are added as 1 screen, 3 system audio, 2 camera and 4 microphone; trackIDs lists
    // the two video tracks.
    EXPECT_EQ(trackList(c), (std::vector<std::pair<MediaType, int32_t>>{
                                {MediaType::video, 1}, {MediaType::audio, 3}, {MediaType::video, 2}, {MediaType::audio, 4}}));
    EXPECT_EQ(bundle->trackIDs, (std::vector<int32_t>{1, 2}));
    // The duration is the sum of the cuts, 1.5 + 1.5 = 3.0, and sourceDuration is the whole
    // recording.
    EXPECT_EQ(bundle->duration, 3.0);
    EXPECT_EQ(bundle->sourceDuration, 4.0);

    // The screen and system audio take each cut as it is: 2.0–3.5 fills 0.0–1.5, then 0.0–1.5
    // fills 1.5–3.0.
    EXPECT_EQ(segmentsText(c.track(1)), "0.0-1.5<-2.0-3.5 1.5-3.0<-0.0-1.5");
    EXPECT_EQ(segmentsText(c.track(3)), "0.0-1.5<-2.0-3.5 1.5-3.0<-0.0-1.5");
    // The second cut's camera and voice start 1.25 s into its slot: their file begins there.
    EXPECT_EQ(segmentsText(c.track(2)), "0.0-1.5<-0.75-2.25 1.5-2.75<-- 2.75-3.0<-0.0-0.25");
    // The microphone shares the camera's times, where camera time is recording time − 1.25. Cut
    // 2.0–3.5 reads 0.75–2.25. Cut 0.0–1.5 has camera only for recording 1.25–1.5, which lands at
    // 1.5 + 1.25 = 2.75 to 3.0 and reads 0.0–0.25.
    EXPECT_EQ(segmentsText(c.track(4)), "0.0-1.5<-0.75-2.25 1.5-2.75<-- 2.75-3.0<-0.0-0.25");
    // The camera segments come from aux_flat_v2.mov, not from the copied aux.mov.
    EXPECT_EQ(sourceFile(c.track(2)), "aux_flat_v2.mov");
    EXPECT_EQ(sourceFile(c.track(1)), "raw.mov");

    ASSERT_TRUE(bundle->audioMix);
    // Both audio tracks get mix parameters, system audio first.
    ASSERT_EQ(bundle->audioMix->inputParameters.size(), 2u);
    EXPECT_EQ(bundle->audioMix->inputParameters[0].trackID(), 3);
    EXPECT_EQ(bundle->audioMix->inputParameters[1].trackID(), 4);
    // Original mode writes no debug log.
    EXPECT_TRUE(logLines().empty());
}

TEST_F(CompositionBuilderTest, ClampsSkipsAndDefaultsSlices)
{
    withRecording();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // -2–1 clamps to 0–1. 2–2 (zero length) and 3–1 (reversed) are dropped. 3–9 clamps to the 4 s
    // recording as 3–4. A NaN start becomes 0, giving 0–0.5, and a NaN end drops the slice. The
    // rest are laid end to end: 1 + 1 + 0.5 = 2.5 s.
    auto cut = build({slice(-2, 1), slice(2, 2), slice(3, 9), slice(3, 1), slice(nan, 0.5), slice(1, nan)});
    ASSERT_TRUE(cut);
    EXPECT_EQ(segmentsText(cut->composition->track(1)), "0.0-1.0<-0.0-1.0 1.0-2.0<-3.0-4.0 2.0-2.5<-0.0-0.5");
    EXPECT_EQ(cut->duration, 2.5);
    EXPECT_EQ(cut->trackIDs, (std::vector<int32_t>{1}));

    // An empty list plays the whole recording.
    auto whole = build({});
    ASSERT_TRUE(whole);
    EXPECT_EQ(segmentsText(whole->composition->track(1)), "0.0-4.0<-0.0-4.0");
    EXPECT_EQ(whole->duration, 4.0);
    // Without a camera file there is neither a camera nor a voice track.
    EXPECT_EQ(trackList(*whole->composition),
              (std::vector<std::pair<MediaType, int32_t>>{{MediaType::video, 1}, {MediaType::audio, 3}}));
    EXPECT_TRUE(logLines().empty());
}

TEST_F(CompositionBuilderTest, OriginalModeMixGivesEveryTrackTheOriginalVolumeWithFades)
{
    withRecording();
    withCameraFile(std::nullopt);  // no meta.json: offset 0
    // dubVolume is set but has no effect here: in original mode both system audio and microphone
    // take origVolume.
    AudioSettings audio;
    audio.origVolume = 0.8;
    audio.dubVolume = 0.1;
    audio.fadeIn = 0.5;
    audio.fadeOut = 1.0;

    auto bundle = build({slice(0, 3)}, "original", audio);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(segmentsText(bundle->composition->track(4)), "0.0-3.0<-0.0-3.0");
    // Over the 3 s composition, a 0.5 s fade-in rises from 0 to 0.8 (0.4 at 0.25). The volume then
    // holds at 0.8, and a 1 s fade-out from 2.0 falls to 0 at 3.0 (0.4 at 2.5).
    for (int32_t id : {3, 4}) {
        SCOPED_TRACE(id);
        EXPECT_NEAR(volumeAt(*bundle, id, 0.0), 0.0f, 1e-6);
        EXPECT_NEAR(volumeAt(*bundle, id, 0.25), 0.4f, 1e-6);
        EXPECT_NEAR(volumeAt(*bundle, id, 1.5), 0.8f, 1e-6);
        EXPECT_NEAR(volumeAt(*bundle, id, 2.5), 0.4f, 1e-6);
        EXPECT_NEAR(volumeAt(*bundle, id, 3.0), 0.0f, 1e-6);
    }
}

// ---- failures ----

TEST_F(CompositionBuilderTest, MissingRecordingPassesTheProbeErrorOnWithoutLogging)
{
    // With no raw.mov, the probe's media error comes back as is, and even dub mode has created no
    // log by then.
    auto bundle = build({}, "en");
    ASSERT_FALSE(bundle);
    EXPECT_EQ(bundle.error().domain, kMediaDomain);
    EXPECT_EQ(bundle.error().code, static_cast<int>(MediaErrorCode::openFailed));
    EXPECT_FALSE(fs::exists(dir() / "dub_debug.log"));
}

TEST_F(CompositionBuilderTest, RecordingWithoutVideoFailsWithCode32)
{
    // An audio-only file under the recording's name.
    put("tone.m4a", "raw.mov");
    auto bundle = build({});
    ASSERT_FALSE(bundle);
    EXPECT_EQ(bundle.error().domain, "Zorvella");
    EXPECT_EQ(bundle.error().code, 32);
    EXPECT_EQ(bundle.error().description, L10n::shared().t(L10nKey::errRawNoVideo));
    // The description is the translated text, not the bare key.
    EXPECT_NE(bundle.error().description, "errRawNoVideo");
}

TEST_F(CompositionBuilderTest, NoSliceOnTheScreenFailsWithCode34AfterItsLogLine)
{
    withRecording();
    // Both cuts start at or past the 4 s end, so no screen insert succeeds; the failure is logged
    // before the error is returned.
    auto bundle = build({slice(5, 8), slice(4, 6)});
    ASSERT_FALSE(bundle);
    EXPECT_EQ(bundle.error().domain, "Zorvella");
    EXPECT_EQ(bundle.error().code, 34);
    EXPECT_EQ(bundle.error().description, "剪辑后没有可用的视频内容(请撤销剪辑或重新打开项目)");
    EXPECT_EQ(logLines(), std::vector<std::string>{"⚠️ 合成失败:所有切片的屏幕轨插入均失败"});
}

TEST_F(CompositionBuilderTest, UnreadableCameraFileOnlyLeavesCameraAndMicrophoneOut)
{
    withRecording();
    // A garbage camera file is no error: the build keeps the screen and system audio and logs
    // nothing.
    std::ofstream(dir() / "aux.mov") << "not a movie";
    auto bundle = build({slice(0, 2)});
    ASSERT_TRUE(bundle);
    EXPECT_EQ(trackList(*bundle->composition),
              (std::vector<std::pair<MediaType, int32_t>>{{MediaType::video, 1}, {MediaType::audio, 3}}));
    EXPECT_EQ(bundle->trackIDs, (std::vector<int32_t>{1}));
    EXPECT_TRUE(logLines().empty());
}

// ---- refused inserts: shrinking retry and the whole-file insert ----

Error refusal() { return Error{"Test", 9, "refused"}; }

TEST_F(CompositionBuilderTest, ScreenInsertRetriesShorterAndKeepsTheFullSlot)
{
    withRecording();
    std::vector<int64_t> screenTries;
    // Records the length of every screen-track insert in units of 1/600 s, so 1200 is 2.0 s.
    ScopedInsertFailureHook hook([&](const InsertAttempt& a) -> std::optional<Error> {
        if (a.trackID != 1) return std::nullopt;
        screenTries.push_back(a.range.duration.converted(600).value);
        if (a.range.duration.seconds() > 1.7) return refusal();  // 2.0 and 1.8 refused, 1.62 taken
        return std::nullopt;
    });
    auto bundle = build({slice(0, 2), slice(2, 3)});
    ASSERT_TRUE(bundle);
    // 2.0 s and 1.8 s are refused and 1.62 s (972) is taken; the second cut's 1.0 s (600) goes in
    // on its first try. Only the first refusal is logged.
    EXPECT_EQ(screenTries, (std::vector<int64_t>{1200, 1080, 972, 600}));
    EXPECT_EQ(logLines(), std::vector<std::string>{"⚠️ 屏幕轨插入失败 [0.0→2.0] code=9,渐进重试"});
    // The shortened piece is stretched over its whole slot, so no frame of the slot lacks a
    // screen picture; the next cut and the system audio keep their full-slot times.
    EXPECT_EQ(segmentsText(bundle->composition->track(1)), "0.0-2.0<-0.0-1.62 2.0-3.0<-2.0-3.0");
    EXPECT_EQ(segmentsText(bundle->composition->track(3)), "0.0-2.0<-0.0-2.0 2.0-3.0<-2.0-3.0");
    EXPECT_EQ(bundle->duration, 3.0);
}

TEST_F(CompositionBuilderTest, SliceWhoseScreenInsertAlwaysFailsIsSkippedOnEveryTrack)
{
    withRecording();
    std::vector<int64_t> screenTries;
    ScopedInsertFailureHook hook([&](const InsertAttempt& a) -> std::optional<Error> {
        // Refuses every screen insert of the cut that starts at 0, and nothing else.
        if (a.trackID != 1 || a.range.start.seconds() != 0.0) return std::nullopt;
        screenTries.push_back(a.range.duration.converted(600).value);
        return refusal();
    });
    auto bundle = build({slice(0, 2), slice(3, 4)});
    ASSERT_TRUE(bundle);
    // Each try is 0.9 of the previous one, rounded to 1/600 s: seven tries in all.
    EXPECT_EQ(screenTries, (std::vector<int64_t>{1200, 1080, 972, 875, 788, 709, 638}));
    // The first try plus six retries, as the second log line counts; after that the cut is
    // skipped.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"⚠️ 屏幕轨插入失败 [0.0→2.0] code=9,渐进重试",
                                                    "⚠️ 切片 [0.0→2.0] 六次重试仍失败,已跳过该切片"}));
    // The skipped cut leaves no slot on any track: the 3–4 cut moves to 0–1 and the duration is
    // 1.0.
    EXPECT_EQ(segmentsText(bundle->composition->track(1)), "0.0-1.0<-3.0-4.0");
    EXPECT_EQ(segmentsText(bundle->composition->track(3)), "0.0-1.0<-3.0-4.0");
    EXPECT_EQ(bundle->duration, 1.0);
}

TEST_F(CompositionBuilderTest, RefusedCameraAndVoiceFallBackToTheWholeCameraFileWithoutMovingTheScreen)
{
    withRecording();
    withCameraFile(1.25);
    std::vector<InsertAttempt> wholeFile;
    ScopedInsertFailureHook hook([&](const InsertAttempt& a) -> std::optional<Error> {
        if (a.wholeAsset) {
            wholeFile.push_back(a);
            return std::nullopt;
        }
        // Track inserts from the camera file are refused until the whole-file insert was made.
        if (a.sourcePath.filename() == "aux_flat_v2.mov" && wholeFile.empty()) return refusal();
        return std::nullopt;
    });
    auto bundle = build({slice(0, 3)});
    ASSERT_TRUE(bundle);
    ASSERT_EQ(wholeFile.size(), 1u);
    // The whole-file insert covers what the camera file holds within the cut. That is recording
    // 1.25–3.0, which is camera 0–1.75, placed at composition time 1.25.
    EXPECT_EQ(wholeFile[0].range, TimeRange::fromSeconds(0, 1.75));
    EXPECT_EQ(wholeFile[0].at, MediaTime::fromSeconds(1.25));

    const Composition& c = *bundle->composition;
    // The fallback leaves the screen and system audio untouched.
    EXPECT_EQ(segmentsText(c.track(1)), "0.0-3.0<-0.0-3.0");
    EXPECT_EQ(segmentsText(c.track(3)), "0.0-3.0<-0.0-3.0");
    EXPECT_EQ(segmentsText(c.track(2)), "0.0-1.25<-- 1.25-3.0<-0.0-1.75");
    EXPECT_EQ(segmentsText(c.track(4)), "0.0-1.25<-- 1.25-3.0<-0.0-1.75");
    // The fallback makes no extra track.
    EXPECT_EQ(c.tracks().size(), 4u);
    EXPECT_EQ(bundle->trackIDs, (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(logLines().empty());
}

TEST_F(CompositionBuilderTest, RefusedWholeCameraFileLeavesNoCameraPicture)
{
    withRecording();
    withCameraFile(0.0);
    int wholeFileTries = 0;
    ScopedInsertFailureHook hook([&](const InsertAttempt& a) -> std::optional<Error> {
        // Refuses the whole-file insert as well as every track insert from the camera file.
        if (a.wholeAsset) ++wholeFileTries;
        if (a.wholeAsset || a.sourcePath.filename() == "aux_flat_v2.mov") return refusal();
        return std::nullopt;
    });
    auto bundle = build({slice(0, 1), slice(1, 2)});
    ASSERT_TRUE(bundle);
    EXPECT_EQ(wholeFileTries, 2);
    // With both paths refused, the camera and microphone tracks are gone, while the screen keeps
    // both cuts for 2.0 s.
    EXPECT_EQ(trackList(*bundle->composition),
              (std::vector<std::pair<MediaType, int32_t>>{{MediaType::video, 1}, {MediaType::audio, 3}}));
    EXPECT_EQ(bundle->trackIDs, (std::vector<int32_t>{1}));
    EXPECT_EQ(bundle->duration, 2.0);
}

// ---- dub mode ----

TEST_F(CompositionBuilderTest, DubModePlaysTheDubbedFileShiftedLikeTheMicrophoneAndIsolatesIt)
{
    withRecording();
    withCameraFile(0.5);
    // A 3 s tone copied under the English dub name.
    put("tone.m4a", "dub_en.m4a");
    AudioSettings audio;
    audio.origVolume = 0.7;
    audio.dubVolume = 0.9;

    struct Case {
        std::optional<SettingsValue> keepBackground;
        float systemVolume;
        const char* word;
    };
    // The cases are keepBackground unset, a boolean true and the string "true"; only the boolean
    // keeps system audio, at origVolume 0.7. The store keeps what a pass sets, so the third pass
    // overwrites the boolean set by the second.
    for (const Case& k : {Case{std::nullopt, 0.0f, "false"}, Case{SettingsValue{true}, 0.7f, "true"},
                          Case{SettingsValue{std::string("true")}, 0.0f, "false"}}) {
        SCOPED_TRACE(k.word);
        if (k.keepBackground) {
            ASSERT_TRUE(SettingsStore::shared().set("zorvella.keepBackgroundAudio", *k.keepBackground));
        }
        clearLog();
        auto bundle = build({slice(0, 2), slice(2, 4)}, "en", audio);
        ASSERT_TRUE(bundle);
        const Composition& c = *bundle->composition;
        // Dub time is recording time − 0.5. Cut 0–2 reads 0–1.5 from target 0.5. Cut 2–4 would
        // read 1.5–3.5, but the file ends at 3.0, so its segment stops at 3.5, while the 4 s
        // camera file runs to 4.0.
        EXPECT_EQ(segmentsText(c.track(4)), "0.0-0.5<-- 0.5-2.0<-0.0-1.5 2.0-3.5<-1.5-3.0");
        EXPECT_EQ(sourceFile(c.track(4)), "dub_en.m4a");
        EXPECT_EQ(segmentsText(c.track(2)), "0.0-0.5<-- 0.5-2.0<-0.0-1.5 2.0-4.0<-1.5-3.5");
        EXPECT_NEAR(volumeAt(*bundle, 4, 1.0), 0.9f, 1e-6);
        EXPECT_NEAR(volumeAt(*bundle, 3, 1.0), k.systemVolume, 1e-6);
        // One insert line per cut, then the totals, then the isolation line with the setting as it
        // was read.
        EXPECT_EQ(logLines(), (std::vector<std::string>{
                                  "配音轨已加载 dub_en.m4a range=[0.0, 3.0]",
                                  "配音轨插入(常规路径):成功",
                                  "配音轨插入(常规路径):成功",
                                  "合成完成:音轨=2 视频轨=2",
                                  std::string("配音档音频隔离:仅配音轨发声(keepBackground=") + k.word + ",音轨数=2)",
                              }));
    }
}

TEST_F(CompositionBuilderTest, DubSlotWithNoDubbedAudioUnderItStaysSilentInsteadOfReplayingTheStart)
{
    // The dubbed file lasts 3 s. A slot wholly before its start (camera offset 1.25 s) or
    // wholly after its end gets no voice at all: the repair would play the dub's first
    // seconds there, a second time.
    struct Case {
        const char* name;
        double offset;
        std::vector<ClipSlice> slices;
        const char* voice;
        std::vector<std::string> voiceLog;
    };
    // Before the start: cut 0–1 lies at dub time −1.25 to −0.25 and gets nothing, and cut 1–4
    // starts at −0.25, so its voice begins 0.25 s into its slot, at 1.25, reading 0–2.75. After
    // the end: cut 3.2–4 lies past the 3.0 s file.
    const Case cases[] = {
        {"before the start", 1.25, {slice(0, 1), slice(1, 4)}, "0.0-1.25<-- 1.25-4.0<-0.0-2.75",
         {"配音轨插入(常规路径):失败", "配音轨插入(常规路径):成功"}},
        {"after the end", 0, {slice(0, 1), slice(3.2, 4)}, "0.0-1.0<-0.0-1.0",
         {"配音轨插入(常规路径):成功", "配音轨插入(常规路径):失败"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every pass reuses the fixture's folder: the copies overwrite, and withCameraFile
        // rewrites the meta, an offset of 0 included.
        withRecording();
        withCameraFile(c.offset);
        put("tone.m4a", "dub_en.m4a");
        clearLog();
        auto bundle = build(c.slices, "en");
        ASSERT_TRUE(bundle);
        const CompositionTrack* voice = nullptr;
        // Finds the voice track by its file, not by its ID.
        for (const CompositionTrack* t : bundle->composition->tracksWithMediaType(MediaType::audio))
            if (sourceFile(t) == "dub_en.m4a") voice = t;
        EXPECT_EQ(segmentsText(voice), c.voice);
        const std::vector<std::string> lines = logLines();
        ASSERT_GE(lines.size(), 3u);
        // After the first log line, which names the loaded file, the next two are the insert
        // results of each cut.
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 3), c.voiceLog);
        // No log line may mention the repair insert, whose log text appears in the next test.
        for (const std::string& line : lines) EXPECT_EQ(line.find("兜底直插"), std::string::npos) << line;
    }
}

TEST_F(CompositionBuilderTest, DubRepairThatFailsIsLoggedWithTheFullError)
{
    withRecording();
    put("tone.m4a", "dub_en.m4a");
    ScopedInsertFailureHook hook([&](const InsertAttempt& a) -> std::optional<Error> {
        // Every insert from the dubbed file is refused, the repair included.
        if (a.sourcePath.filename() == "dub_en.m4a") return refusal();
        return std::nullopt;
    });
    auto bundle = build({slice(0, 2)}, "en");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->composition->tracks().size(), 2u);  // the empty voice track is gone
    // System audio stays silent in dub mode even when no voice is left.
    EXPECT_EQ(volumeAt(*bundle, 3, 1.0), 0.0f);
    // The repair's failure line carries fullDescription of the refusal.
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "配音轨已加载 dub_en.m4a range=[0.0, 3.0]",
                              "配音轨插入(常规路径):失败",
                              "配音轨兜底直插:失败 " + fullDescription(refusal()),
                              "合成完成:音轨=1 视频轨=1",
                              "配音档音频隔离:仅配音轨发声(keepBackground=false,音轨数=1)",
                          }));
}

TEST_F(CompositionBuilderTest, DubModeWithoutUsableDubbedFileFallsBackToTheMicrophone)
{
    struct Case {
        const char* name;
        std::string language;
        bool garbageDub;
        bool cameraFile;
        std::vector<std::string> lines;
        size_t audioTracks;
    };
    // The cases are a capitalised "Original", taken as a language code; an unreadable dub file;
    // neither a dub nor a camera file; and a code with a path separator, which logs an empty file
    // name.
    const std::vector<Case> cases{
        {"capitalised original is a language", "Original", false, true,
         {"配音文件不存在:dub_Original.m4a", "配音轨插入(常规路径):成功", "合成完成:音轨=2 视频轨=2",
          "配音档音频隔离:仅配音轨发声(keepBackground=false,音轨数=2)"},
         2},
        {"unreadable dubbed file", "en", true, true,
         {"配音轨加载失败:dub_en.m4a 读不出音频轨", "配音轨插入(常规路径):成功", "合成完成:音轨=2 视频轨=2",
          "配音档音频隔离:仅配音轨发声(keepBackground=false,音轨数=2)"},
         2},
        {"neither dub nor microphone", "en", false, false,
         {"配音文件不存在:dub_en.m4a", "配音轨插入跳过:micTrack 为 nil", "合成完成:音轨=1 视频轨=1",
          "配音档音频隔离:仅配音轨发声(keepBackground=false,音轨数=1)"},
         1},
        {"a code that cannot name a file", "../en", false, false,
         {"配音文件不存在:", "配音轨插入跳过:micTrack 为 nil", "合成完成:音轨=1 视频轨=1",
          "配音档音频隔离:仅配音轨发声(keepBackground=false,音轨数=1)"},
         1},
    };
    AudioSettings audio;
    audio.dubVolume = 0.3;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case uses its own folder, so files from an earlier case cannot be found.
        TempDir project;
        const fs::path d = project.path();
        fs::copy_file(libraryFile("raw.mov"), d / "raw.mov");
        if (k.cameraFile) fs::copy_file(libraryFile("aux.mov"), d / "aux.mov");
        if (k.garbageDub) std::ofstream(d / "dub_en.m4a") << "not audio";
        auto bundle = PlaybackEngine::buildComposition(d, {slice(0, 2)}, k.language, audio);
        ASSERT_TRUE(bundle);
        std::vector<std::string> lines;
        std::ifstream in(d / "dub_debug.log");
        // Stamps are cut without the format checks that logLines makes.
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(11));
        EXPECT_EQ(lines, k.lines);
        const auto audioTracks = bundle->composition->tracksWithMediaType(MediaType::audio);
        ASSERT_EQ(audioTracks.size(), k.audioTracks);
        // System audio stays silent in every case.
        EXPECT_NEAR(volumeAt(*bundle, 3, 1.0), 0.0f, 1e-6);
        if (k.cameraFile) {
            // The microphone, at the same times as the screen (no meta.json), plays at the dub volume.
            EXPECT_EQ(segmentsText(audioTracks[1]), "0.0-2.0<-0.0-2.0");
            EXPECT_EQ(sourceFile(audioTracks[1]), "aux_flat_v2.mov");
            EXPECT_NEAR(volumeAt(*bundle, audioTracks[1]->trackID(), 1.0), 0.3f, 1e-6);
        }
    }
}

TEST_F(CompositionBuilderTest, DubbedMp3IsConvertedOnceAndThenFound)
{
    withRecording();
    put("tone.mp3", "dub_en.mp3");
    // The first build converts the mp3 and logs that before loading the result; the mp3 stays in
    // place.
    auto first = build({slice(0, 2)}, "en");
    ASSERT_TRUE(first);
    std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "mp3 缓存已转码 → dub_en.m4a");
    // rfind from position 0 checks that the line starts with the text.
    EXPECT_EQ(lines[1].rfind("配音轨已加载 dub_en.m4a range=[", 0), 0u) << lines[1];
    EXPECT_TRUE(fs::exists(dir() / "dub_en.mp3"));
    EXPECT_EQ(sourceFile(first->composition->track(2)), "dub_en.m4a");  // no camera file: the voice is track 2

    clearLog();
    ASSERT_TRUE(build({slice(0, 2)}, "en"));
    lines = logLines();
    ASSERT_FALSE(lines.empty());
    // The second build finds dub_en.m4a directly and logs no conversion first.
    EXPECT_EQ(lines[0].rfind("配音轨已加载 dub_en.m4a", 0), 0u) << lines[0];
}

// ---- background music ----

TEST_F(CompositionBuilderTest, MusicIsLaidOnceFromItsStartAndCutAtTheEnd)
{
    withRecording();
    put("tone.m4a", "music.m4a");
    struct Case {
        double musicStart;
        std::string path;
        const char* segments;  // none: no music track
    };
    const std::string music = (dir() / "music.m4a").string();
    // With the 4 s recording and the 3 s music file, start 0.5 plays the music whole at 0.5–3.5,
    // and start 2.0 cuts it at 4.0 after 2 s. A negative start plays it from time 0 and from the
    // file's beginning. Start 4.0 leaves no room and a missing file is skipped, so these last two
    // give no music track.
    for (const Case& k : {Case{0.5, music, "0.0-0.5<-- 0.5-3.5<-0.0-3.0"}, Case{2.0, music, "0.0-2.0<-- 2.0-4.0<-0.0-2.0"},
                          Case{-2.0, music, "0.0-3.0<-0.0-3.0"}, Case{4.0, music, nullptr},
                          Case{0.0, (dir() / "deleted.m4a").string(), nullptr}}) {
        SCOPED_TRACE(k.musicStart);
        AudioSettings audio;
        audio.musicPath = k.path;
        audio.musicStart = k.musicStart;
        audio.musicDuration = 100;  // the file's own length counts
        auto bundle = build({}, "original", audio);
        ASSERT_TRUE(bundle);
        const Composition& c = *bundle->composition;
        const auto audioTracks = c.tracksWithMediaType(MediaType::audio);
        if (!k.segments) {
            EXPECT_EQ(audioTracks.size(), 1u);
            continue;
        }
        ASSERT_EQ(audioTracks.size(), 2u);
        EXPECT_EQ(segmentsText(audioTracks[1]), k.segments);
        EXPECT_EQ(sourceFile(audioTracks[1]), "music.m4a");
    }
    // Music alone writes no log.
    EXPECT_TRUE(logLines().empty());
}

TEST_F(CompositionBuilderTest, MusicKeepsItsOwnVolumeAndFadesOverItsSpanInBothModes)
{
    withRecording();
    withCameraFile(0.0);
    put("tone.m4a", "music.m4a");
    AudioSettings audio;
    audio.origVolume = 0.8;
    audio.dubVolume = 0.9;
    audio.musicPath = (dir() / "music.m4a").string();
    audio.musicStart = 0.5;
    audio.musicVolume = 0.5;
    audio.musicFadeIn = 0.5;
    audio.musicFadeOut = 1.0;

    // "narration" has no dub file, so dub mode falls back to the microphone.
    for (const std::string language : {"original", "narration"}) {
        SCOPED_TRACE(language);
        clearLog();
        auto bundle = build({}, language, audio);
        ASSERT_TRUE(bundle);
        const auto audioTracks = bundle->composition->tracksWithMediaType(MediaType::audio);
        ASSERT_EQ(audioTracks.size(), 3u);  // system audio, microphone, music
        const int32_t musicID = audioTracks[2]->trackID();
        // The music spans 0.5–3.5. It fades in to 0.5 by 1.0 (0.25 at 0.75), holds at 0.5, then
        // fades out over 2.5–3.5 (0.25 at 3.0).
        EXPECT_NEAR(volumeAt(*bundle, musicID, 0.5), 0.0f, 1e-6);
        EXPECT_NEAR(volumeAt(*bundle, musicID, 0.75), 0.25f, 1e-6);
        EXPECT_NEAR(volumeAt(*bundle, musicID, 2.0), 0.5f, 1e-6);
        EXPECT_NEAR(volumeAt(*bundle, musicID, 3.0), 0.25f, 1e-6);
        const bool dub = language != "original";
        // System audio is silent in dub mode. The microphone takes dubVolume in dub mode and
        // origVolume in original mode.
        EXPECT_NEAR(volumeAt(*bundle, 3, 2.0), dub ? 0.0f : 0.8f, 1e-6);
        EXPECT_NEAR(volumeAt(*bundle, audioTracks[1]->trackID(), 2.0), dub ? 0.9f : 0.8f, 1e-6);
        const std::vector<std::string> lines = logLines();
        // Only dub mode logs, and its last line counts three audio tracks.
        if (dub) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), "配音档音频隔离:仅配音轨发声(keepBackground=false,音轨数=3)");
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

}  // namespace
}  // namespace zv
