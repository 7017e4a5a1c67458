#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "base/file_io.h"
#include "base/secret_store.h"
#include "dubbing/engine/dub_choice.h"
#include "dubbing/pipeline/pipeline_fixture.h"
#include "dubbing/pipeline/synthesis_helpers.h"
#include "dubbing/pipeline/synthesis_stage.h"
#include "dubbing/pipeline/units_files.h"
#include "l10n/l10n.h"
#include "net/http_client.h"
#include "support/child_process.h"
#include "support/dub_leftovers.h"
#include "support/media_fixtures.h"

namespace zv::DubPipeline {
namespace {

namespace fs = std::filesystem;
using testing::FakeSpeechServer;
using testing::RouteSwitches;
using testing::SynthesisRouteConfig;
constexpr double kVideo = 60;

std::vector<DubUnit> unitsOf(const std::vector<std::string>& texts)
{
    std::vector<DubUnit> units;
    for (size_t k = 0; k < texts.size(); ++k) {
        DubUnit u;
        u.i = static_cast<int64_t>(k);
        u.srcStart = 2.0 * k;
        u.srcEnd = 2.0 * k + 1.5;
        u.gapAfter = 0.5;
        u.srcText = "src " + std::to_string(k);
        u.tgtText = texts[k];
        units.push_back(u);
    }
    return units;
}

std::vector<std::string> numbered(size_t n, const std::string& stem = "line")
{
    std::vector<std::string> texts;
    for (size_t k = 0; k < n; ++k) texts.push_back(stem + " " + std::to_string(k));
    return texts;
}

class SynthesisStageTest : public testing::PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        server.addSynthesisRoutes();
        pointFishAt(server);
        ASSERT_TRUE(SecretStore::shared().write("zorvella.fishKey", config.fishKey));
        setSetting("zorvella.fishVoiceID", config.fishVoice);
    }
    void TearDown() override
    {
        ::unsetenv("ZORVELLA_FISH_BASE");
        PipelineTest::TearDown();
    }
    static void pointFishAt(const FakeSpeechServer& s) { ::setenv("ZORVELLA_FISH_BASE", s.baseURL().c_str(), 1); }

    struct Run {
        Result<DubResult> result;
        std::vector<std::string> steps;
    };
    Run run(std::vector<DubUnit>& units, const fs::path& projectDir, std::stop_token stop = {}) const
    {
        Run r{fail(Error{}), {}};
        r.result = synthesizeAndAssemble(projectDir, "ja", "auto", kVideo, units,
                                         [&r](const std::string& step) { r.steps.push_back(step); }, stop);
        return r;
    }
    Run run(std::vector<DubUnit>& units) const { return run(units, project()); }

    std::string log(const fs::path& projectDir) const
    {
        auto text = readFileBytes(projectDir / "dub_debug.log");
        return text ? *text : std::string();
    }
    std::string log() const { return log(project()); }
    size_t ttsRequests(const FakeSpeechServer& s) const { return s.requestCount("/v1/tts"); }

    // As the interface tells it in English, whatever this machine's languages.
    static std::string inEnglish(const Error& error)
    {
        const L10n english(SettingsStore::shared(), [] { return std::vector<std::string>{"en"}; });
        return english.describe(error);
    }

    SynthesisRouteConfig config;
};

TEST_F(SynthesisStageTest, TheWidthSettingBoundsTheRequestsInFlight)
{
    struct Case {
        const char* name;
        std::optional<SettingsValue> setting;
        size_t jobs;
        int peak;
    };
    // Two full waves of `peak` jobs each (five jobs at width 8: one wave of five).
    const Case cases[] = {
        {"absent", std::nullopt, 8, 4},          {"0", SettingsValue(int64_t{0}), 8, 4},
        {"-1", SettingsValue(int64_t{-1}), 8, 4}, {"1", SettingsValue(int64_t{1}), 2, 1},
        {"3", SettingsValue(int64_t{3}), 6, 3},  {"12", SettingsValue(int64_t{12}), 16, 8},
        {"5 jobs at 8", SettingsValue(int64_t{8}), 5, 5},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSpeechServer fish;
        fish.addSynthesisRoutes();
        RouteSwitches gather;
        // Replies go out in groups of `peak`, each as soon as it is whole: the peak is reached
        // whatever the machine's load, and only a client that never sends that many at once
        // waits for the time-out.
        gather.gather = c.peak;
        gather.gatherWait = std::chrono::seconds(20);
        fish.setSwitches("/v1/tts", gather);
        pointFishAt(fish);
        if (c.setting) setSetting("zorvella.ttsConcurrency", *c.setting);
        else ASSERT_TRUE(SettingsStore::shared().remove("zorvella.ttsConcurrency"));

        const fs::path projectDir = dir / ("width" + std::to_string(k++));
        fs::create_directories(projectDir);
        auto units = unitsOf(numbered(c.jobs));
        const Run r = run(units, projectDir);
        ASSERT_TRUE(r.result) << r.result.error().description;
        EXPECT_EQ(ttsRequests(fish), c.jobs);
        EXPECT_EQ(fish.peakInFlight(), c.peak);
        const int width = c.peak == 5 ? 8 : c.peak;
        EXPECT_NE(log(projectDir).find("TTS 并发合成完成：" + std::to_string(c.jobs) + " 句新生成，并发 " +
                                       std::to_string(width) + " 路\n"),
                  std::string::npos)
            << log(projectDir);
        EXPECT_TRUE(fish.violations().empty());
    }
}

TEST_F(SynthesisStageTest, OneFailedAttemptIsRetriedAtOnceWithoutAWarning)
{
    RouteSwitches failOnce;
    failOnce.failFirst = 1;
    server.setSwitches("/v1/tts", failOnce);
    auto units = unitsOf({"Hello there."});
    const Run r = run(units);
    ASSERT_TRUE(r.result) << r.result.error().description;
    EXPECT_EQ(ttsRequests(server), 2u);
    EXPECT_EQ(log().find("两次失败"), std::string::npos);
    EXPECT_NEAR(units[0].tgtDuration, testing::spokenSeconds("Hello there."), 0.1);
    const std::vector<std::string> steps = {"tts 0/1", "tts 1/1", "assemble"};
    EXPECT_EQ(r.steps, steps);
}

// The silent line is told (how many of the run's lines, and the service's last answer), keeps
// its earlier placement and has the length 0, so no subtitle stands over its silence.
TEST_F(SynthesisStageTest, ALineFailingTwiceStaysSilentIsToldAndLosesItsSubtitle)
{
    std::string longText = "FAILME ";
    for (int k = 0; k < 60; ++k) longText += "語";
    std::string first50 = "FAILME ";
    for (int k = 0; k < 43; ++k) first50 += "語";

    RouteSwitches failing;
    failing.failWhenBodyHas = "FAILME";
    server.setSwitches("/v1/tts", failing);
    auto units = unitsOf({"First line.", longText, "Third line."});
    units[1].tgtDuration = 9.5;
    units[1].placedStart = 7.25;
    units[1].stretch = 0.5;
    units[1].flag = "tooLong";
    units[1].slot = 3.5;
    const DubUnit before = units[1];

    const Run r = run(units);
    ASSERT_TRUE(r.result) << r.result.error().description;
    EXPECT_EQ(server.requests("/v1/tts").size(), 4u);
    EXPECT_NE(log().find("⚠️ 第 2 段两次失败，该段将静音：" + first50 + "\n"), std::string::npos) << log();
    ASSERT_EQ(r.steps.size(), 5u);
    EXPECT_EQ(r.steps[0], "tts 0/3");
    EXPECT_EQ(r.steps[3], "tts 3/3");
    DubUnit silent = before;
    silent.tgtDuration = 0;
    EXPECT_EQ(units[1], silent);
    auto written = readUnitsFile(project() / "dub_ja.units.json");
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)[1], silent);
    EXPECT_GT(units[0].tgtDuration, 0.05);
    EXPECT_GT(units[2].tgtDuration, 0.05);

    const std::string srt = readFileBytes(project() / "dub_ja.srt").value_or("");
    EXPECT_NE(srt.find("First line."), std::string::npos) << srt;
    EXPECT_EQ(srt.find("FAILME"), std::string::npos) << srt;
    EXPECT_NE(srt.find("Third line."), std::string::npos) << srt;

    EXPECT_EQ(r.result->silent.count, 1u);
    EXPECT_EQ(r.result->silent.total, 3u);
    ASSERT_TRUE(r.result->silent.lastFailure);
    const auto notice = silentLinesNotice(r.result->silent);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->description.rfind("1 句没有声音(共 3 句):HTTP 500 ", 0), 0u) << notice->description;
    const std::string told = inEnglish(*notice);
    EXPECT_EQ(told.rfind("1 of 3 lines have no sound: Fish Audio answered HTTP 500: “", 0), 0u) << told;
    EXPECT_NE(told.find("temporarily unavailable"), std::string::npos) << told;
}

TEST_F(SynthesisStageTest, AClipFarLongerThanItsLineIsRefusedWithAWarning)
{
    // Each line was spoken in 1.5 s with a 0.5 s pause: its clip may run 8 s.
    server.addRoute("/v1/tts", [](const testing::RecordedRequest& r, std::vector<std::string>&) {
        const std::string text = Json::parse(r.body).value("text", "");
        if (text.starts_with("FAIL")) return testing::RouteReply{500, "text/plain", "unavailable"};
        // A header stating twenty minutes in front of one second of audio.
        if (text.starts_with("STATED"))
            return testing::RouteReply{200, "audio/mpeg", testing::mp3StatingLonger(testing::makeMp3Bytes(1), 1200)};
        const double seconds = text.starts_with("LONG")   ? 60
                               : text.starts_with("HUGE") ? 90
                               : text.starts_with("EDGE") ? 7.5
                                                          : 1;
        return testing::RouteReply{200, "audio/mpeg", testing::makeMp3Bytes(seconds)};
    });
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        std::vector<bool> voiced;  // per line; none at all: the run fails with `error`
        std::string error;
        std::string notice{};  // how the silent lines are told in English (its start)
    };
    const std::string discarded =
        "Fish Audio speech synthesis: clips more than 4 times as long as their lines were discarded (1; furthest "
        "over: 60.0 s where 8.0 s was allowed)";
    const Case cases[] = {
        // A refused clip is a silent line too, and the notice says why.
        {"one clip of a minute for a line of two seconds", {"First.", "LONG line.", "Third."}, {true, false, true}, "",
         "1 of 3 lines have no sound: " + discarded},
        {"one line failed, one clip too long", {"First.", "FAIL two.", "LONG three."}, {true, false, false}, "",
         "2 of 3 lines have no sound: " + discarded + "; the other lines failed: Fish Audio answered HTTP 500: “"},
        {"a clip a few times its line is kept", {"First.", "EDGE line."}, {true, true}, ""},
        // Judged by what its header states, before it is decoded (decoded, it would be a file
        // cut short).
        {"a clip whose header states it far too long", {"First.", "STATED line."}, {true, false}, "",
         "1 of 2 lines have no sound: Fish Audio speech synthesis: clips more than 4 times as long as their lines "
         "were discarded (1; furthest over: 12"},
        // The service answered every line: the run says the clips were too long, and by how much.
        {"every clip far too long", {"LONG one.", "LONG two."}, {},
         "Fish Audio 语音合成:2/2 段合成音频超过原句时长的 4 倍,已舍弃,没有可用的句段(超出最多的一段 60.0 秒,上限 8.0 秒)"},
        {"the one furthest over is told", {"LONG one.", "HUGE two."}, {},
         "Fish Audio 语音合成:2/2 段合成音频超过原句时长的 4 倍,已舍弃,没有可用的句段(超出最多的一段 90.0 秒,上限 8.0 秒)"},
        {"one line failed, the other too long", {"FAIL one.", "LONG two."}, {},
         "Fish Audio 语音合成:1/2 段合成音频超过原句时长的 4 倍,已舍弃,没有可用的句段(超出最多的一段 60.0 秒,上限 8.0 秒)"},
        // The last status and the service's words follow.
        {"every line failed", {"FAIL one.", "FAIL two."}, {}, "Fish Audio 语音合成:所有句段 TTS 均失败:HTTP 500 unavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(project() / "dub_segs_ja");
        fs::remove(project() / "dub_debug.log");
        auto units = unitsOf(c.texts);
        const Run r = run(units);
        if (c.voiced.empty()) {
            ASSERT_FALSE(r.result);
            EXPECT_EQ(r.result.error(), v5Error(c.error));
        } else {
            ASSERT_TRUE(r.result) << r.result.error().description;
            EXPECT_LT(audioDuration(r.result->track), kVideo / 2) << "the track follows the long clip";
            const size_t silent = static_cast<size_t>(std::count(c.voiced.begin(), c.voiced.end(), false));
            EXPECT_EQ(r.result->silent.count, silent);
            const auto notice = silentLinesNotice(r.result->silent);
            ASSERT_EQ(notice.has_value(), !c.notice.empty());
            if (notice) {
                const std::string told = inEnglish(*notice);
                EXPECT_EQ(told.rfind(c.notice, 0), 0u) << told;
                // The service's words follow only where a request failed.
                EXPECT_EQ(told.find("unavailable") != std::string::npos, c.notice.ends_with("“")) << told;
            }
        }
        for (size_t k = 0; k < units.size(); ++k) {
            const bool voiced = !c.voiced.empty() && c.voiced[k];
            EXPECT_EQ(units[k].tgtDuration > 0, voiced) << k;
            const std::string warning = "⚠️ 第 " + std::to_string(k + 1) + " 段合成音频 60.0 秒,超过该句上限 8.0 秒";
            EXPECT_EQ(log().find(warning) != std::string::npos, c.texts[k].starts_with("LONG")) << log();
            // A refused clip is not kept for the next run.
            EXPECT_EQ(fs::exists(sentenceCacheFile(project() / "dub_segs_ja", units[k], "fish", config.fishVoice)),
                      voiced);
        }
    }
}

TEST_F(SynthesisStageTest, TheTrackIsWrittenThroughOneTemporaryAndAKilledRunsAreSwept)
{
    // What a dub killed while writing its track left behind, with the process gone.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string ended = std::to_string(child);
    const std::string leftovers[] = {
        "..dub_ja_fx.partial-" + ended + "-0a1b2c3d.partial-" + ended + "-4e5f6a7b.m4a",
        ".dub_ja_fx.partial-" + ended + "-0a1b2c3d.m4a",
    };
    fs::create_directories(project());
    for (const std::string& name : leftovers) ASSERT_TRUE(writeFileAtomically(project() / name, "half a track"));

    auto units = unitsOf({"One.", "Two."});
    const Run r = run(units);
    ASSERT_TRUE(r.result) << r.result.error().description;
    for (const auto& entry : fs::directory_iterator(project()))
        EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
    EXPECT_GT(audioDuration(project() / "dub_ja_fx.m4a"), 0.5);
}

// A dub killed once its new track is in place, before its description is (right after the
// track, or with its units and subtitles in place too), leaves the earlier dub's description
// beside the new track. It is never taken for it (the earlier subtitles would show a line the
// new track leaves silent), so the language has no dub that plays until the next run, which
// first clears what the killed one left and then plays with subtitles that follow its sound.
TEST_F(SynthesisStageTest, ADubKilledBeforeItsDescriptionIsNeverTakenForTheEarlierDub)
{
    RouteSwitches quiet;
    quiet.failWhenBodyHas = "Quiet";
    server.setSwitches("/v1/tts", quiet);
    const std::vector<std::string> earlierTexts = {"One.", "Two.", "Three."};
    const std::vector<std::string> newTexts = {"One.", "Quiet two.", "Three."};  // its second line stays silent
    const auto shown = [&] {
        std::vector<std::string> texts;
        for (const SubCue& cue : DubbingEngine::screenSubtitleCues(project(), "ja", 0)) texts.push_back(cue.text);
        return texts;
    };
    const auto leftovers = [&] { return testing::dubLeftovers(project()); };

    for (const char* killedPutting : {"dub_ja.units.json", "dub_ja_fx.json"}) {
        SCOPED_TRACE(killedPutting);
        auto earlier = unitsOf(earlierTexts);
        ASSERT_TRUE(run(earlier).result);
        ASSERT_TRUE(DubbingEngine::hasCurrentDub(project(), "ja"));
        ASSERT_EQ(shown(), earlierTexts);
        const std::string earlierTrack = readFileBytes(project() / "dub_ja_fx.m4a").value_or("");

        const int signal = testing::signalEndingChild([&] {
            DubbingEngine::DubFileOps ops;
            ops.commit = [&](TemporarySibling& staged) {
                if (staged.target().filename() == killedPutting) ::raise(SIGKILL);
                return staged.commit();
            };
            auto units = unitsOf(newTexts);
            (void)synthesizeAndAssemble(project(), "ja", "auto", kVideo, units, {}, {}, ops);
        });

        ASSERT_EQ(signal, SIGKILL) << "the run never reached its description";
        ASSERT_NE(readFileBytes(project() / "dub_ja_fx.m4a").value_or(""), earlierTrack) << "the new track is in place";
        EXPECT_EQ(DubbingEngine::readFxMeta(project(), "ja"), std::nullopt);
        EXPECT_FALSE(DubbingEngine::hasCurrentDub(project(), "ja")) << "the language is told as needing a new run";
        EXPECT_EQ(DubbingEngine::playedDubAudio(project(), "ja"), std::nullopt)
            << "the new track never plays with the earlier dub's subtitles";
        EXPECT_FALSE(leftovers().empty()) << "the killed run left its temporaries";
    }

    std::optional<std::vector<std::string>> leftAtFirstStep;
    auto units = unitsOf(newTexts);
    auto again = synthesizeAndAssemble(project(), "ja", "auto", kVideo, units, [&](const std::string&) {
        if (!leftAtFirstStep) leftAtFirstStep = leftovers();
    });
    ASSERT_TRUE(again) << again.error().description;
    EXPECT_EQ(leftAtFirstStep, std::vector<std::string>{}) << "cleared as the next run started";
    EXPECT_EQ(again->silent.count, 1u);
    ASSERT_TRUE(DubbingEngine::hasCurrentDub(project(), "ja"));
    EXPECT_EQ(shown(), (std::vector<std::string>{"One.", "Three."})) << "no subtitle over the silent line";
}

TEST_F(SynthesisStageTest, AudioCutShortIsAFailedAttemptAndNoClipAtAllFailsTheRun)
{
    RouteSwitches cut;
    cut.shortAudio = true;
    server.setSwitches("/v1/tts", cut);
    auto units = unitsOf({"Only line."});
    const std::vector<DubUnit> before = units;
    const Run r = run(units);
    ASSERT_FALSE(r.result);
    // What the service's last answer was wrong with follows.
    EXPECT_EQ(r.result.error(), v5Error("Fish Audio 语音合成:所有句段 TTS 均失败:Fish 返回音频异常(太小)"));
    EXPECT_EQ(ttsRequests(server), 2u);
    EXPECT_EQ(units, before);
    EXPECT_FALSE(fs::exists(project() / "tts_tmp"));
    EXPECT_FALSE(fs::exists(project() / "dub_ja_fx.m4a"));
    EXPECT_TRUE(fs::is_empty(project() / "dub_segs_ja"));
}

TEST_F(SynthesisStageTest, TheSentenceCacheServesUnchangedLinesAndReplacesBadFiles)
{
    auto units = unitsOf({"One.", "Two.", "Two."});
    // A cached file of 0.04 s is no hit: it is synthesised again and replaced.
    const fs::path cacheDir = project() / "dub_segs_ja";
    const fs::path tiny = sentenceCacheFile(cacheDir, units[0], "fish", config.fishVoice);
    fs::create_directories(cacheDir);
    ASSERT_FALSE(testing::makeTone(tiny, 0.04, 440).empty());
    ASSERT_LE(audioDuration(tiny), 0.05);

    Run r = run(units);
    ASSERT_TRUE(r.result) << r.result.error().description;
    EXPECT_EQ(ttsRequests(server), 3u);
    EXPECT_GT(audioDuration(tiny), 0.05);
    // Equal texts: two files, since the unit number is part of the name.
    EXPECT_NE(sentenceCacheFile(cacheDir, units[1], "fish", config.fishVoice),
              sentenceCacheFile(cacheDir, units[2], "fish", config.fishVoice));
    for (const DubUnit& u : units) EXPECT_TRUE(fs::exists(sentenceCacheFile(cacheDir, u, "fish", config.fishVoice)));
    EXPECT_FALSE(fs::exists(project() / "tts_tmp"));

    // All cached: one progress report, nothing sent, the zero-cost log lines.
    fs::remove(project() / "dub_debug.log");
    r = run(units);
    ASSERT_TRUE(r.result) << r.result.error().description;
    EXPECT_EQ(ttsRequests(server), 3u);
    const std::vector<std::string> steps = {"tts 3/3", "assemble"};
    EXPECT_EQ(r.steps, steps);
    EXPECT_NE(log().find("句级缓存命中 3/3（命中句零费用）\n"), std::string::npos) << log();
    EXPECT_NE(log().find("TTS 并发合成完成：0 句新生成，并发 4 路\n"), std::string::npos) << log();

    // One text edited: one request.
    units[1].tgtText = "Two, edited.";
    r = run(units);
    ASSERT_TRUE(r.result) << r.result.error().description;
    ASSERT_EQ(ttsRequests(server), 4u);
    EXPECT_NE(server.requests("/v1/tts").back().body.find("Two, edited."), std::string::npos);
}

TEST_F(SynthesisStageTest, NothingToSpeakOrNoVoiceFailsWithoutLeavingFolders)
{
    std::vector<DubUnit> none;
    const Run empty = run(none);
    ASSERT_FALSE(empty.result);
    EXPECT_EQ(empty.result.error(), v5Error("Fish Audio 语音合成:所有句段 TTS 均失败"));
    EXPECT_EQ(empty.steps, std::vector<std::string>{"tts 0/0"});
    EXPECT_NE(log().find("TTS 并发合成完成：0 句新生成，并发 4 路"), std::string::npos);
    EXPECT_FALSE(fs::exists(project() / "tts_tmp"));

    // No saved voice, no key and no relay: the clone fails before any folder is made.
    const fs::path other = dir / "other";
    fs::create_directories(other);
    ASSERT_TRUE(SettingsStore::shared().remove("zorvella.fishVoiceID"));
    ASSERT_TRUE(SecretStore::shared().remove("zorvella.fishKey"));
    auto units = unitsOf({"Hello."});
    const Run noVoice = run(units, other);
    ASSERT_FALSE(noVoice.result);
    EXPECT_TRUE(noVoice.steps.empty());
    EXPECT_FALSE(fs::exists(other / "dub_segs_ja"));
    EXPECT_FALSE(fs::exists(other / "tts_tmp"));
    EXPECT_EQ(server.requestCount(), 0u);

    // A code that would leave the folder is refused before anything.
    const Result<DubResult> refused = synthesizeAndAssemble(other, "../ja", "auto", kVideo, units);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(fs::is_empty(other));
}

TEST_F(SynthesisStageTest, AStopEndsRequestsInFlightStartsNoMoreAndLeavesNothing)
{
    RouteSwitches hold;
    hold.hold = true;
    server.setSwitches("/v1/tts", hold);
    setSetting("zorvella.ttsConcurrency", int64_t{2});
    auto units = unitsOf(numbered(6));
    std::stop_source stopper;
    Run r{fail(Error{}), {}};
    std::thread worker([&] { r = run(units, project(), stopper.get_token()); });
    EXPECT_EQ(server.waitForRequests(2, "/v1/tts"), 2u);
    stopper.request_stop();
    worker.join();
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error().domain, net::kHttpDomain);
    EXPECT_EQ(r.result.error().code, int(net::HttpErrorCode::cancelled));
    EXPECT_EQ(ttsRequests(server), 2u);
    EXPECT_FALSE(fs::exists(project() / "tts_tmp"));
    for (const char* name : {"dub_ja_fx.m4a", "dub_ja_fx.json", "dub_ja.units.json", "dub_ja.srt"})
        EXPECT_FALSE(fs::exists(project() / name)) << name;
    for (const DubUnit& u : units) EXPECT_EQ(u.tgtDuration, 0);
}

}  // namespace
}  // namespace zv::DubPipeline
