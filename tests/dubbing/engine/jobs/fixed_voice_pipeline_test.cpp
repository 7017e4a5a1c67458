#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <csignal>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <stop_token>

#include "base/file_io.h"
#include "base/sha256.h"
#include "dubbing/engine/dub_choice.h"
#include "dubbing/engine/dub_error.h"
#include "dubbing/engine/jobs/fixed_voice_pipeline.h"
#include "jobs_fixture.h"
#include "l10n/l10n.h"
#include "media/media_asset.h"
#include "media/pcm_probe.h"
#include "support/child_process.h"
#include "support/decoded_audio.h"
#include "support/dub_leftovers.h"
#include "support/media_fixtures.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;
using namespace DubbingEngine;

constexpr const char* kVoice = "voice_0001";
constexpr const char* kSpeech = "/v1/text-to-speech/voice_0001";
constexpr const char* kScripted = "scripted_voice";
constexpr const char* kScriptedSpeech = "/v1/text-to-speech/scripted_voice";
constexpr const char* kTranscript = "/v1/dubbing/dub_0001/transcript/es";

// How the scripted voice answers one text: `failures` errors first, then a clip this long.
struct LineScript {
    int failures = 0;
    double seconds = 1.0;
};

// Cues shorter than a minute, each shown for half a second.
std::string srtOf(const std::vector<std::pair<double, std::string>>& cues)
{
    const auto stamp = [](double seconds) {
        const long ms = std::lround(seconds * 1000);
        char text[40];
        std::snprintf(text, sizeof text, "00:00:%02ld,%03ld", ms / 1000, ms % 1000);
        return std::string(text);
    };
    std::string out;
    int k = 0;
    for (const auto& [start, text] : cues)
        out += std::to_string(++k) + "\n" + stamp(start) + " --> " + stamp(start + 0.5) + "\n" + text + "\n\n";
    return out;
}

class FixedVoiceTest : public JobsTest {
protected:
    void SetUp() override
    {
        JobsTest::SetUp();
        ElevenLabsRouteConfig config;
        config.voices = {kVoice};
        server.addElevenLabsRoutes(config);
    }

    // "scripted_voice" speaks each text as `script` says (texts not listed: 1 s, no failure).
    void addScriptedVoice(std::map<std::string, LineScript> script)
    {
        auto attempts = std::make_shared<std::map<std::string, int>>();
        auto mutex = std::make_shared<std::mutex>();
        server.addRoute(kScriptedSpeech, [script, attempts, mutex](const RecordedRequest& r, std::vector<std::string>& v) {
            if (r.header("xi-api-key") != kElevenKey) v.push_back("scripted voice: wrong key");
            const auto body = nlohmann::json::parse(r.body, nullptr, false);
            const std::string text = body.is_object() ? body.value("text", "") : "";
            const LineScript line = script.contains(text) ? script.at(text) : LineScript{};
            std::lock_guard lock(*mutex);
            if (++(*attempts)[text] <= line.failures) return RouteReply{500, "application/json", "{\"detail\":\"busy\"}"};
            return RouteReply{200, "audio/mpeg", makeMp3Bytes(line.seconds)};
        });
    }

    void writeSrt(const std::vector<std::pair<double, std::string>>& cues) const { dir.write("project/dub_es.srt", srtOf(cues)); }
    // A silent screen recording "raw.mov" this long, the length a laid track is fitted to.
    void writeRecording(double seconds) const
    {
        MovieRecipe recording;
        recording.seconds = seconds;
        recording.audio = false;
        ASSERT_FALSE(makeMovie(project() / "raw.mov", recording).empty());
    }
    bool exists(const std::string& name) const { return fs::exists(project() / name); }
    std::string file(const std::string& name) const { return readFileBytes(project() / name).value_or("<missing>"); }
    std::string log() const { return file("dub_debug.log"); }
    // The member by which a description names the track beside it now.
    std::string namedTrack() const { return R"(,"trackSha256":")" + sha256Hex(file("dub_es_fx.m4a")) + "\""; }

    struct Run {
        Result<FixedVoiceDub> result;
        std::vector<std::string> steps;
    };
    Run run(const std::string& voice = kVoice, const std::string& lang = "es")
    {
        Run out{fail(Error{}), {}};
        out.result = generateFixedLegacy(project(), lang, voice, [&](const std::string& s) { out.steps.push_back(s); });
        return out;
    }

    // The "text" and neighbour members of each request to `path`, in order.
    std::vector<nlohmann::json> speechBodies(const std::string& path) const
    {
        std::vector<nlohmann::json> out;
        for (const RecordedRequest& r : server.requests(path)) out.push_back(nlohmann::json::parse(r.body));
        return out;
    }
};

// --- Where the subtitles come from ---------------------------------------------------------

struct SourceCase {
    const char* name;
    bool srtPresent = false;
    const char* idFile = nullptr;  // content of "dub_es.id"; none: no file
    int transcriptFailures = 0;    // -1: the transcript always fails
    std::vector<std::string> steps;
    size_t uploads = 0;
    size_t transcriptRequests = 0;
    const char* error = nullptr;  // none: success
};

void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

class FixedVoiceSources : public FixedVoiceTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(FixedVoiceSources, ObtainsTheSubtitles)
{
    const SourceCase& c = GetParam();
    ASSERT_FALSE(makeAuxMovie(project() / "aux.mov", 1.0, false, true).empty());
    if (c.srtPresent) writeSrt({{0.0, "Hola mundo."}, {2.0, "Adios."}});
    if (c.idFile) dir.write("project/dub_es.id", c.idFile);
    if (c.transcriptFailures < 0) server.setSwitches(kTranscript, {.status = 500, .body = "down"});
    else if (c.transcriptFailures > 0) {
        RouteSwitches failing;
        failing.failFirst = c.transcriptFailures;
        server.setSwitches(kTranscript, failing);
    }

    const Run r = run();

    EXPECT_EQ(r.steps, c.steps);
    EXPECT_EQ(server.requestCount("/v1/dubbing"), c.uploads);
    EXPECT_EQ(server.requestCount(kTranscript), c.transcriptRequests);
    // A blank identifier is refused by the client, never sent as an empty path segment.
    EXPECT_EQ(server.requestCount("/v1/dubbing//transcript/es"), 0u);
    EXPECT_FALSE(exists("tts_tmp"));
    EXPECT_TRUE(server.violations().empty()) << server.violations().front();
    if (c.error) {
        ASSERT_FALSE(r.result);
        EXPECT_EQ(r.result.error(), (Error{"Zorvella.Dubbing", 60, c.error}));
        EXPECT_TRUE(exists("dub_es.m4a")) << "the cloud job's own audio stays";
        EXPECT_FALSE(exists("dub_es_fx.m4a"));
        return;
    }
    ASSERT_TRUE(r.result) << r.result.error().description;
    EXPECT_EQ(r.result->track, project() / "dub_es_fx.m4a");
    EXPECT_EQ(r.result->silent.count, 0u);
    EXPECT_EQ(server.requestCount(kSpeech), 2u);
    if (c.srtPresent) EXPECT_EQ(server.requestCount(), 2u) << "only the two lines went out";
    else EXPECT_EQ(file("dub_es.srt"), ElevenLabsRouteConfig().transcript) << "kept for later runs";
}

const std::vector<std::string> kSpoken = {"tts 1/2", "tts 2/2", "assemble"};
const std::vector<std::string> kTranslatedAndSpoken = {"translate", "tts 1/2", "tts 2/2", "assemble"};

INSTANTIATE_TEST_SUITE_P(
    Table, FixedVoiceSources,
    ::testing::Values(SourceCase{.name = "SrtPresent", .srtPresent = true, .steps = kSpoken},
                      SourceCase{.name = "IdFetched", .idFile = " dub_0001\n", .steps = kSpoken, .transcriptRequests = 1},
                      SourceCase{.name = "IdFetchFails", .idFile = "dub_0001", .transcriptFailures = 1,
                                 .steps = kTranslatedAndSpoken, .uploads = 1, .transcriptRequests = 2},
                      SourceCase{.name = "BlankId", .idFile = " \n\t ", .steps = kTranslatedAndSpoken, .uploads = 1,
                                 .transcriptRequests = 1},
                      SourceCase{.name = "NoId", .steps = kTranslatedAndSpoken, .uploads = 1, .transcriptRequests = 1},
                      SourceCase{.name = "CloudJobWithoutTranscript", .transcriptFailures = -1, .steps = {"translate"},
                                 .uploads = 1, .transcriptRequests = 1, .error = "无法获得翻译字幕(SRT)"}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

// --- Speaking the lines ----------------------------------------------------------------------

TEST_F(FixedVoiceTest, RetriesOnceThenLeavesTheLineSilent)
{
    std::string third, firstFifty;
    for (int k = 0; k < 60; ++k) third += "语";  // 60 characters of 3 bytes each
    for (int k = 0; k < 50; ++k) firstFifty += "语";
    addScriptedVoice({{"Two.", {.failures = 1}}, {third, {.failures = 2}}});
    writeSrt({{0.0, "One."}, {1.0, "Two."}, {2.0, third}, {3.0, "Four."}});
    dir.write("project/dub_es_fx.json", R"({"voice":"older_voice","v":"6"})");

    const Run r = run(kScripted);

    ASSERT_TRUE(r.result) << r.result.error().description;
    EXPECT_EQ(r.steps, (std::vector<std::string>{"tts 1/4", "tts 2/4", "tts 3/4", "tts 4/4", "assemble"}));
    const std::string text = log();
    EXPECT_NE(text.find("固定音色开始:voice=scripted_voice 共 4 句\n"), std::string::npos);
    EXPECT_EQ(text.find("第 1 句生成异常"), std::string::npos);
    EXPECT_NE(text.find("第 2 句生成异常,重试一次\n"), std::string::npos);
    EXPECT_EQ(text.find("第 2 句两次失败"), std::string::npos);
    EXPECT_NE(text.find("第 3 句生成异常,重试一次\n"), std::string::npos);
    EXPECT_NE(text.find("⚠️ 第 3 句两次失败,该句将静音:" + firstFifty + "\n"), std::string::npos);
    EXPECT_EQ(text.find("句 3:字幕"), std::string::npos) << "a silent line is not laid";
    EXPECT_NE(text.find("句 4:字幕 3.00s → 放到 3.00→"), std::string::npos);
    EXPECT_NE(text.find("s(视频 infs),按原讲话节奏铺满,未压\n"), std::string::npos) << "no raw.mov: never squeezed";

    // One request per attempt; every neighbour text is the subtitle's, spoken or not.
    const auto bodies = speechBodies(kScriptedSpeech);
    ASSERT_EQ(bodies.size(), 6u);
    std::vector<std::string> texts;
    for (const auto& b : bodies) texts.push_back(b["text"].get<std::string>());
    EXPECT_EQ(texts, (std::vector<std::string>{"One.", "Two.", "Two.", third, third, "Four."}));
    EXPECT_FALSE(bodies.front().contains("previous_text"));
    EXPECT_EQ(bodies[1].value("next_text", ""), third);
    EXPECT_EQ(bodies[5].value("previous_text", ""), third);
    EXPECT_FALSE(bodies[5].contains("next_text"));

    EXPECT_FALSE(exists("tts_tmp"));

    // The silent cue is told: how many of the run's cues, and the service's last answer.
    EXPECT_EQ(r.result->silent.count, 1u);
    EXPECT_EQ(r.result->silent.total, 4u);
    const auto notice = DubPipeline::silentLinesNotice(r.result->silent);
    ASSERT_TRUE(notice);
    const struct {
        const char* language;
        std::string told;
    } tellings[] = {
        {"en", "1 of 4 lines have no sound: ElevenLabs answered HTTP 500: “"},
        {"ja", "1 行（全 4 行）に音声がありません：ElevenLabs"},
    };
    for (const auto& t : tellings) {
        const L10n loc(SettingsStore::shared(), [&] { return std::vector<std::string>{t.language}; });
        const std::string told = loc.describe(*notice);
        EXPECT_EQ(told.rfind(t.told, 0), 0u) << told;
        EXPECT_NE(told.find("busy"), std::string::npos) << told;
    }

    // The description records which cue has no sound, by its times and text.
    EXPECT_EQ(file("dub_es_fx.json"), R"({"voice":"scripted_voice","v":"6","provider":"fish","silent":"2","cues":"4",)"
                                      R"("silentCues":")" + cueIdentity(SubCue{2.0, 2.5, third}) + R"(")" +
                                          namedTrack() + "}");
}

// What the preview and the export show over the dub (both read screenSubtitleCues): while the
// fixed-voice dub with the silent cue plays, no subtitle of that cue, wherever the subtitles
// have moved it since; all of them while another dub plays for the language.
TEST_F(FixedVoiceTest, NoSubtitleShowsOverACueLeftSilentWhileThatDubPlays)
{
    addScriptedVoice({{"Tres.", {.failures = 2}}});
    writeSrt({{0.0, "Uno."}, {1.0, "Dos."}, {2.0, "Tres."}, {3.0, "Cuatro."}});
    setSetting("zorvella.dubVoice", std::string(kScripted));
    const Run r = run(kScripted);
    ASSERT_TRUE(r.result) << r.result.error().description;
    ASSERT_EQ(r.result->silent.count, 1u);

    const auto shown = [&] {
        std::vector<std::string> texts;
        for (const SubCue& cue : screenSubtitleCues(project(), "es", 0.25)) texts.push_back(cue.text);
        return texts;
    };
    const std::vector<std::string> all = {"Uno.", "Dos.", "Tres.", "Cuatro."};
    const std::vector<std::string> voiced = {"Uno.", "Dos.", "Cuatro."};
    // Made under the default provider, it is the dub that plays.
    ASSERT_TRUE(hasCurrentDub(project(), "es"));
    EXPECT_EQ(shown(), voiced);
    const auto cues = screenSubtitleCues(project(), "es", 0.25);
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_DOUBLE_EQ(cues[2].start, 3.25) << "on the screen's clock";

    setSetting("zorvella.dubVoice", std::string("another_voice"));  // the cloud dub's place
    EXPECT_EQ(shown(), all);
    setSetting("zorvella.dubVoice", std::string(kScripted));
    setSetting("zorvella.ttsProvider", std::string("cartesia"));  // its description is not current
    EXPECT_EQ(shown(), all);
    setSetting("zorvella.ttsProvider", std::string("fish"));
    EXPECT_EQ(shown(), voiced);

    // Rewritten since with as many cues: one line deleted, one added.
    struct Rewrite {
        const char* name;
        std::vector<std::pair<double, std::string>> cues;
        std::vector<std::string> shown;
    };
    const Rewrite rewrites[] = {
        {"the silent cue moved up", {{0.0, "Uno."}, {2.0, "Tres."}, {3.0, "Cuatro."}, {4.0, "Cinco."}},
         {"Uno.", "Cuatro.", "Cinco."}},
        {"a spoken cue where the silent one stood", {{0.0, "Uno."}, {1.0, "Dos."}, {3.0, "Cuatro."}, {4.0, "Cinco."}},
         {"Uno.", "Dos.", "Cuatro.", "Cinco."}},
    };
    for (const Rewrite& w : rewrites) {
        SCOPED_TRACE(w.name);
        writeSrt(w.cues);
        EXPECT_EQ(shown(), w.shown);
    }
    // The subtitles themselves are never changed: they may be the other dub's too.
    writeSrt({{0.0, "Uno."}, {1.0, "Dos."}, {2.0, "Tres."}, {3.0, "Cuatro."}});
    EXPECT_EQ(subtitleCues(project(), "es").size(), 4u);
    EXPECT_EQ(shown(), voiced);

    // A dub of every line records no silent cue.
    setSetting("zorvella.dubVoice", std::string(kVoice));
    const Run again = run(kVoice);
    ASSERT_TRUE(again.result) << again.result.error().description;
    EXPECT_EQ(again.result->silent.count, 0u);
    EXPECT_FALSE(DubPipeline::silentLinesNotice(again.result->silent));
    EXPECT_EQ(file("dub_es_fx.json"), R"({"voice":"voice_0001","v":"6","provider":"fish")" + namedTrack() + "}");
    EXPECT_EQ(shown(), all);
}

TEST_F(FixedVoiceTest, AllLinesFailing)
{
    writeSrt({{0.0, "One."}, {1.0, "Two."}});
    server.setSwitches(kSpeech, {.status = 500, .body = "down"});
    const Run r = run();
    ASSERT_FALSE(r.result);
    // The last status and the service's words follow.
    EXPECT_EQ(r.result.error(), (Error{"Zorvella.Dubbing", 60, "ElevenLabs 语音合成:所有句段 TTS 均失败:HTTP 500 down"}));
    EXPECT_EQ(server.requestCount(kSpeech), 4u) << "two attempts per line, never a third";
    EXPECT_EQ(r.steps, (std::vector<std::string>{"tts 1/2", "tts 2/2"}));
    EXPECT_FALSE(exists("tts_tmp"));
    EXPECT_FALSE(exists("dub_es_fx.m4a") || exists("dub_es_fx.json"));
}

// --- Laying and fitting the track ------------------------------------------------------------

TEST(FixedVoiceFit, SqueezesOnlyWhenTheTrackEndsMoreThanAFewHundredthsLate)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double track;
        double video;
        bool squeezed;
    };
    for (const Case& c : {Case{3.05, 3.0, false}, Case{3.06, 3.0, true}, Case{10.0, 3.0, true}, Case{2.0, 3.0, false},
                          Case{100.0, inf, false}, Case{0.2, 0.0, true}})
        EXPECT_EQ(squeezesToVideo(c.track, c.video), c.squeezed) << c.track << " vs " << c.video;
}

TEST_F(FixedVoiceTest, LinesNeverOverlapAndALongTrackIsSqueezedWithItsPitch)
{
    // 2-s clips for cues at 0, 1 and 1.5 s go to 0, 2 and 4 s: 6 s against a 3-s recording.
    addScriptedVoice({{"Uno.", {.seconds = 2.0}}, {"Dos.", {.seconds = 2.0}}, {"Tres.", {.seconds = 2.0}}});
    writeSrt({{0.0, "Uno."}, {1.0, "Dos."}, {1.5, "Tres."}});
    writeRecording(3.0);

    const Run r = run(kScripted);
    ASSERT_TRUE(r.result) << r.result.error().description;

    const std::string text = log();
    const std::regex placed(R"(句 (\d):字幕 ([0-9.]+)s → 放到 ([0-9.]+)→([0-9.]+)s)");
    std::vector<std::pair<double, double>> placements;  // cue start, placement
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placed); it != std::sregex_iterator(); ++it)
        placements.emplace_back(std::stod((*it)[2]), std::stod((*it)[3]));
    ASSERT_EQ(placements.size(), 3u) << text;
    const double expected[][2] = {{0, 0}, {1, 2}, {1.5, 4}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(placements[i].first, expected[i][0]);
        EXPECT_NEAR(placements[i].second, expected[i][1], 0.15) << "line " << i + 1;
    }
    EXPECT_NE(text.find("→ 均匀压到视频 3.00s("), std::string::npos) << text;

    auto asset = MediaAsset::open(r.result->track);
    ASSERT_TRUE(asset);
    EXPECT_NEAR((*asset)->duration().seconds(), 3.0, 0.1);
    const PcmBuffer pcm = decodedMono(r.result->track);
    // The clips are a 330-Hz tone; a squeeze that sped it up would double it.
    EXPECT_NEAR(toneFrequency(pcm, 0.5, 2.5), 330, 30);
}

// --- What a failed run leaves ----------------------------------------------------------------

TEST_F(FixedVoiceTest, FailedExportKeepsTheEarlierDub)
{
    writeSrt({{0.0, "Hola mundo."}});
    dir.write("project/dub_es_fx.m4a", "earlier dub");
    dir.write("project/dub_es_fx.json", R"({"voice":"older_voice","v":"6"})");
    std::stop_source stop;
    // Cancelled once the lines are spoken: the export is what fails.
    auto result = generateFixedLegacy(project(), "es", kVoice, [&](const std::string& s) {
        if (s == "assemble") stop.request_stop();
    }, stop.get_token());
    ASSERT_FALSE(result);
    EXPECT_EQ(file("dub_es_fx.m4a"), "earlier dub");
    // Written before descriptions named their tracks, it now names the one it lies beside; nothing
    // else of it changed.
    EXPECT_EQ(file("dub_es_fx.json"), R"({"voice":"older_voice","v":"6")" + namedTrack() + "}");
    EXPECT_FALSE(exists("tts_tmp"));
    for (const auto& entry : fs::directory_iterator(project()))
        EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
}

// A dub killed once its new track is in place, before its description is, leaves the earlier
// dub's description beside the new track. It is never taken for it (the earlier dub's silent cue
// would hide a line the new track speaks), so the language has no dub that plays until the next
// run, which first clears what the killed one left and then plays with subtitles that follow
// its sound.
TEST_F(FixedVoiceTest, ADubKilledBeforeItsDescriptionIsNeverTakenForTheEarlierDub)
{
    const std::vector<std::pair<double, std::string>> cues = {{0.0, "Uno."}, {2.0, "Dos."}, {4.0, "Tres."}};
    writeSrt(cues);
    writeRecording(8.0);
    addScriptedVoice({{"Dos.", {.failures = 2}}});  // silent in the first dub only
    setSetting("zorvella.dubVoice", std::string(kScripted));
    const auto shown = [&] {
        std::vector<std::string> texts;
        for (const SubCue& cue : screenSubtitleCues(project(), "es", 0)) texts.push_back(cue.text);
        return texts;
    };
    const auto leftovers = [&] { return testing::dubLeftovers(project()); };
    ASSERT_TRUE(run(kScripted).result);
    ASSERT_EQ(shown(), (std::vector<std::string>{"Uno.", "Tres."}));
    const std::string earlierTrack = file("dub_es_fx.m4a");

    const int signal = signalEndingChild([&] {
        DubFileOps killedBeforeTheDescription;
        killedBeforeTheDescription.commit = [](TemporarySibling& staged) {
            if (staged.target().filename() == "dub_es_fx.json") ::raise(SIGKILL);
            return staged.commit();
        };
        (void)generateFixedLegacy(project(), "es", kScripted, {}, {}, killedBeforeTheDescription);
    });

    ASSERT_EQ(signal, SIGKILL) << "the run never reached its description";
    ASSERT_NE(file("dub_es_fx.m4a"), earlierTrack) << "the new track, every cue spoken, is in place";
    EXPECT_EQ(readFxMeta(project(), "es"), std::nullopt);
    EXPECT_FALSE(hasCurrentDub(project(), "es")) << "the language is told as needing a new run";
    EXPECT_EQ(playedDubAudio(project(), "es"), std::nullopt) << "the new track never plays as the earlier dub";
    EXPECT_EQ(shown(), (std::vector<std::string>{"Uno.", "Dos.", "Tres."}))
        << "no subtitle hidden by the earlier dub's record";
    EXPECT_FALSE(leftovers().empty()) << "the killed run left its temporaries";

    std::optional<std::vector<std::string>> leftAtFirstLine;
    auto again = generateFixedLegacy(project(), "es", kScripted, [&](const std::string& step) {
        if (step == "tts 1/3") leftAtFirstLine = leftovers();
    });
    ASSERT_TRUE(again) << again.error().description;
    EXPECT_EQ(leftAtFirstLine, std::vector<std::string>{}) << "cleared as the next run started";
    EXPECT_TRUE(leftovers().empty());
    ASSERT_TRUE(hasCurrentDub(project(), "es"));
    EXPECT_EQ(playedDubAudio(project(), "es"), project() / "dub_es_fx.m4a");
    // Every line it speaks has its subtitle, and every subtitle its line.
    EXPECT_EQ(shown(), (std::vector<std::string>{"Uno.", "Dos.", "Tres."}));
    const PcmBuffer pcm = decodedMono(again->track);
    for (const auto& [start, text] : cues) EXPECT_GT(rmsBetween(pcm, start + 0.1, start + 0.9), 0.02) << text;
}

// A dub whose description cannot be put in place would not play: the run says it failed, and
// leaves no description of another voice beside the new track.
TEST_F(FixedVoiceTest, MetadataThatCannotBeWrittenFailsTheRunAndLeavesNoneBesideTheNewDub)
{
    writeSrt({{0.0, "Hola mundo."}});
    // A folder in the metadata's place: the new description cannot be renamed over it.
    dir.write("project/dub_es_fx.json/older", R"({"voice":"older_voice","v":"6"})");
    const Run r = run();
    ASSERT_FALSE(r.result);
    EXPECT_FALSE(exists("dub_es_fx.json")) << "no description of another voice beside the new dub";
    EXPECT_FALSE(exists("tts_tmp"));
    for (const auto& entry : fs::directory_iterator(project()))
        EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
}

// Under whichever provider the window shows, the dub made is current for it, and the earlier
// dub of the language (here one of the current pipeline) is replaced only by it.
TEST_F(FixedVoiceTest, TheDubMadePlaysUnderTheProviderChosenWhenItWasMade)
{
    writeSrt({{0.0, "Hola mundo."}});
    for (const char* provider : {"", "fish", "cartesia", "minimax", "elevenlabs"}) {
        SCOPED_TRACE(provider);
        dir.write("project/dub_es_fx.m4a", "earlier dub");
        dir.write("project/dub_es_fx.json", R"({"voice":"auto","v":"6","provider":"fish"})");
        if (*provider) setSetting("zorvella.ttsProvider", std::string(provider));
        setSetting("zorvella.dubVoice", std::string(kVoice));
        const Run r = run();
        ASSERT_TRUE(r.result) << r.result.error().description;
        EXPECT_TRUE(hasCurrentDub(project(), "es"));
        EXPECT_EQ(dubAudioURL(project(), "es"), project() / "dub_es_fx.m4a");
        EXPECT_NE(file("dub_es_fx.m4a"), "earlier dub");
        EXPECT_EQ(file("dub_es_fx.json"), std::string(R"({"voice":"voice_0001","v":"6","provider":")") +
                                              (*provider ? provider : "fish") + "\"" + namedTrack() + "}");
    }
}

// A clip that came but cannot be used leaves its line silent like a refused request, and the
// notice says why, in the interface's language.
TEST_F(FixedVoiceTest, AClipTooShortIsToldWithItsReason)
{
    // 10 ms of tone, its tag padded past the client's smallest reply.
    testing::TempDir scratch;
    const fs::path blip = scratch.path() / "blip.mp3";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=0.01", "-ac", "1",
                           "-c:a", "libmp3lame", "-b:a", "64k", "-id3v2_version", "3", "-metadata",
                           "comment=" + std::string(800, 'x'), blip.string()}));
    const std::string blipBytes = readFileBytes(blip).value_or("");
    ASSERT_GT(blipBytes.size(), 500u);
    server.addRoute(kScriptedSpeech, [blipBytes](const RecordedRequest& r, std::vector<std::string>&) {
        const auto body = nlohmann::json::parse(r.body, nullptr, false);
        if (body.is_object() && body.value("text", "") == "Dos.") return RouteReply{200, "audio/mpeg", blipBytes};
        return RouteReply{200, "audio/mpeg", makeMp3Bytes(1.0)};
    });
    writeSrt({{0.0, "Uno."}, {1.0, "Dos."}});
    const Run r = run(kScripted);
    ASSERT_TRUE(r.result) << r.result.error().description;
    EXPECT_EQ(server.requestCount(kScriptedSpeech), 3u) << "the short clip was asked for twice";
    ASSERT_EQ(r.result->silent.count, 1u);
    const auto notice = DubPipeline::silentLinesNotice(r.result->silent);
    ASSERT_TRUE(notice);
    const struct {
        const char* language;
        std::regex told;
    } tellings[] = {
        {"en", std::regex(R"(1 of 2 lines have no sound: ElevenLabs returned invalid audio \(too short: 0\.0\d s\))")},
        {"es", std::regex(R"(.*ElevenLabs devolvió un audio no válido \(demasiado corto: 0[.,]0\d s\))")},
    };
    for (const auto& t : tellings) {
        const L10n loc(SettingsStore::shared(), [&] { return std::vector<std::string>{t.language}; });
        const std::string told = loc.describe(*notice);
        EXPECT_TRUE(std::regex_match(told, t.told)) << told;
    }
}

// A clip far longer than its line (a minute answered for a line shown half a second) is
// refused as the current pipeline refuses it: the line stays silent and the notice says why,
// while every other line is heard at its own cue, not pushed behind the long clip and then
// squeezed into the recording with it.
TEST_F(FixedVoiceTest, AClipFarLongerThanItsLineLeavesItSilentAndTheOthersInTheirPlaces)
{
    struct Line {
        const char* text;
        double start;
        double hz;  // each line its own tone
        double seconds;
    };
    const Line lines[] = {{"Uno.", 0.0, 300, 1.0},
                          {"Dos.", 2.0, 500, 1.0},
                          {"Tres.", 4.4, 700, 60.0},
                          {"Cuatro.", 6.0, 900, 1.0},
                          {"Cinco.", 8.0, 1100, 1.0}};
    testing::TempDir scratch;
    std::map<std::string, std::string> replies;
    std::vector<std::pair<double, std::string>> cues;
    for (const Line& line : lines) {
        const fs::path tone = makeTone(scratch.path() / (std::string(line.text) + "mp3"), line.seconds, line.hz);
        ASSERT_FALSE(tone.empty());
        replies[line.text] = readFileBytes(tone).value_or("");
        cues.emplace_back(line.start, line.text);
    }
    server.addRoute(kScriptedSpeech, [replies](const RecordedRequest& r, std::vector<std::string>& v) {
        const auto body = nlohmann::json::parse(r.body, nullptr, false);
        const std::string text = body.is_object() ? body.value("text", "") : "";
        if (!replies.contains(text)) v.push_back("scripted voice: unknown text " + text);
        return RouteReply{200, "audio/mpeg", replies.contains(text) ? replies.at(text) : std::string()};
    });
    writeSrt(cues);
    writeRecording(12.0);

    const Run r = run(kScripted);

    ASSERT_TRUE(r.result) << r.result.error().description;
    EXPECT_TRUE(server.violations().empty()) << server.violations().front();
    EXPECT_EQ(server.requestCount(kScriptedSpeech), 6u) << "the long clip was asked for twice, as an unusable one";
    EXPECT_EQ(r.result->silent.count, 1u);
    EXPECT_EQ(r.result->silent.total, 5u);
    const auto notice = DubPipeline::silentLinesNotice(r.result->silent);
    ASSERT_TRUE(notice);
    const struct {
        const char* language;
        std::string told;
    } tellings[] = {
        {"en", "1 of 5 lines have no sound: ElevenLabs speech synthesis: clips more than 4 times as long as their "
               "lines were discarded (1; furthest over: 60.0 s where 4.0 s was allowed)"},
        {"ja", "1 行（全 5 行）に音声がありません：ElevenLabs の音声合成：元の行の 4 倍を超える長さのクリップを破棄しました"
               "（1 件。最も超過したもの：60.0 秒、上限 4.0 秒）"},
    };
    for (const auto& t : tellings) {
        const L10n loc(SettingsStore::shared(), [&] { return std::vector<std::string>{t.language}; });
        EXPECT_EQ(loc.describe(*notice), t.told);
    }
    // No subtitle stands over the silence.
    EXPECT_NE(file("dub_es_fx.json").find(cueIdentity(SubCue{4.4, 4.9, "Tres."})), std::string::npos)
        << file("dub_es_fx.json");

    // Each cue carries its own line at its own time, the refused one silence; the track was
    // not squeezed, so every tone keeps its pitch and place.
    const PcmBuffer pcm = decodedMono(r.result->track);
    for (const Line& line : lines) {
        SCOPED_TRACE(line.text);
        if (line.seconds > 1) {
            EXPECT_LT(rmsBetween(pcm, line.start + 0.1, line.start + 0.9), 0.01);
            continue;
        }
        EXPECT_GT(rmsBetween(pcm, line.start + 0.1, line.start + 0.9), 0.05);
        EXPECT_NEAR(toneFrequency(pcm, line.start + 0.1, line.start + 0.9), line.hz, 30);
    }
    EXPECT_NE(log().find("整条 9.00s(视频 12.00s),按原讲话节奏铺满,未压"), std::string::npos) << log();
}

// A line spoken at 8 kHz (an MPEG-2.5 MP3, whose encoder delay lasts longer than a tenth of a
// second) is voiced at its cue like any other; the same clip cut short is still refused, and
// one whose header states an hour is told as far too long, judged before it is decoded.
TEST_F(FixedVoiceTest, AClipAt8kHzIsVoicedAndACutOneRefused)
{
    testing::TempDir scratch;
    const fs::path low = makeTone(scratch.path() / "low.mp3", 1.0, 700, 8000);
    ASSERT_FALSE(low.empty());
    const std::string whole = readFileBytes(low).value_or("");
    const std::string cut = readFileBytes(truncatedCopy(low, scratch.path() / "cut.mp3", 0.6)).value_or("");
    ASSERT_GT(cut.size(), 500u) << "a cut clip still larger than the client's smallest reply";
    const struct {
        const char* name;
        std::string third;  // the reply for the third line
        const char* told;   // none: voiced
    } cases[] = {
        {"whole", whole, nullptr},
        {"cut short", cut, "1 of 4 lines have no sound: The audio ends before its last sample"},
        {"an hour stated", testing::mp3StatingLonger(whole, 3000),
         R"(1 of 4 lines have no sound: ElevenLabs speech synthesis: clips more than 4 times as long as their lines )"
         R"(were discarded \(1; furthest over: 3\d{3}\.\d s where 4\.0 s was allowed\))"},
    };
    writeSrt({{0.0, "Uno."}, {2.0, "Dos."}, {4.0, "Tres."}, {6.0, "Cuatro."}});
    const L10n english(SettingsStore::shared(), [] { return std::vector<std::string>{"en"}; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.addRoute(kScriptedSpeech, [third = c.third](const RecordedRequest& r, std::vector<std::string>&) {
            const auto body = nlohmann::json::parse(r.body, nullptr, false);
            if (body.is_object() && body.value("text", "") == "Tres.") return RouteReply{200, "audio/mpeg", third};
            return RouteReply{200, "audio/mpeg", makeMp3Bytes(1.0)};
        });
        fs::remove(project() / "dub_debug.log");

        const Run r = run(kScripted);

        ASSERT_TRUE(r.result) << r.result.error().description;
        const auto notice = DubPipeline::silentLinesNotice(r.result->silent);
        EXPECT_EQ(notice.has_value(), c.told != nullptr);
        // Laid whole at its cue, or not at all.
        EXPECT_EQ(log().find("句 3:字幕 4.00s → 放到 4.00→5.00s(时长 1.00s)") != std::string::npos, !c.told) << log();
        if (!c.told || !notice) continue;
        const std::string told = english.describe(*notice);
        EXPECT_TRUE(std::regex_match(told, std::regex(c.told))) << told;
        EXPECT_NE(file("dub_es_fx.json").find(cueIdentity(SubCue{4.0, 4.5, "Tres."})), std::string::npos)
            << "no subtitle over the refused line";
    }
}

// Were every clip far too long, no line would have sound: the run fails and says so as the
// current pipeline does.
TEST_F(FixedVoiceTest, EveryClipFarTooLongFailsTheRun)
{
    addScriptedVoice({{"Uno.", {.seconds = 9.0}}, {"Dos.", {.seconds = 12.0}}});
    writeSrt({{0.0, "Uno."}, {2.0, "Dos."}});
    const Run r = run(kScripted);
    ASSERT_FALSE(r.result);
    const L10n loc(SettingsStore::shared(), [] { return std::vector<std::string>{"en"}; });
    EXPECT_EQ(loc.describe(r.result.error()),
              "ElevenLabs speech synthesis: 2 of 2 clips were more than 4 times as long as their lines and were "
              "discarded, so no line has sound (furthest over: 12.0 s where 4.0 s was allowed)");
    EXPECT_FALSE(exists("tts_tmp"));
    EXPECT_FALSE(exists("dub_es_fx.m4a") || exists("dub_es_fx.json"));
}

TEST_F(FixedVoiceTest, UnsafeLanguageOrVoiceIsRefusedBeforeAnything)
{
    writeSrt({{0.0, "Hola mundo."}});
    for (const auto& [lang, voice] : std::vector<std::pair<std::string, std::string>>{
             {"../es", kVoice}, {"", kVoice}, {"es", "../voice"}, {"es", "a/b"}, {"es", ""}}) {
        const Run r = run(voice, lang);
        ASSERT_FALSE(r.result) << lang << " " << voice;
        EXPECT_EQ(r.result.error().domain, "Zorvella.Dubbing");
        EXPECT_TRUE(r.steps.empty());
    }
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(exists("tts_tmp") || exists("dub_debug.log"));
}

// Every line sends the key: one that cannot be sent as it is ends the run before anything,
// named with its fault, instead of failing every line (subtitles at hand) or the upload.
TEST_F(FixedVoiceTest, AMalformedKeyEndsTheRunBeforeAnyRequest)
{
    const struct {
        std::string key;
        std::string said;
    } cases[] = {
        {"xi-secret\nmore", "ElevenLabs API Key 含有换行,已拒绝发送"},
        {std::string("xi-secret\0more", 14), "ElevenLabs API Key 含有空字符(NUL),已拒绝发送"},
        {"xi-secret" + std::string(10 << 20, 'k'), "ElevenLabs API Key 过长(10485769 字节,最多 4096 字节),已拒绝发送"},
    };
    for (const auto& c : cases) {
        for (const bool subtitlesAtHand : {true, false}) {
            SCOPED_TRACE(c.said + (subtitlesAtHand ? ", subtitles at hand" : ", cloud dub first"));
            fs::remove(project() / "dub_es.srt");
            if (subtitlesAtHand) writeSrt({{0.0, "Hola mundo."}});
            setElevenKey(c.key);
            const Run r = run();
            ASSERT_FALSE(r.result);
            EXPECT_EQ(r.result.error(), dubError(c.said));
            EXPECT_TRUE(r.steps.empty());
        }
    }
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(exists("tts_tmp") || exists("dub_debug.log"));
}

}  // namespace
}  // namespace zv::testing
