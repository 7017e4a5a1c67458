// A project folder becomes finished MP4 files: frame sizes per aspect, zoom shots, cuts,
// languages and their audio, muted tracks, progress, and the failures that must leave
// earlier files alone.

#include <algorithm>
#include <functional>
#include <cmath>
#include <fstream>
#include <mutex>
#include <numbers>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "base/settings_store.h"
#include "dubbing/engine/dub_choice.h"
#include "export/export_renderer.h"
#include "l10n/l10n.h"
#include "media/audio_reader.h"
#include "media/media_error.h"
#include "media/media_asset.h"
#include "media/video_decoder.h"
#include "model/edit_list.h"
#include "model/timeline/timeline_store.h"
#include "render/compositor.h"
#include "render/zoom_director.h"
#include "support/child_process.h"
#include "support/project_fixture.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using testing::FixtureCut;
using testing::ProjectFixtureRecipe;
using testing::Rgb;

ProjectFixtureRecipe fixtureRecipe()
{
    ProjectFixtureRecipe recipe;
    // 0–0.5 s of the microphone, which starts 0.25 s after the screen: 0.25–0.75 s of the screen.
    recipe.subtitles = {{0.0, 0.5, "Hi"}};
    recipe.stickers = {testing::FixtureSticker{"text", "OK", 0.15, 0.85, 0.2, 0, 2}};
    return recipe;
}

// The fixture is made once; every test works on its own copy.
class ExportEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        base_ = new testing::TempDir;
        made_ = testing::makeProjectFixture(base_->path() / "rec", fixtureRecipe()) &&
                testing::addDubbedLanguage(base_->path() / "rec", "es", 2.0, 1000);
    }
    static void TearDownTestSuite()
    {
        delete base_;
        base_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(made_);
        fs::copy(base_->path() / "rec", project_, fs::copy_options::recursive);
    }

    Result<fs::path> exportProject(const RenderParams& params, const std::vector<ZoomSegment>& segments,
                                   const std::vector<ClipSlice>& slices, const std::string& language,
                                   const std::string& suffix = "")
    {
        {
            std::lock_guard lock(progressMutex_);
            progress_.clear();
        }
        return render(project_, params, segments, slices, language, suffix, [this](double p) {
            std::lock_guard inner(progressMutex_);
            progress_.push_back(p);
        });
    }

    std::vector<double> progress()
    {
        std::lock_guard lock(progressMutex_);
        return progress_;
    }

    static inline testing::TempDir* base_ = nullptr;
    static inline bool made_ = false;
    testing::TempDir dir_;
    fs::path project_ = dir_ / "rec";
    std::mutex progressMutex_;
    std::vector<double> progress_;
};

std::vector<ClipSlice> cuts(std::initializer_list<FixtureCut> list)
{
    std::vector<ClipSlice> slices;
    for (const FixtureCut& c : list) slices.push_back(ClipSlice{Uuid::random(), c.srcStart, c.srcEnd});
    return slices;
}

struct VideoFacts {
    int width = 0;
    int height = 0;
    double frameRate = 0;
    double videoSeconds = 0;
    double audioSeconds = 0;  // 0 without an audio track
};

VideoFacts probe(const fs::path& file)
{
    VideoFacts facts;
    auto asset = MediaAsset::open(file);
    EXPECT_TRUE(asset) << file;
    if (!asset) return facts;
    if (auto video = (*asset)->firstTrack(MediaType::video)) {
        facts.width = video->info().width;
        facts.height = video->info().height;
        facts.frameRate = video->info().frameRate;
        facts.videoSeconds = video->timeRange().duration.seconds();
    }
    if (auto audio = (*asset)->firstTrack(MediaType::audio)) facts.audioSeconds = audio->timeRange().duration.seconds();
    return facts;
}

// Pixel (x, y) (top-left origin) of the frame shown at `seconds`.
Rgb pixelAt(const fs::path& file, double seconds, int x, int y)
{
    auto decoder = VideoDecoder::open(file);
    EXPECT_TRUE(decoder);
    if (!decoder) return {};
    auto frame = (*decoder)->frameAt(MediaTime::fromSeconds(seconds));
    EXPECT_TRUE(frame);
    if (!frame) return {};
    const uint8_t* p = frame->image.row(y) + 4 * x;
    return Rgb{p[0], p[1], p[2]};
}

int distance(const Rgb& a, const Rgb& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// Matches when `seen` is within a video codec's colour error of `expected`.
::testing::AssertionResult looksLike(const Rgb& seen, const Rgb& expected)
{
    if (distance(seen, expected) <= 60) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "saw (" << seen.r << ", " << seen.g << ", " << seen.b << "), expected ("
                                         << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

Rgb quadrant(double x, double y) { return testing::quadrantColour(fixtureRecipe(), x, y); }

struct Pcm {
    int rate = 48000;
    std::vector<float> samples;  // mono
};

Pcm decodeAudio(const fs::path& file)
{
    Pcm pcm;
    auto reader = AudioReader::open(file, -1, pcm.rate, 1);
    EXPECT_TRUE(reader) << file;
    if (!reader) return pcm;
    std::vector<float> chunk(4096);
    for (;;) {
        auto got = (*reader)->read(chunk);
        EXPECT_TRUE(got);
        if (!got || *got == 0) break;
        pcm.samples.insert(pcm.samples.end(), chunk.begin(), chunk.begin() + *got);
    }
    return pcm;
}

// Amplitude of a sine of `hz` over [from, to) seconds (Goertzel).
double toneLevel(const Pcm& pcm, double hz, double from, double to)
{
    const auto a = static_cast<size_t>(from * pcm.rate);
    const auto b = std::min(pcm.samples.size(), static_cast<size_t>(to * pcm.rate));
    if (b <= a) return 0;
    const double w = 2 * std::numbers::pi * hz / pcm.rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = a; i < b; ++i) {
        const double s0 = pcm.samples[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(b - a);
}

double peak(const Pcm& pcm)
{
    float m = 0;
    for (float v : pcm.samples) m = std::max(m, std::abs(v));
    return m;
}

void expectProgressEndsAtOne(const std::vector<double>& reports)
{
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_GE(reports.front(), 0.0);
    EXPECT_EQ(reports.back(), 1.0);
}

TEST_F(ExportEndToEnd, EveryAspectGivesItsFrameSizeWithTheCardInside)
{
    const struct {
        const char* aspect;
        const char* suffix;
        int width, height;
    } cases[] = {
        {"source", "_source", 320, 180},
        {"9:16", "_9x16", 1080, 1920},
        {"4:5", "_4x5", 1080, 1350},
        {"1:1", "_1x1", 1080, 1080},
    };
    for (const auto& c : cases) {
        RenderParams params;
        params.canvasAspect = c.aspect;
        auto written = exportProject(params, {}, cuts({{0, 0.4}}), "original", c.suffix);
        ASSERT_TRUE(written) << c.aspect << ": " << written.error().description;
        EXPECT_EQ(written->filename(), std::string("final") + c.suffix + ".mp4");
        const VideoFacts facts = probe(*written);
        EXPECT_EQ(facts.width, c.width) << c.aspect;
        EXPECT_EQ(facts.height, c.height) << c.aspect;
        EXPECT_NEAR(facts.frameRate, 30, 0.5) << c.aspect;
        EXPECT_NEAR(facts.videoSeconds, 0.4, 0.05) << c.aspect;
        expectProgressEndsAtOne(progress());

        // The recording fills the width of the taller canvases, centred, over a black backdrop.
        const double k = std::min(double(c.width) / 320, double(c.height) / 180);
        const double cardX = (c.width - 320 * k) / 2;
        const double cardY = (c.height - 180 * k) / 2;
        auto at = [&](double sx, double sy) {
            return pixelAt(*written, 0.2, static_cast<int>(cardX + sx * k), static_cast<int>(cardY + sy * k));
        };
        EXPECT_TRUE(looksLike(at(280, 20), quadrant(280, 20))) << c.aspect;
        EXPECT_TRUE(looksLike(at(280, 110), quadrant(280, 110))) << c.aspect;
        if (std::string(c.aspect) != "source") {
            EXPECT_TRUE(looksLike(pixelAt(*written, 0.2, c.width / 2, 4), kBlack)) << c.aspect;
        }
    }
}

TEST_F(ExportEndToEnd, PlannedZoomShotEnlargesTheClickedRegionWhileItLasts)
{
    RenderParams params;
    params.zoom = 2;
    params.zoomInDuration = 0.3;
    params.zoomOutDuration = 0.3;
    params.holdAfterLastClick = 0.8;
    auto meta = readMetaFile(project_);
    ASSERT_TRUE(meta);
    const ZoomDirector director{params, double(meta->pixelWidth), double(meta->pixelHeight), 2.0};
    const std::vector<ZoomSegment> segments = director.autoSegments(planningEvents(loadEventsOrEmpty(project_), *meta));
    // The click at 0.5 s on (80, 45): in from 0.15 s, fully in from 0.45 s, out from 1.3 s to 1.6 s.
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_NEAR(segments[0].start, 0.15, 1e-9);
    EXPECT_NEAR(segments[0].end, 1.6, 1e-9);

    auto written = exportProject(params, segments, {}, "original");
    ASSERT_TRUE(written) << written.error().description;

    // Probes on the right half: without zoom they show the right quadrants; zoomed twice onto
    // the top-left quadrant's middle they show that quadrant.
    const struct {
        double t;
        bool zoomed;
    } times[] = {{0.1, false}, {0.8, true}, {1.2, true}, {1.9, false}};
    for (const auto& s : times) {
        for (int y : {30, 120}) {
            const Rgb seen = pixelAt(*written, s.t, 280, y);
            const Rgb expected = s.zoomed ? quadrant(80 + (280 - 160) / 2.0, 45 + (y - 90) / 2.0) : quadrant(280, y);
            EXPECT_TRUE(looksLike(seen, expected)) << "t=" << s.t << " y=" << y;
        }
    }
}

TEST_F(ExportEndToEnd, CutsShortenTheOutputAndJumpInTheRecording)
{
    auto written = exportProject(RenderParams{}, {}, cuts({{0, 0.6}, {1.2, 2.0}}), "original");
    ASSERT_TRUE(written) << written.error().description;
    const VideoFacts facts = probe(*written);
    EXPECT_NEAR(facts.videoSeconds, 1.4, 0.05);
    EXPECT_NEAR(facts.audioSeconds, 1.4, 0.06);

    // The white square runs along the lower edge at 300 pixels a second: output 0.7 s is
    // recording 1.3 s, where it covers x 90...110 (uncut it would be at 210).
    EXPECT_TRUE(looksLike(pixelAt(*written, 0.7, 100, 160), kWhite));
    EXPECT_TRUE(looksLike(pixelAt(*written, 0.7, 220, 160), quadrant(220, 160)));
}

TEST_F(ExportEndToEnd, OriginalAndDubbedLanguagesGiveTheirNamesAndSound)
{
    auto original = exportProject(RenderParams{}, {}, {}, "original");
    ASSERT_TRUE(original) << original.error().description;
    expectProgressEndsAtOne(progress());
    EXPECT_EQ(*original, project_ / "final.mp4");
    EXPECT_FALSE(fs::exists(project_ / "dub_debug.log") &&
                 readFileBytes(project_ / "dub_debug.log")->find("导出开始") != std::string::npos);

    auto dubbed = exportProject(RenderParams{}, {}, {}, "es");
    ASSERT_TRUE(dubbed) << dubbed.error().description;
    expectProgressEndsAtOne(progress());
    EXPECT_EQ(*dubbed, project_ / "final_es.mp4");

    // The recorded sound: system audio (440 Hz) and the microphone (660 Hz, from 0.25 s).
    const Pcm originalSound = decodeAudio(*original);
    EXPECT_GT(toneLevel(originalSound, 440, 0.5, 1.5), 0.1);
    EXPECT_GT(toneLevel(originalSound, 660, 0.5, 1.5), 0.1);
    EXPECT_LT(toneLevel(originalSound, 1000, 0.5, 1.5), 0.02);
    // The dub (1000 Hz) in the microphone's place, the system audio left out.
    const Pcm dubbedSound = decodeAudio(*dubbed);
    EXPECT_GT(toneLevel(dubbedSound, 1000, 0.5, 1.5), 0.1);
    EXPECT_LT(toneLevel(dubbedSound, 440, 0.5, 1.5), 0.02);
    EXPECT_LT(toneLevel(dubbedSound, 660, 0.5, 1.5), 0.02);

    auto log = readFileBytes(project_ / "dub_debug.log");
    ASSERT_TRUE(log);
    const size_t line = log->find("导出开始:lang=es 音轨=");
    ASSERT_NE(line, std::string::npos) << *log;
    EXPECT_EQ(log->substr(log->find('\n', line) - std::string(" → final_es.mp4").size(),
                          std::string(" → final_es.mp4").size()),
              " → final_es.mp4");
    EXPECT_EQ(log->find("导出开始", line + 1), std::string::npos);
}

// Pixels of the caption area (bottom middle, 0.3 s, while the cue "Hi" lasts) that are
// neither the recording's quadrant colour nor close to it.
int captionPixels(const fs::path& file)
{
    auto decoder = VideoDecoder::open(file);
    EXPECT_TRUE(decoder);
    if (!decoder) return -1;
    auto frame = (*decoder)->frameAt(MediaTime::fromSeconds(0.3));
    EXPECT_TRUE(frame);
    if (!frame) return -1;
    int count = 0;
    for (int y = 140; y < 178; ++y)
        for (int x = 120; x < 200; ++x) {
            const uint8_t* p = frame->image.row(y) + 4 * x;
            const Rgb seen{p[0], p[1], p[2]};
            if (std::min(distance(seen, quadrant(100, 150)), distance(seen, quadrant(220, 150))) > 120) ++count;
        }
    return count;
}

TEST_F(ExportEndToEnd, SubtitlesFollowTheSettingAndNeverShowForTheNarration)
{
    ASSERT_FALSE(testing::makeTone(project_ / "dub_narration.m4a", 2.0, 1000).empty());
    struct Case {
        const char* name;
        std::optional<bool> show;
        const char* language;
        bool drawn;
    };
    const Case cases[] = {
        {"never set", std::nullopt, "original", true},
        {"switched off", false, "original", false},
        {"narration", std::nullopt, "narration", false},
    };
    for (const Case& c : cases) {
        if (c.show) {
            ASSERT_TRUE(SettingsStore::shared().set(kShowSubtitlesKey, *c.show));
        } else {
            ASSERT_TRUE(SettingsStore::shared().remove(kShowSubtitlesKey));
        }
        auto written = exportProject(RenderParams{}, {}, cuts({{0, 0.5}}), c.language);
        ASSERT_TRUE(written) << c.name << ": " << written.error().description;
        if (std::string(c.language) == "narration") {
            EXPECT_EQ(written->filename(), "final_narration.mp4");
        }
        if (c.drawn) {
            EXPECT_GT(captionPixels(*written), 20) << c.name;
        } else {
            EXPECT_LT(captionPixels(*written), 5) << c.name;
        }
    }
    ASSERT_TRUE(SettingsStore::shared().remove(kShowSubtitlesKey));
}

// A fixed-voice dub that left its cue without sound: exported with that dub, no subtitle stands
// over the silence; a dub that spoke it, or a record made for other subtitles, shows it.
TEST_F(ExportEndToEnd, NoSubtitleOverACueTheFixedVoiceDubLeftSilent)
{
    fs::copy_file(project_ / "dub_es.m4a", project_ / "dub_es_fx.m4a");
    // A description without a provider is ElevenLabs's: current only while that is the provider.
    ASSERT_TRUE(SettingsStore::shared().set("zorvella.ttsProvider", std::string("elevenlabs")));
    struct Case {
        const char* name;
        const char* description;
        bool drawn;
    };
    const Case cases[] = {
        {"its only cue silent", R"({"voice":"auto","v":"6","silent":"0","cues":"1"})", false},
        {"every cue spoken", R"({"voice":"auto","v":"6"})", true},
        {"recorded for two cues", R"({"voice":"auto","v":"6","silent":"0","cues":"2"})", true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFileAtomically(project_ / "dub_es_fx.json", c.description));
        auto written = exportProject(RenderParams{}, {}, cuts({{0, 0.5}}), "es");
        ASSERT_TRUE(written) << c.name << ": " << written.error().description;
        if (c.drawn) {
            EXPECT_GT(captionPixels(*written), 20) << c.name;
        } else {
            EXPECT_LT(captionPixels(*written), 5) << c.name;
        }
    }
    ASSERT_TRUE(SettingsStore::shared().remove("zorvella.ttsProvider"));
}

TEST_F(ExportEndToEnd, MutedAudioTrackOfTheTimelineSilencesTheRecordedSound)
{
    TimelineV3Document document;
    document.id = Uuid::random();
    document.frameRate = 30;
    TimelineV3Track audioTrack;
    audioTrack.id = Uuid::random();
    audioTrack.kind = TimelineV3TrackKind::audio;
    audioTrack.name = "Audio";
    audioTrack.isMuted = true;
    document.tracks.push_back(audioTrack);
    ASSERT_TRUE(TimelineV3Store::write(document, project_));

    auto written = exportProject(RenderParams{}, {}, {}, "original");
    ASSERT_TRUE(written) << written.error().description;
    const Pcm sound = decodeAudio(*written);
    ASSERT_GT(sound.samples.size(), 48000u);
    EXPECT_LT(peak(sound), 1e-3);
}

TEST_F(ExportEndToEnd, EmptyRecordingFailsBeforeTheEarlierFileIsTouched)
{
    ASSERT_TRUE(writeFileAtomically(project_ / "final.mp4", "earlier export"));
    auto written = exportProject(RenderParams{}, {}, cuts({{0, 0.05}}), "original");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), (Error{"Zorvella", 10, L10n::shared().t(L10nKey::errEmptyRecording)}));
    EXPECT_EQ(readFileBytes(project_ / "final.mp4").value_or(""), "earlier export");
    EXPECT_TRUE(progress().empty());
}

TEST_F(ExportEndToEnd, FailedExportKeepsTheEarlierFileAndLeavesNoPartialOne)
{
    // Garbage in the middle of the recording's samples: the file opens, but decoding stops.
    auto raw = readFileBytes(project_ / "raw.mov");
    ASSERT_TRUE(raw);
    const size_t mdat = raw->find("mdat");
    ASSERT_NE(mdat, std::string::npos);
    const size_t from = mdat + (raw->size() - mdat) / 3;
    std::fill(raw->begin() + static_cast<std::ptrdiff_t>(from), raw->begin() + static_cast<std::ptrdiff_t>(from + raw->size() / 4),
              '\xff');
    ASSERT_TRUE(writeFileAtomically(project_ / "raw.mov", *raw));
    ASSERT_TRUE(writeFileAtomically(project_ / "final.mp4", "earlier export"));

    auto written = exportProject(RenderParams{}, {}, {}, "original");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().domain, kMediaDomain) << written.error().description;  // failed while encoding
    EXPECT_EQ(readFileBytes(project_ / "final.mp4").value_or(""), "earlier export");
    for (const auto& entry : fs::directory_iterator(project_))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

TEST_F(ExportEndToEnd, UnsafeLanguageOrSuffixIsRefusedBeforeAnythingIsRead)
{
    testing::TempDir empty;  // no project files at all: the refusal comes first
    for (auto [language, suffix] : {std::pair{"../../victim", ""}, std::pair{"es", "/../x"}}) {
        auto written = render(empty.path(), RenderParams{}, {}, {}, language, suffix, {});
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().domain, kExportNameDomain);
        EXPECT_EQ(written.error().code, kErrUnsafeFileName);
    }
    EXPECT_TRUE(fs::is_empty(empty.path()));
}

TEST_F(ExportEndToEnd, DubSlotAfterTheDubbedFileEndsIsSilentInsteadOfReplayingItsStart)
{
    // A 1-s dub shifted by the camera offset covers recording [0.25, 1.25): the second slot,
    // [1.5, 2.0), has no dubbed audio under it.
    ASSERT_TRUE(testing::addDubbedLanguage(project_, "fr", 1.0, 1000));
    auto written = exportProject(RenderParams{}, {}, cuts({{0, 0.8}, {1.5, 2.0}}), "fr");
    ASSERT_TRUE(written) << written.error().description;
    const Pcm sound = decodeAudio(*written);
    EXPECT_GT(toneLevel(sound, 1000, 0.35, 0.75), 0.1);
    EXPECT_LT(toneLevel(sound, 1000, 0.85, 1.25), 0.02);
}

TEST_F(ExportEndToEnd, SlicesReachingOutsideTheRecordingKeepCaptionsOnTheirSecond)
{
    // The caption "Hi" lasts over recording [0.2, 0.5]; both edits start playing at the
    // recording's start, so output 0.3 s shows recording 0.3 s and the caption.
    const struct {
        FixtureCut cut;
        double seconds;
    } cases[] = {{{-5, 1}, 1.0}, {{-1, 5}, 2.0}};
    for (const auto& c : cases) {
        auto written = exportProject(RenderParams{}, {}, cuts({c.cut}), "original");
        ASSERT_TRUE(written) << written.error().description;
        EXPECT_NEAR(probe(*written).videoSeconds, c.seconds, 0.05) << c.cut.srcStart;
        EXPECT_GT(captionPixels(*written), 20) << c.cut.srcStart;
    }
}

// Opaque pixels of a strong colour in rows [top, bottom) of the frame at `seconds`.
int colouredPixels(const fs::path& file, double seconds, int top, int bottom)
{
    auto decoder = VideoDecoder::open(file);
    EXPECT_TRUE(decoder);
    if (!decoder) return -1;
    auto frame = (*decoder)->frameAt(MediaTime::fromSeconds(seconds));
    EXPECT_TRUE(frame);
    if (!frame) return -1;
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < frame->image.width(); ++x) {
            const uint8_t* p = frame->image.row(y) + 4 * x;
            if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 90) ++count;
        }
    return count;
}

TEST_F(ExportEndToEnd, EmojiStickerAndCaptionExportInColour)
{
    // On the square canvas the recording leaves black bands above and below: the sticker sits
    // in the upper one, the caption in the lower one.
    ASSERT_TRUE(writeFileAtomically(project_ / "overlays.json",
                                    R"([{"id":"6A1B2C3D-0000-4000-8000-000000000001","kind":"text","content":"🎉",)"
                                    R"("fx":0.5,"fy":0.1,"sizePct":0.15,"start":0,"end":2}])"));
    ASSERT_TRUE(writeFileAtomically(project_ / "transcript.srt", "1\n00:00:00,000 --> 00:00:01,000\nParty 🎉 time 😀 ok ❤️\n\n"));
    RenderParams params;
    params.canvasAspect = "1:1";
    auto written = exportProject(params, {}, cuts({{0, 0.5}}), "original");
    ASSERT_TRUE(written) << written.error().description;
    EXPECT_GT(colouredPixels(*written, 0.3, 0, 230), 2000);     // the party popper, about 160 pixels wide
    EXPECT_GT(colouredPixels(*written, 0.3, 850, 1080), 1000);  // three emoji in the caption
}

TEST_F(ExportEndToEnd, PlantedLinksNeverLetTheExportWriteOutsideTheProject)
{
    testing::TempDir outside;
    const fs::path earlier = outside.write("earlier.mp4", "the user's own file");
    const fs::path other = outside.write("other.txt", "another file of the user's");
    fs::create_symlink(earlier, project_ / "final.mp4");
    for (int n = 0; n < 100; ++n)
        fs::create_symlink(other, project_ / (".final.partial-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".mp4"));

    auto written = exportProject(RenderParams{}, {}, cuts({{0, 0.4}}), "original");
    ASSERT_TRUE(written) << written.error().description;
    EXPECT_EQ(outside.read("earlier.mp4"), "the user's own file");
    EXPECT_EQ(outside.read("other.txt"), "another file of the user's");
    EXPECT_FALSE(fs::is_symlink(project_ / "final.mp4"));
    EXPECT_NEAR(probe(project_ / "final.mp4").videoSeconds, 0.4, 0.05);
}

TEST_F(ExportEndToEnd, HugeMixGainsAreLimitedInsteadOfFailingTheExport)
{
    ASSERT_TRUE(writeFileAtomically(project_ / "audio.json", R"({"origVolume":1e308,"dubVolume":-1e308})"));
    auto written = exportProject(RenderParams{}, {}, cuts({{0, 0.6}}), "original");
    ASSERT_TRUE(written) << written.error().description;
    const Pcm sound = decodeAudio(*written);
    EXPECT_GT(toneLevel(sound, 440, 0.1, 0.5), 0.1);
}

TEST_F(ExportEndToEnd, FifoInPlaceOfAProjectFileFailsInsteadOfHanging)
{
    for (const char* name : {"raw.mov", "meta.json"}) {
        testing::TempDir copy;
        const fs::path project = copy / "rec";
        fs::copy(project_, project, fs::copy_options::recursive);
        fs::remove(project / name);
        ASSERT_EQ(::mkfifo((project / name).c_str(), 0600), 0);
        auto written = render(project, RenderParams{}, {}, {}, "original", "", {});
        EXPECT_FALSE(written) << name;
        EXPECT_FALSE(fs::exists(project / "final.mp4")) << name;
    }
}

#ifdef ZV_EXPORT_TOOL
// The interface texts in English, whatever the desktop's language.
const L10n& english()
{
    static const testing::TempDir dir;
    static SettingsStore settings(dir / "settings.json");
    static const L10n loc(settings, [] { return std::vector<std::string>{"en"}; });
    return loc;
}

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the export tool with its settings in a folder of their own (defaults: nothing stored),
// speaking the interface language `language`.
ToolRun runTool(const std::vector<std::string>& args, const fs::path& scratch, const std::string& language = "en")
{
    std::vector<std::string> all = {ZV_EXPORT_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Nothing of this desktop's settings, language or locale reaches the tool.
    std::vector<std::string> env = zv::testing::environmentWith(
        {"XDG_CONFIG_HOME=" + (scratch / "config").string(), "QT_QPA_PLATFORM=offscreen", "HOME=" + scratch.string(),
         "LANGUAGE=" + language, "LANG=C.UTF-8"});
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const fs::path out = scratch / "tool.out";
    const fs::path err = scratch / "tool.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ToolRun run;
    if (posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readFileBytes(out).value_or("");
    run.err = readFileBytes(err).value_or("");
    return run;
}

TEST_F(ExportEndToEnd, ToolExportsTheProjectAsTheApplicationOpensIt)
{
    ASSERT_TRUE(writeEditFile(project_, cuts({{0, 1.5}})));
    testing::TempDir scratch;
    const ToolRun run = runTool({project_.string(), "--aspect", "1:1", "--suffix", "_1x1"}, scratch.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, (project_ / "final_1x1.mp4").string() + "\n");
    EXPECT_NE(run.err.find("100%"), std::string::npos) << run.err;
    // Progress only: no encoder statistics or other FFmpeg chatter below warnings.
    for (const char* chatter : {"libx264", "Qavg", "frame I:", "kb/s"})
        EXPECT_EQ(run.err.find(chatter), std::string::npos) << run.err;
    const VideoFacts facts = probe(project_ / "final_1x1.mp4");
    EXPECT_EQ(facts.width, 1080);
    EXPECT_EQ(facts.height, 1080);
    EXPECT_NEAR(facts.videoSeconds, 1.5, 0.05);
    // No "zoom.json": the shot planned from the click at 0.5 s is fully in at 1.15 s (zoom
    // 1.5), which brings the top-left quadrant over a point that shows the top-right one unzoomed.
    const double k = 1080.0 / 320;
    const Rgb seen = pixelAt(project_ / "final_1x1.mp4", 1.15, static_cast<int>(170 * k),
                             static_cast<int>((1080 - 180 * k) / 2 + 30 * k));
    EXPECT_TRUE(looksLike(seen, quadrant(100, 30)));
    EXPECT_FALSE(fs::exists(project_ / "zoom.json"));
}

TEST_F(ExportEndToEnd, ToolBoundsAnOversizedRecordedSize)
{
    // "meta.json" claims a recording 2147483647 pixels wide: the frame is drawn within the
    // output ceiling (or the encoder refuses it with a message), never an abort.
    auto meta = readFileBytes(project_ / "meta.json");
    ASSERT_TRUE(meta);
    const size_t at = meta->find("\"pixelWidth\"");
    ASSERT_NE(at, std::string::npos);
    const size_t end = meta->find_first_of(",}", at);
    meta->replace(at, end - at, "\"pixelWidth\": 2147483647");
    ASSERT_TRUE(writeFileAtomically(project_ / "meta.json", *meta));
    ASSERT_TRUE(writeEditFile(project_, cuts({{0, 0.3}})));
    testing::TempDir scratch;
    const ToolRun run = runTool({project_.string(), "--preset", "hevc"}, scratch.path());
    ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << run.err;
    if (run.status == 0) {
        const VideoFacts facts = probe(project_ / "final.mp4");
        EXPECT_LE(facts.width, Compositor::kMaxOutputSide);
        EXPECT_LE(facts.height, Compositor::kMaxOutputSide);
    } else {
        EXPECT_NE(run.err.find("zv-export: "), std::string::npos) << run.err;
    }
}

// A recording wider than the HEVC preset's 8192 (a window across five 1080p screens, 9600 ×
// 1080) exported in HEVC: drawn and encoded within the preset's limits, not refused. The take is
// small; only its "meta.json" claims the size, which sets the picture the export draws. The
// rule's every case (a 16:10 8K screen among them) is checked without encoding; this one takes
// the least picture that reaches a limit, as the encoder's cost grows with it.
TEST_F(ExportEndToEnd, ToolExportsAnHevcRecordingLargerThanThePresetShrunk)
{
    auto meta = readFileBytes(project_ / "meta.json");
    ASSERT_TRUE(meta);
    for (const auto& [key, value] : {std::pair{"\"pixelWidth\"", 9600}, std::pair{"\"pixelHeight\"", 1080}}) {
        const size_t at = meta->find(key);
        ASSERT_NE(at, std::string::npos) << key;
        const size_t end = meta->find_first_of(",}", at);
        meta->replace(at, end - at, std::string(key) + ": " + std::to_string(value));
    }
    ASSERT_TRUE(writeFileAtomically(project_ / "meta.json", *meta));
    // A few frames: the encoder's cost grows with the picture.
    ASSERT_TRUE(writeEditFile(project_, cuts({{0, 0.12}})));
    testing::TempDir scratch;
    const ToolRun run = runTool({project_.string(), "--preset", "hevc"}, scratch.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, (project_ / "final.mp4").string() + "\n");
    const VideoFacts facts = probe(project_ / "final.mp4");
    EXPECT_EQ(facts.width, 8192);
    EXPECT_EQ(facts.height, 920);
}

// An export under a language whose dub cannot be used keeps the original voice and says so on
// stderr, naming the language in the interface language; it still succeeds.
TEST_F(ExportEndToEnd, ToolWarnsWhenTheLanguageHasNoUsableDub)
{
    const fs::path dub = DubbingEngine::dubAudioURL(project_, "es");
    ASSERT_TRUE(fs::exists(dub));
    const std::string good = readFileBytes(dub).value_or("");
    ASSERT_GT(good.size(), 64u);
    const struct {
        const char* name;
        const char* language;
        std::function<void()> damage;
        const char* interfaceLanguage;
        std::string warning;  // empty: none
    } cases[] = {
        {"usable", "es", [] {}, "en", ""},
        {"missing", "es", [&] { fs::remove(dub); }, "en",
         "zv-export: The Español dub is missing or cannot be read: this export has the original voice."},
        {"empty", "es", [&] { ASSERT_TRUE(writeFileAtomically(dub, "")); }, "en",
         "zv-export: The Español dub is missing or cannot be read: this export has the original voice."},
        {"random bytes", "es",
         [&] {
             std::string noise(good.size(), '\0');
             for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
             ASSERT_TRUE(writeFileAtomically(dub, noise));
         },
         "en", "zv-export: The Español dub is missing or cannot be read: this export has the original voice."},
        {"cut", "es", [&] { ASSERT_TRUE(writeFileAtomically(dub, good.substr(0, good.size() / 2))); }, "en",
         "zv-export: The Español dub is missing or cannot be read: this export has the original voice."},
        {"never dubbed", "fr", [] {}, "en",
         "zv-export: The Français dub is missing or cannot be read: this export has the original voice."},
        {"never dubbed, told in Japanese", "fr", [] {}, "ja",
         "zv-export: Françaisの吹き替え音声がないか、読み込めません。この書き出しは元の音声になります。"},
    };
    ASSERT_TRUE(writeEditFile(project_, cuts({{0, 0.5}})));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileAtomically(dub, good));
        ASSERT_NO_FATAL_FAILURE(c.damage());
        testing::TempDir scratch;
        const ToolRun run = runTool({project_.string(), "--language", c.language}, scratch.path(), c.interfaceLanguage);
        EXPECT_EQ(run.status, 0) << run.err;
        const fs::path written = project_ / exportFileName(c.language, "");
        EXPECT_EQ(run.out, written.string() + "\n");
        EXPECT_TRUE(fs::exists(written));
        if (c.warning.empty()) EXPECT_EQ(run.err.find("zv-export: "), std::string::npos) << run.err;
        else EXPECT_NE(run.err.find(c.warning + "\n"), std::string::npos) << run.err;
    }
}

TEST_F(ExportEndToEnd, ToolFailuresExitWithTheirDescription)
{
    testing::TempDir scratch;
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{project_.string(), "--language", "../x"}, 1, "zv-export: The export language code “../x”"},
        {{(project_ / "missing").string()}, 1, "zv-export: " + english().t(L10nKey::errNoRecordingFile)},
        {{project_.string(), "--aspect", "16:10"}, 2, "usage: zv-export"},
        {{}, 2, "usage: zv-export"},
    };
    // A damaged "meta.json" beside a good "raw.mov" is named with the key that failed.
    testing::TempDir damaged;
    fs::copy(project_, damaged / "rec", fs::copy_options::recursive);
    ASSERT_TRUE(writeFileAtomically(damaged / "rec" / "meta.json", R"({"pixelWidth":"wide"})"));
    const ToolRun metaRun = runTool({(damaged / "rec").string()}, scratch.path());
    EXPECT_EQ(metaRun.status, 1);
    EXPECT_NE(metaRun.err.find("zv-export: meta.json: pointWidth"), std::string::npos) << metaRun.err;
    EXPECT_EQ(metaRun.err.find(english().t(L10nKey::errNoRecordingFile)), std::string::npos) << metaRun.err;
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args, scratch.path());
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    for (const auto& entry : fs::directory_iterator(project_))
        EXPECT_NE(entry.path().extension(), ".mp4") << entry.path();
}
#endif

}  // namespace
}  // namespace zv
