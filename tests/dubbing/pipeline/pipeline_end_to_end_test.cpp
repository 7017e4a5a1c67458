// A whole dub with the real pipeline against the local fake services, then the export of the
// dubbed language, then re-runs that fail at each stage and must leave the first dub whole.

#include <gtest/gtest.h>

#include <QByteArray>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <map>
#include <numbers>
#include <thread>

#include "base/file_io.h"
#include "base/secret_store.h"
#include "base/sha256.h"
#include "dubbing/engine/dub_choice.h"
#include "dubbing/pipeline/pipeline_driver.h"
#include "dubbing/pipeline/pipeline_fixture.h"
#include "dubbing/pipeline/units_files.h"
#include "net/http_client.h"
#include "support/decoded_audio.h"
#include "support/project_fixture.h"
#include "support/raw_http_server.h"

#if defined(ZV_EXPORT_TOOL) && defined(ZV_DUB_TOOL)

extern char** environ;

namespace zv::DubPipeline {
namespace {

namespace fs = std::filesystem;
using testing::RouteSwitches;
using testing::SynthesisRouteConfig;

constexpr double kAuxOffset = 0.25;
const char* const kDubFiles[] = {"dub_ja_fx.m4a", "dub_ja_fx.json", "dub_ja.units.json", "dub_ja.srt"};

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a tool with this process's environment plus `extra` ("NAME=value" entries win).
ToolRun runTool(const std::string& tool, const std::vector<std::string>& args, const std::vector<std::string>& extra,
                const fs::path& scratch)
{
    std::vector<std::string> all = {tool};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = extra;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = name == "DBUS_SESSION_BUS_ADDRESS";
        for (const std::string& x : extra) replaced = replaced || x.rfind(name + "=", 0) == 0;
        if (!replaced) env.push_back(entry);
    }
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

// Amplitude of a sine of `hz` over [from, to) seconds (Goertzel).
double toneLevel(const std::vector<float>& pcm, int rate, double hz, double from, double to)
{
    const auto a = static_cast<size_t>(std::max(from, 0.0) * rate);
    const auto b = std::min(pcm.size(), static_cast<size_t>(to * rate));
    if (b <= a) return 0;
    const double coeff = 2 * std::cos(2 * std::numbers::pi * hz / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = a; i < b; ++i) {
        const double s0 = pcm[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - coeff * s1 * s2, 0.0)) / double(b - a);
}

// Where each unit was placed (moved by the microphone's offset), an export's sound is the
// synthesised tone (330 Hz), not the microphone's own (660 Hz).
void expectUnitsSpoken(const std::vector<float>& audio, int rate, const std::vector<DubUnit>& units)
{
    for (const DubUnit& u : units) {
        const double from = u.placedStart + kAuxOffset + 0.1;
        const double to = std::min(u.placedStart + kAuxOffset + u.tgtDuration * u.stretch - 0.1, 4.5);
        if (to - from < 0.2) continue;
        SCOPED_TRACE(u.srcText);
        EXPECT_GT(toneLevel(audio, rate, 330, from, to), 0.03);
        EXPECT_LT(toneLevel(audio, rate, 660, from, to), 0.01);
    }
}

class DubEndToEnd : public testing::PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        setKey(testing::kTestKey);
        server.addSynthesisRoutes();
        ::setenv("ZORVELLA_FISH_BASE", server.baseURL().c_str(), 1);
        ASSERT_TRUE(SecretStore::shared().write("zorvella.fishKey", SynthesisRouteConfig().fishKey));
        ASSERT_TRUE(testing::makeProjectFixture(project(), recipe()));
    }
    // Three sentences of the microphone.
    virtual testing::ProjectFixtureRecipe recipe() const
    {
        testing::ProjectFixtureRecipe recipe;
        recipe.seconds = 4.6;
        recipe.auxOffset = kAuxOffset;
        recipe.micBursts = testing::spokenLikeMicrophone();
        return recipe;
    }
    void TearDown() override
    {
        ::unsetenv("ZORVELLA_FISH_BASE");
        PipelineTest::TearDown();
    }

    std::map<std::string, std::string> dubFiles() const
    {
        std::map<std::string, std::string> files;
        for (const char* name : kDubFiles) files[name] = readFileBytes(project() / name).value_or("<missing>");
        return files;
    }
    // No temporary file or folder of a run is left in the project.
    void expectNoLeftovers() const
    {
        EXPECT_FALSE(fs::exists(project() / "tts_tmp"));
        for (const auto& entry : fs::directory_iterator(project()))
            EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
    }
    // The language's export made by the export tool, decoded to mono at `rate` (the movie is
    // removed); empty when the export failed, which fails the test.
    std::vector<float> exportedSound(const fs::path& folder, const std::string& lang,
                                     const std::vector<std::string>& environment, const fs::path& scratch,
                                     int rate) const
    {
        const ToolRun exported = runTool(ZV_EXPORT_TOOL, {folder.string(), "--language", lang}, environment, scratch);
        EXPECT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(exported.err.find("zv-export: "), std::string::npos) << exported.err;
        if (exported.status != 0) return {};
        const fs::path movie = exported.out.substr(0, exported.out.find('\n'));
        std::vector<float> sound = testing::decodedMono(movie, rate).samples;
        std::error_code ignored;
        fs::remove(movie, ignored);
        return sound;
    }
    // The tools' settings and secrets: copies of this test's, where the tools look for them.
    std::vector<std::string> toolEnvironment(const fs::path& scratch) const
    {
        fs::create_directories(scratch / "config" / "zorvella");
        for (const char* name : {"settings.json", "secrets.json"})
            if (fs::exists(dir / "config" / name))
                fs::copy_file(dir / "config" / name, scratch / "config" / "zorvella" / name,
                              fs::copy_options::overwrite_existing);
        return {"XDG_CONFIG_HOME=" + (scratch / "config").string(), "HOME=" + home().string(),
                "QT_QPA_PLATFORM=offscreen"};
    }
};

TEST_F(DubEndToEnd, AWholeDubIsExportedAndFailedRerunsLeaveItWhole)
{
    std::vector<std::string> steps;
    auto track = runV5Pipeline(project(), "ja", "auto", [&](const std::string& s) { steps.push_back(s); });
    ASSERT_TRUE(track) << track.error().description;
    EXPECT_EQ(track->track, project() / "dub_ja_fx.m4a");
    EXPECT_EQ(track->silent.count, 0u);
    const std::vector<std::string> expectedSteps = {"transcribe", "translate", "tts 0/3", "tts 1/3",
                                                    "tts 2/3",    "tts 3/3",   "assemble"};
    EXPECT_EQ(steps, expectedSteps);
    EXPECT_TRUE(server.violations().empty()) << server.violations().front();
    EXPECT_EQ(server.requestCount("/model"), 1u);  // the voice was cloned once

    EXPECT_TRUE(fs::exists(project() / "transcript.srt"));
    EXPECT_EQ(readFileBytes(project() / "dub_ja_fx.json").value_or(""),
              R"({"voice":"auto","v":"6","provider":"fish","trackSha256":")" +
                  sha256Hex(readFileBytes(project() / "dub_ja_fx.m4a").value_or("")) + R"("})");
    auto units = readUnitsFile(project() / "dub_ja.units.json");
    ASSERT_TRUE(units);
    ASSERT_EQ(units->size(), 3u);
    EXPECT_EQ(readFileBytes(project() / "dub_ja.units.json").value_or(""), *unitsFileBytes(*units));
    EXPECT_EQ(readFileBytes(project() / "dub_ja.srt").value_or(""), srtCues(*units));
    for (const DubUnit& u : *units) {
        EXPECT_TRUE(u.translated);
        EXPECT_EQ(u.tgtText, "[tr] " + u.srcText);
        EXPECT_GT(u.tgtDuration, 0.5);
        EXPECT_GE(u.placedStart, u.srcStart - 0.6);
    }
    // The click at 0.5 s of the screen is 0.25 s into the words, 0.05 s from the first
    // sentence: too close to move it (unmoved onto the words' clock it would pull the line 0.3 s late).
    EXPECT_EQ((*units)[0].placedStart, (*units)[0].srcStart);
    auto log = readFileBytes(project() / "dub_debug.log");
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("事件锚点:1 个(点击 + 运镜起点)\n"), std::string::npos) << *log;
    EXPECT_NE(log->find("v5 完成:dub_ja_fx.m4a\n"), std::string::npos) << *log;
    expectNoLeftovers();

    // The export of "ja" carries the synthesised tone (330 Hz) at the placed times, moved by
    // the microphone's offset, and not the microphone's own tone (660 Hz).
    testing::TempDir scratch;
    const ToolRun exported =
        runTool(ZV_EXPORT_TOOL, {project().string(), "--language", "ja"}, toolEnvironment(scratch.path()), scratch.path());
    ASSERT_EQ(exported.status, 0) << exported.err;
    const fs::path movie = exported.out.substr(0, exported.out.find('\n'));
    const int rate = 48000;
    const std::vector<float> audio = testing::decodedMono(movie, rate).samples;
    ASSERT_GT(audio.size(), size_t(4 * rate));
    expectUnitsSpoken(audio, rate, *units);
    // The first word of the microphone (0.2–0.5 s of "aux.mov") is not in the export.
    EXPECT_LT(toneLevel(audio, rate, 660, 0.45 + 0.05, 0.75 - 0.05), 0.01);

    // The dub tool runs the same dub: words and lines come from the caches.
    const ToolRun dubbed =
        runTool(ZV_DUB_TOOL, {project().string(), "--language", "ja"}, toolEnvironment(scratch.path()), scratch.path());
    ASSERT_EQ(dubbed.status, 0) << dubbed.err;
    EXPECT_EQ(dubbed.out, (project() / "dub_ja_fx.m4a").string() + "\n");
    EXPECT_NE(dubbed.err.find("translate\ntts 3/3\nassemble\n"), std::string::npos) << dubbed.err;
    EXPECT_EQ(dubbed.err.find("transcribe"), std::string::npos) << dubbed.err;
    const ToolRun refused = runTool(ZV_DUB_TOOL, {project().string(), "--language", "../ja"},
                                    toolEnvironment(scratch.path()), scratch.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.rfind("zv-dub: ", 0), 0u) << refused.err;

    // Re-runs failing at each stage (with the caches that would skip it cleared).
    auto kept = dubFiles();
    const fs::path words = project() / "transcript.words.json";
    const std::string wordsBytes = readFileBytes(words).value_or("");
    auto expectKept = [&](const char* stage) {
        SCOPED_TRACE(stage);
        EXPECT_EQ(dubFiles(), kept);
        expectNoLeftovers();
    };
    auto runFails = [&](std::stop_token stop = {}) {
        auto r = runV5Pipeline(project(), "ja", "auto", {}, stop);
        EXPECT_FALSE(r);
        return r ? Error{} : r.error();
    };

    fs::rename(project() / "aux.mov", project() / "aux.away");
    EXPECT_EQ(runFails().description, "本项目没有麦克风音轨(录制时未开麦克风)");
    fs::rename(project() / "aux.away", project() / "aux.mov");
    expectKept("no microphone");

    fs::remove(words);
    RouteSwitches failing;
    failing.status = 500;
    failing.body = R"({"error":"down"})";
    server.setSwitches("/v1/audio/transcriptions", failing);
    EXPECT_EQ(runFails().description.rfind("HTTP 500", 0), 0u);
    server.setSwitches("/v1/audio/transcriptions", {});
    ASSERT_TRUE(writeFileAtomically(words, wordsBytes));
    expectKept("transcription 500");

    RouteSwitches malformed;
    malformed.malformedJson = true;
    server.setSwitches("/v1/chat/completions", malformed);
    runFails();
    server.setSwitches("/v1/chat/completions", {});
    expectKept("malformed translation");

    ASSERT_TRUE(SettingsStore::shared().remove("zorvella.fishVoiceID"));
    ASSERT_TRUE(SecretStore::shared().write("zorvella.fishKey", "wrong-key"));
    EXPECT_EQ(runFails().description.rfind("HTTP 401", 0), 0u);
    ASSERT_TRUE(SecretStore::shared().write("zorvella.fishKey", SynthesisRouteConfig().fishKey));
    expectKept("clone 401");

    // A file-size limit a file of the dub cannot fit in: the description (the first file
    // written) or the track (written last). The synthesis stage is run as after a review, with
    // every line cached, so nothing else is written.
    ASSERT_TRUE(runV5Pipeline(project(), "ja", "auto"));  // clones again, so the cache keys hold
    kept = dubFiles();
    for (const rlim_t limit : {rlim_t{16}, rlim_t{4096}}) {
        SCOPED_TRACE(limit);
        auto reviewed = readUnitsFile(project() / "dub_ja.units.json");
        ASSERT_TRUE(reviewed);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        auto r = synthesizeAndAssemble(project(), "ja", "auto", 4.6, *reviewed);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, SIG_DFL);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().description.find(limit == 16 ? "dub_ja_fx.json" : "File too large"), std::string::npos)
            << r.error().description;
        expectKept("unwritable output");
    }

    fs::remove_all(project() / "dub_segs_ja");
    server.setSwitches("/v1/tts", failing);
    const Error everyLine = runFails();
    EXPECT_EQ(everyLine.description.rfind("Fish Audio 语音合成:所有句段 TTS 均失败:HTTP 500 ", 0), 0u)
        << everyLine.description;
    server.setSwitches("/v1/tts", {});
    expectKept("every line failing");

    RouteSwitches hold;
    hold.hold = true;
    server.setSwitches("/v1/tts", hold);
    const size_t sent = server.requestCount("/v1/tts");
    std::stop_source stopper;
    Error cancelled;
    std::thread worker([&] { cancelled = runFails(stopper.get_token()); });
    server.waitForRequests(sent + 1, "/v1/tts");
    stopper.request_stop();
    worker.join();
    server.releaseHolds();
    EXPECT_EQ(cancelled.domain, net::kHttpDomain);
    EXPECT_EQ(cancelled.code, int(net::HttpErrorCode::cancelled));
    expectKept("cancelled mid-synthesis");
}

// Two sentences of three words each: "Hello world this." and "is a test.".
class DubToolWithASilentLine : public DubEndToEnd {
protected:
    testing::ProjectFixtureRecipe recipe() const override
    {
        testing::ProjectFixtureRecipe recipe = DubEndToEnd::recipe();
        recipe.micBursts = {{0.20, 0.50}, {0.65, 0.95}, {1.10, 1.40}, {2.40, 2.70}, {2.85, 3.15}, {3.30, 3.60}};
        return recipe;
    }
};

// The speech service refuses every synthesis of one sentence: the dub is made of the other, says
// on stderr how many lines have no sound with the service's last answer, ends with status 0, and
// the silent line has no subtitle.
TEST_F(DubToolWithASilentLine, TheDubToolTellsOfTheLineWithoutSound)
{
    RouteSwitches refusing;
    refusing.failWhenBodyHas = "is a test";
    server.setSwitches("/v1/tts", refusing);
    testing::TempDir scratch;
    std::vector<std::string> environment = toolEnvironment(scratch.path());
    environment.push_back("LANGUAGE=en");
    const ToolRun dubbed = runTool(ZV_DUB_TOOL, {project().string(), "--language", "ja"}, environment, scratch.path());
    EXPECT_EQ(dubbed.status, 0) << dubbed.err;
    EXPECT_EQ(dubbed.out, (project() / "dub_ja_fx.m4a").string() + "\n");
    EXPECT_NE(dubbed.err.find("zv-dub: 1 of 2 lines have no sound: Fish Audio answered HTTP 500: “"), std::string::npos)
        << dubbed.err;
    EXPECT_NE(dubbed.err.find("temporarily unavailable"), std::string::npos) << dubbed.err;
    EXPECT_EQ(server.requestCount("/v1/tts"), 3u);  // the refused sentence was asked for twice

    auto units = readUnitsFile(project() / "dub_ja.units.json");
    ASSERT_TRUE(units);
    ASSERT_EQ(units->size(), 2u);
    EXPECT_EQ((*units)[0].tgtText, "[tr] Hello world this.");
    EXPECT_GT((*units)[0].tgtDuration, 0.5);
    EXPECT_EQ((*units)[1].tgtText, "[tr] is a test.");
    EXPECT_EQ((*units)[1].tgtDuration, 0);
    const std::string srt = readFileBytes(project() / "dub_ja.srt").value_or("");
    EXPECT_NE(srt.find("[tr] Hello world this."), std::string::npos) << srt;
    EXPECT_EQ(srt.find("is a test"), std::string::npos) << srt;
    expectNoLeftovers();
}

// The fixed-voice dub, asked for by the setting (an OpenAI key is set), against a stand-in
// ElevenLabs that refuses one cue twice: as the current dub does, it says so on stderr with the
// service's last answer and ends with status 0; its description records the silent cue. The
// desktop's locale writes numbers with a decimal comma: the log keeps the point.
TEST_F(DubToolWithASilentLine, TheFixedVoiceDubToolTellsOfTheCueWithoutSound)
{
    testing::ElevenLabsRouteConfig config;
    server.addElevenLabsRoutes(config);
    const std::string speech = "/v1/text-to-speech/" + config.voices.front();
    // Every request names its neighbours' texts too: the cue is known by its own.
    server.addRoute(speech, [](const testing::RecordedRequest& r, std::vector<std::string>&) {
        if (Json::parse(r.body).value("text", "") == "is a test.")
            return testing::RouteReply{500, "application/json", R"({"detail":"busy"})"};
        return testing::RouteReply{200, "audio/mpeg", testing::makeMp3Bytes(0.5)};
    });
    ASSERT_TRUE(SecretStore::shared().write("zorvella.elevenLabsKey", config.key));
    setSetting("zorvella.dubPipeline", std::string("legacy"));
    ASSERT_TRUE(writeFileAtomically(project() / "dub_ja.srt", "1\n00:00:00,200 --> 00:00:01,400\nHello world this.\n\n"
                                                              "2\n00:00:02,400 --> 00:00:03,600\nis a test.\n\n"));
    testing::TempDir scratch;
    std::vector<std::string> environment = toolEnvironment(scratch.path());
    environment.push_back("LANGUAGE=en");
    environment.push_back("LC_ALL=pt_BR.UTF-8");  // made by the dependency script
    environment.push_back("ZORVELLA_ELEVENLABS_BASE=" + server.baseURL());
    const ToolRun dubbed = runTool(ZV_DUB_TOOL, {project().string(), "--language", "ja", "--voice", config.voices.front()},
                                   environment, scratch.path());
    EXPECT_EQ(dubbed.status, 0) << dubbed.err;
    EXPECT_EQ(dubbed.out, (project() / "dub_ja_fx.m4a").string() + "\n");
    EXPECT_NE(dubbed.err.find("zv-dub: 1 of 2 lines have no sound: ElevenLabs answered HTTP 500: “"), std::string::npos)
        << dubbed.err;
    EXPECT_NE(dubbed.err.find("busy"), std::string::npos) << dubbed.err;
    EXPECT_EQ(server.requestCount(speech), 3u);  // the refused cue was asked for twice
    EXPECT_EQ(server.requestCount("/v1/audio/transcriptions"), 0u) << "the current pipeline did not run";
    EXPECT_EQ(readFileBytes(project() / "dub_ja_fx.json").value_or(""),
              R"({"voice":")" + config.voices.front() + R"(","v":"6","provider":"fish","silent":"1","cues":"2",)" +
                  R"("silentCues":")" + DubbingEngine::cueIdentity(SubCue{2.4, 3.6, "is a test."}) +
                  R"(","trackSha256":")" + sha256Hex(readFileBytes(project() / "dub_ja_fx.m4a").value_or("")) +
                  R"("})");
    const std::string log = readFileBytes(project() / "dub_debug.log").value_or("");
    EXPECT_NE(log.find("句 1:字幕 0.20s → 放到 0.20→"), std::string::npos) << log;
    expectNoLeftovers();
}

// A fixed-voice dub made by the dub tool under the default speech provider, both ways of
// choosing its road, is the dub the export tool then plays: the stand-in ElevenLabs voice (a
// 330-Hz tone) where the subtitles stand, never the microphone (660 Hz), and no word of the
// original voice standing in.
TEST_F(DubEndToEnd, AFixedVoiceDubIsTheDubThatExports)
{
    testing::ElevenLabsRouteConfig config;
    config.voices = {"auto"};
    server.addElevenLabsRoutes(config);
    const std::string speech = "/v1/text-to-speech/auto";
    ASSERT_TRUE(SecretStore::shared().write("zorvella.elevenLabsKey", config.key));
    // Screen times (0.25 s later): 0.45–1.40 s and 2.65–3.35 s.
    ASSERT_TRUE(writeFileAtomically(project() / "dub_es.srt", "1\n00:00:00,200 --> 00:00:01,400\nHola mundo.\n\n"
                                                              "2\n00:00:02,400 --> 00:00:03,600\nAdios.\n\n"));
    const struct {
        const char* name;
        bool requested;  // "zorvella.dubPipeline" is "legacy", an OpenAI key set; else no OpenAI key
    } roads[] = {{"asked for", true}, {"no OpenAI key", false}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        if (road.requested) setSetting("zorvella.dubPipeline", std::string("legacy"));
        else {
            ASSERT_TRUE(SettingsStore::shared().remove("zorvella.dubPipeline"));
            setKey("");
        }
        testing::TempDir scratch;
        std::vector<std::string> environment = toolEnvironment(scratch.path());
        environment.push_back("LANGUAGE=en");
        environment.push_back("ZORVELLA_ELEVENLABS_BASE=" + server.baseURL());
        const size_t spoken = server.requestCount(speech);
        const ToolRun dubbed = runTool(ZV_DUB_TOOL, {project().string(), "--language", "es"}, environment, scratch.path());
        ASSERT_EQ(dubbed.status, 0) << dubbed.err;
        EXPECT_EQ(dubbed.out, (project() / "dub_es_fx.m4a").string() + "\n");
        EXPECT_EQ(server.requestCount(speech), spoken + 2);
        EXPECT_EQ(server.requestCount("/v1/audio/transcriptions"), 0u) << "the current pipeline did not run";

        const int rate = 48000;
        const std::vector<float> audio = exportedSound(project(), "es", environment, scratch.path(), rate);
        ASSERT_GT(audio.size(), size_t(4 * rate));
        for (const auto& [from, to] : {std::pair{0.55, 1.30}, std::pair{2.75, 3.25}}) {
            SCOPED_TRACE(from);
            EXPECT_GT(toneLevel(audio, rate, 330, from, to), 0.03);
            EXPECT_LT(toneLevel(audio, rate, 660, from, to), 0.01);
        }
    }
    expectNoLeftovers();
}

// With a relay address and no OpenAI key (no Fish Audio key either), with or without an
// ElevenLabs key, the dub tool takes the current road through the relay: transcription,
// translation, the voice's clone and its speech all on the relay's paths, nothing sent to
// the services themselves nor to ElevenLabs, and the export of the language carries the dub.
TEST_F(DubEndToEnd, ARelayCarriesTheDubWithoutAnOpenAIKey)
{
    testing::ElevenLabsRouteConfig elevenLabs;
    elevenLabs.voices = {"auto"};
    server.addElevenLabsRoutes(elevenLabs);
    setKey("");
    ASSERT_TRUE(SecretStore::shared().remove("zorvella.fishKey"));
    useRelay();
    const struct {
        const char* name;
        bool elevenLabsKey;
    } rows[] = {{"relay alone", false}, {"relay and an ElevenLabs key", true}};
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.elevenLabsKey) {
            ASSERT_TRUE(SecretStore::shared().write("zorvella.elevenLabsKey", elevenLabs.key));
        } else {
            ASSERT_TRUE(SecretStore::shared().remove("zorvella.elevenLabsKey"));
        }
        // A project of its own: no cached words, lines or voice.
        const fs::path folder = dir / ("relayed" + std::to_string(n++));
        ASSERT_TRUE(testing::makeProjectFixture(folder, recipe()));
        testing::TempDir scratch;
        std::vector<std::string> environment = toolEnvironment(scratch.path());
        environment.push_back("LANGUAGE=en");
        environment.push_back("ZORVELLA_ELEVENLABS_BASE=" + server.baseURL());
        std::map<std::string, size_t> before;
        const char* const relayPaths[] = {"/v1/openai/transcribe", "/v1/openai/chat", "/v1/fish/model", "/v1/fish/tts"};
        for (const char* path : relayPaths) before[path] = server.requestCount(path);

        const ToolRun dubbed = runTool(ZV_DUB_TOOL, {folder.string(), "--language", "es"}, environment, scratch.path());
        ASSERT_EQ(dubbed.status, 0) << dubbed.err;
        EXPECT_EQ(dubbed.out, (folder / "dub_es_fx.m4a").string() + "\n");
        EXPECT_NE(dubbed.err.find("transcribe\ntranslate\n"), std::string::npos) << dubbed.err;
        EXPECT_EQ(server.requestCount("/v1/openai/transcribe"), before["/v1/openai/transcribe"] + 1);
        EXPECT_GT(server.requestCount("/v1/openai/chat"), before["/v1/openai/chat"]);
        EXPECT_EQ(server.requestCount("/v1/fish/model"), before["/v1/fish/model"] + 1);
        EXPECT_GE(server.requestCount("/v1/fish/tts"), before["/v1/fish/tts"] + 3);
        for (const char* direct : {"/v1/audio/transcriptions", "/v1/chat/completions", "/model", "/v1/tts",
                                   "/v1/dubbing", "/v1/text-to-speech/auto"})
            EXPECT_EQ(server.requestCount(direct), 0u) << direct;
        EXPECT_TRUE(server.violations().empty()) << server.violations().front();
        const std::string log = readFileBytes(folder / "dub_debug.log").value_or("");
        EXPECT_EQ(log.find("legacy(v4)"), std::string::npos) << log;
        auto units = readUnitsFile(folder / "dub_es.units.json");
        ASSERT_TRUE(units);
        ASSERT_EQ(units->size(), 3u);

        // The export of "es" carries the spoken lines (330 Hz) where they were placed, not the
        // microphone (660 Hz).
        const int rate = 48000;
        const std::vector<float> audio = exportedSound(folder, "es", environment, scratch.path(), rate);
        ASSERT_GT(audio.size(), size_t(4 * rate));
        expectUnitsSpoken(audio, rate, *units);
    }
}

// A settings file written the old way, readable by everyone, with the relay's user name and
// password in its address: one run of the dub tool sends them to the relay with every request
// (basic authentication), and afterwards no file that others can read holds the password: the
// settings keep the address without it, the secret store's file (mode 0600) holds it.
TEST_F(DubEndToEnd, TheDubToolMovesAnOldRelayPasswordToTheSecretStore)
{
    setKey("");
    ASSERT_TRUE(SecretStore::shared().remove("zorvella.fishKey"));
    const std::string user = "relay-user", password = "Relay-Pa55-w0rd";
    testing::OpenAIRouteConfig openAI;
    openAI.relayAuthorization = "Basic " + QByteArray::fromStdString(user + ":" + password).toBase64().toStdString();
    server.addOpenAIRoutes(openAI);
    SynthesisRouteConfig synthesis;
    synthesis.relayAuthorization = openAI.relayAuthorization;
    server.addSynthesisRoutes(synthesis);
    std::string relay = server.baseURL();
    relay.insert(relay.find("//") + 2, user + ":" + password + "@");
    setSetting("zorvella.backendURL", relay);

    testing::TempDir scratch;
    std::vector<std::string> environment = toolEnvironment(scratch.path());
    const fs::path config = scratch.path() / "config" / "zorvella";
    fs::permissions(config / "settings.json", fs::perms(0644));
    ASSERT_NE(readFileBytes(config / "settings.json").value_or("").find(password), std::string::npos);
    environment.push_back("LANGUAGE=en");
    // No desktop keyring: the secret store's own file.
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (scratch.path() / "no-bus").string());
    const ToolRun dubbed = runTool(ZV_DUB_TOOL, {project().string(), "--language", "es"}, environment, scratch.path());
    ASSERT_EQ(dubbed.status, 0) << dubbed.err;
    EXPECT_EQ(dubbed.out, (project() / "dub_es_fx.m4a").string() + "\n");

    for (const char* path : {"/v1/openai/transcribe", "/v1/openai/chat", "/v1/fish/model", "/v1/fish/tts"}) {
        SCOPED_TRACE(path);
        const auto sent = server.requests(path);
        EXPECT_FALSE(sent.empty());
        for (const auto& request : sent) EXPECT_EQ(request.header("Authorization"), openAI.relayAuthorization);
    }
    EXPECT_TRUE(server.violations().empty()) << server.violations().front();

    const std::string settings = readFileBytes(config / "settings.json").value_or("");
    EXPECT_EQ(settings.find(password), std::string::npos) << settings;
    EXPECT_NE(settings.find(server.baseURL()), std::string::npos) << settings;
    EXPECT_NE(readFileBytes(config / "secrets.json").value_or("").find(relay), std::string::npos);
    EXPECT_EQ(fs::status(config / "secrets.json").permissions(), fs::perms(0600));
    for (const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
        if (!entry.is_regular_file()) continue;
        if (readFileBytes(entry.path()).value_or("").find(password) == std::string::npos) continue;
        EXPECT_EQ(entry.status().permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
            << entry.path();
    }
    for (const std::string& told : {dubbed.out, dubbed.err}) EXPECT_EQ(told.find(password), std::string::npos) << told;
}

// A relay that fails the dub tool's requests is named as the party that failed, with the
// service it was asked for, never taken for that service: a page of HTML for the words, JSON
// cut short for the translation, speech that is no audio, and nothing listening at its
// address. The tool exits with status 1.
TEST_F(DubEndToEnd, TheDubToolNamesAFailingRelay)
{
    setKey("");
    ASSERT_TRUE(SecretStore::shared().remove("zorvella.fishKey"));
    ASSERT_TRUE(SecretStore::shared().remove("zorvella.elevenLabsKey"));
    testing::RefusingPort refusing;
    RouteSwitches html;
    html.status = 200;
    html.body = "<!DOCTYPE html><html><body>Sign in to continue</body></html>";
    RouteSwitches cutJson;
    cutJson.malformedJson = true;
    RouteSwitches notAudio;
    notAudio.notAudio = true;
    const std::string unreadable = "zv-dub: The relay's reply to the OpenAI request could not be read (not valid JSON)\n";
    const struct {
        const char* name;
        std::string relay;
        std::string path;  // the route whose reply is switched
        RouteSwitches switches;
        std::string told;  // the end of stderr (its last line)
    } rows[] = {
        {"an HTML page with 200 for the words", server.baseURL(), "/v1/openai/transcribe", html, unreadable},
        {"cut JSON for the translation", server.baseURL(), "/v1/openai/chat", cutJson, unreadable},
        {"speech that is no audio", server.baseURL(), "/v1/fish/tts", notAudio,
         "zv-dub: Fish Audio speech synthesis: every line failed: The relay returned invalid audio for the Fish Audio "
         "request (too small)\n"},
        {"nothing listening", refusing.baseURL(), "", {},
         "zv-dub: The relay could not carry the OpenAI request: Failed to connect to 127.0.0.1 port " +
             std::to_string(refusing.port())},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setSetting("zorvella.backendURL", row.relay);
        if (!row.path.empty()) server.setSwitches(row.path, row.switches);
        // A project of its own: no cached words, lines or voice.
        const fs::path folder = dir / ("failing" + std::to_string(n++));
        ASSERT_TRUE(testing::makeProjectFixture(folder, recipe()));
        testing::TempDir scratch;
        std::vector<std::string> environment = toolEnvironment(scratch.path());
        environment.push_back("LANGUAGE=en");
        const ToolRun dubbed = runTool(ZV_DUB_TOOL, {folder.string(), "--language", "es"}, environment, scratch.path());
        if (!row.path.empty()) server.setSwitches(row.path, {});
        EXPECT_EQ(dubbed.status, 1) << dubbed.err;
        EXPECT_EQ(dubbed.out, "");
        const std::string last = dubbed.err.substr(dubbed.err.rfind('\n', dubbed.err.size() - 2) + 1);
        EXPECT_EQ(last.rfind(row.told, 0), 0u) << dubbed.err;
        EXPECT_FALSE(fs::exists(folder / "dub_es_fx.m4a"));
    }
}

// Asked for without its ElevenLabs key, the fixed-voice dub is refused before any request, as
// the application refuses it, and nothing of the project is touched.
TEST_F(DubEndToEnd, TheDubToolRefusesAFixedVoiceDubWithoutItsKey)
{
    testing::ElevenLabsRouteConfig config;
    config.voices = {"auto"};
    server.addElevenLabsRoutes(config);
    setSetting("zorvella.dubPipeline", std::string("legacy"));
    ASSERT_TRUE(writeFileAtomically(project() / "dub_es.srt", "1\n00:00:00,200 --> 00:00:01,400\nHola mundo.\n\n"));
    std::vector<std::string> before;
    for (const auto& entry : fs::directory_iterator(project())) before.push_back(entry.path().filename().string());
    std::sort(before.begin(), before.end());

    testing::TempDir scratch;
    std::vector<std::string> environment = toolEnvironment(scratch.path());
    environment.push_back("LANGUAGE=en");
    environment.push_back("ZORVELLA_ELEVENLABS_BASE=" + server.baseURL());
    const ToolRun refused = runTool(ZV_DUB_TOOL, {project().string(), "--language", "es"}, environment, scratch.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "zv-dub: ElevenLabs key missing: enter it under AI Dubbing Engine in the Languages tab.\n");
    EXPECT_EQ(server.requestCount(), 0u);
    std::vector<std::string> after;
    for (const auto& entry : fs::directory_iterator(project())) after.push_back(entry.path().filename().string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace zv::DubPipeline

#endif
