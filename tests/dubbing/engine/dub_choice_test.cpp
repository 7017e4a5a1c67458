#include <gtest/gtest.h>

#include <set>

#include "base/file_io.h"
#include "dubbing/engine/dub_choice.h"
#include "engine_fixture.h"

namespace zv {
namespace {
using namespace DubbingEngine;
namespace fs = std::filesystem;

class DubChoice : public testing::EngineTest {};

struct FxCase {
    const char* name;
    std::optional<std::string> fxJson;  // "dub_en_fx.json"
    bool fxAudio;                       // "dub_en_fx.m4a" exists
    std::map<std::string, std::string> settings;
    std::optional<std::string> providerFile;  // "~/.zorvella/tts_provider"
    std::optional<std::string> meta;          // readFxMeta
    bool current;                             // hasCurrentDub; dubAudioURL picks "_fx"
};

TEST_F(DubChoice, PicksTheFixedVoiceDubOnlyWhileItsDescriptionIsCurrent)
{
    const std::vector<FxCase> cases = {
        {"fish dub, nothing set", R"({"voice":"auto","v":"6","provider":"fish"})", true, {}, {}, "auto", true},
        {"no provider means elevenlabs: stale under the default fish",
         R"({"voice":"auto","v":"6"})", true, {}, {}, std::nullopt, false},
        {"no provider, provider setting elevenlabs", R"({"voice":"auto","v":"6"})", true,
         {{"zorvella.ttsProvider", "elevenlabs"}}, {}, "auto", true},
        {"provider from the key file", R"({"voice":"auto","v":"6","provider":"minimax"})", true, {}, "minimax\n",
         "auto", true},
        {"provider mismatch", R"({"voice":"auto","v":"6","provider":"cartesia"})", true, {}, {}, std::nullopt, false},
        {"v as a number", R"({"voice":"auto","v":6,"provider":"fish"})", true, {}, {}, std::nullopt, false},
        {"other version", R"({"voice":"auto","v":"5","provider":"fish"})", true, {}, {}, std::nullopt, false},
        {"no version", R"({"voice":"auto","provider":"fish"})", true, {}, {}, std::nullopt, false},
        {"not an object", R"(["auto"])", true, {}, {}, std::nullopt, false},
        {"not JSON", "{voice", true, {}, {}, std::nullopt, false},
        {"no voice key", R"({"v":"6","provider":"fish"})", true, {}, {}, std::nullopt, false},
        {"own clone id against auto", R"({"voice":"clone-7","v":"6","provider":"fish"})", true,
         {{"zorvella.myVoiceID", "clone-7"}, {"zorvella.dubVoice", "auto"}}, {}, "clone-7", true},
        {"auto against own clone id", R"({"voice":"auto","v":"6","provider":"fish"})", true,
         {{"zorvella.myVoiceID", "clone-7"}, {"zorvella.dubVoice", "clone-7"}}, {}, "auto", true},
        {"another voice wanted", R"({"voice":"auto","v":"6","provider":"fish"})", true,
         {{"zorvella.dubVoice", "voice-b"}}, {}, "auto", false},
        {"stored empty voice stays empty", R"({"voice":"auto","v":"6","provider":"fish"})", true,
         {{"zorvella.dubVoice", ""}}, {}, "auto", false},
        {"description without its audio", R"({"voice":"auto","v":"6","provider":"fish"})", false, {}, {}, "auto",
         false},
        {"audio without description", std::nullopt, true, {}, {}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir scratch;
        SettingsStore::useSharedFile(scratch / "settings.json");
        overrideHomeFolder(scratch / "home");
        const fs::path project = scratch / "p";
        fs::create_directories(project);
        if (c.fxJson) scratch.write("p/dub_en_fx.json", *c.fxJson);
        if (c.fxAudio) scratch.write("p/dub_en_fx.m4a", "audio");
        for (const auto& [key, value] : c.settings) {
            ASSERT_TRUE(SettingsStore::shared().set(key, value).has_value());
        }
        if (c.providerFile) scratch.write("home/.zorvella/tts_provider", *c.providerFile);

        EXPECT_EQ(readFxMeta(project, "en"), c.meta);
        EXPECT_EQ(hasCurrentDub(project, "en"), c.current);
        // The cloud-dub location is returned whether or not that file exists.
        EXPECT_EQ(dubAudioURL(project, "en"), project / (c.current ? "dub_en_fx.m4a" : "dub_en.m4a"));
    }
}

TEST_F(DubChoice, CloudDubAloneIsPlayedButNotCurrent)
{
    // Nothing dubbed: the microphone plays. The MP3 as downloaded plays until its M4A exists.
    EXPECT_EQ(playedDubAudio(project(), "fr"), std::nullopt);
    dir.write("project/dub_fr.mp3", "downloaded");
    EXPECT_EQ(playedDubAudio(project(), "fr"), project() / "dub_fr.mp3");
    dir.write("project/dub_fr.m4a", "cloud");
    EXPECT_EQ(dubAudioURL(project(), "fr"), project() / "dub_fr.m4a");
    EXPECT_EQ(playedDubAudio(project(), "fr"), project() / "dub_fr.m4a");
    EXPECT_FALSE(hasCurrentDub(project(), "fr"));
}

TEST_F(DubChoice, NarrationUsesItsOwnFile)
{
    EXPECT_EQ(dubAudioURL(project(), "narration"), project() / "dub_narration.m4a");
    EXPECT_FALSE(hasCurrentDub(project(), "narration"));
    dir.write("project/dub_narration.m4a", "n");
    EXPECT_TRUE(hasCurrentDub(project(), "narration"));
}

TEST_F(DubChoice, CodesThatWouldChangeAFileNameNameNoFile)
{
    dir.write("x_fx.json", R"({"voice":"auto","v":"6","provider":"fish"})");
    dir.write("x_fx.m4a", "audio");
    dir.write("x.srt", "00:00:01,000 --> 00:00:02,000\nHi\n");
    for (const std::string code : {"../x", "en/../../x", ""}) {
        EXPECT_EQ(readFxMeta(project(), code), std::nullopt) << code;
        EXPECT_FALSE(hasCurrentDub(project(), code)) << code;
        EXPECT_TRUE(dubAudioURL(project(), code).empty()) << code;
        EXPECT_EQ(playedDubAudio(project(), code), std::nullopt) << code;
        EXPECT_TRUE(subtitleCues(project(), code).empty()) << code;
    }
}

TEST(NormalizeVoiceID, FoldsBothNamesOfTheUsersOwnVoice)
{
    testing::TempDir scratch;
    struct Case {
        std::optional<std::string> myVoice;
        std::string id;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "auto", "~myvoice"},
        {std::nullopt, "voice-1", "voice-1"},
        {"clone-7", "clone-7", "~myvoice"},
        {"clone-7", "auto", "~myvoice"},
        {"clone-7", "voice-1", "voice-1"},
        {"", "", ""},                      // an empty stored id is no id
        {" clone-7 ", "clone-7", "clone-7"},  // the stored id is compared as stored
    };
    for (const auto& c : cases) {
        SettingsStore::useSharedFile(scratch / (std::to_string(&c - cases.data()) + ".json"));
        if (c.myVoice) {
            ASSERT_TRUE(SettingsStore::shared().set("zorvella.myVoiceID", *c.myVoice).has_value());
        }
        EXPECT_EQ(normalizeVoiceID(c.id), c.expected) << c.id << " / " << c.myVoice.value_or("(none)");
    }
}

TEST_F(DubChoice, SubtitleCuesComeFromTheLanguagesFile)
{
    dir.write("project/transcript.srt", "1\n00:00:00,500 --> 00:00:01,250\nHello\n");
    dir.write("project/dub_ja.srt", "1\r\n00:00:02,000 --> 00:00:03,000\r\nこんにちは\r\n");
    dir.write("project/dub_narration.srt", "1\n00:00:00,000 --> 00:00:01,000\nignored\n");
    dir.write("project/dub_xx.srt", "1\n00:00:00,000 --> 00:00:01,000\nbad \xff byte\n");

    EXPECT_EQ(subtitleCues(project(), "original"), (std::vector<SubCue>{{0.5, 1.25, "Hello"}}));
    EXPECT_EQ(subtitleCues(project(), "ja"), (std::vector<SubCue>{{2.0, 3.0, "こんにちは"}}));
    EXPECT_TRUE(subtitleCues(project(), "narration").empty());
    EXPECT_TRUE(subtitleCues(project(), "de").empty());  // no file
    EXPECT_TRUE(subtitleCues(project(), "xx").empty());  // not UTF-8

    // On the screen's clock: moved by the offset like the voice, the files left as written.
    EXPECT_EQ(screenSubtitleCues(project(), "original", -1.0), (std::vector<SubCue>{{-0.5, 0.25, "Hello"}}));
    EXPECT_EQ(screenSubtitleCues(project(), "ja", 0.5), (std::vector<SubCue>{{2.5, 3.5, "こんにちは"}}));
    EXPECT_TRUE(screenSubtitleCues(project(), "narration", 0.5).empty());
    EXPECT_EQ(readFileBytes(project() / "transcript.srt"), "1\n00:00:00,500 --> 00:00:01,250\nHello\n");
}

// The silent cues a fixed-voice description records are read back only as written: anything
// else, or a record made for another number of cues, hides no subtitle.
TEST_F(DubChoice, SilentCuesAreReadOnlyFromACurrentWellFormedRecord)
{
    setSetting("zorvella.ttsProvider", std::string("elevenlabs"));
    dir.write("project/dub_en_fx.m4a", "audio");
    auto written = fixedVoiceDescription("auto", {0, 3}, 4);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, R"({"voice":"auto","v":"6","silent":"0,3","cues":"4"})");
    struct Case {
        const char* name;
        std::string description;
        std::set<std::size_t> silent;
    };
    const Case cases[] = {
        {"as written", *written, {0, 3}},
        {"made for other subtitles", R"({"voice":"auto","v":"6","silent":"0,3","cues":"5"})", {}},
        {"a position past the cues", R"({"voice":"auto","v":"6","silent":"0,4","cues":"4"})", {}},
        {"an empty position", R"({"voice":"auto","v":"6","silent":"0,,3","cues":"4"})", {}},
        {"not a number", R"({"voice":"auto","v":"6","silent":"one","cues":"4"})", {}},
        {"a sign", R"({"voice":"auto","v":"6","silent":"-1","cues":"4"})", {}},
        {"no count", R"({"voice":"auto","v":"6","silent":"1"})", {}},
        {"a number, not a text", R"({"voice":"auto","v":"6","silent":"1","cues":4})", {}},
        {"a dub of the current pipeline", R"({"voice":"auto","v":"6","provider":"elevenlabs"})", {}},
        {"another voice's dub", R"({"voice":"other","v":"6","silent":"1","cues":"4"})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("project/dub_en_fx.json", c.description);
        EXPECT_EQ(silentCuePositions(project(), "en", 4), c.silent);
    }
    EXPECT_TRUE(silentCuePositions(project(), "original", 4).empty());
}

}  // namespace
}  // namespace zv
