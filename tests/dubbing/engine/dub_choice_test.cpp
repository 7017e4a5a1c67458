/*
 * Checks which dub audio a project plays for a language code. A fixed-voice dub is
 * dub_<code>_fx.m4a with a JSON description beside it. That dub counts as current when the
 * description is an object with a voice and "v" given as the string "6", its provider matches the
 * one in effect, its voice fits the wanted voice setting, and any trackSha256 it names is the
 * digest of the audio's bytes. Otherwise dubAudioURL gives dub_<code>.m4a, and playedDubAudio
 * falls back to that file or its MP3. The tests also cover codes that would leave the folder, SRT
 * cues and their shifting, and the silent-cue records that hide subtitles.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/file_io.h"
#include "base/sha256.h"
#include "dubbing/engine/dub_choice.h"
#include "engine_fixture.h"

namespace zv {
namespace {
using namespace DubbingEngine;
namespace fs = std::filesystem;

class DubChoice : public testing::EngineTest {};

// One row: the files, settings and home provider file to lay out, then the expected readFxMeta
// result (the described voice, or nullopt when the description is rejected) and the expected
// hasCurrentDub result.
struct FxCase {
    const char* name;
    std::optional<std::string> fxJson;  // "dub_en_fx.json"
    bool fxAudio;                       // "dub_en_fx.m4a" exists
    std::map<std::string, std::string> settings;
    std::optional<std::string> providerFile;  // "~/.zorvella/tts_provider"
    std::optional<std::string> meta;          // readFxMeta
    bool current;                             // hasCurrentDub; dubAudioURL picks "_fx"
};

// A fish dub's description naming its track by `digest`.
std::string tied(const std::string& digest)
{
    // The provider written is the one in effect when nothing is set, so only the digest decides
    // the rows that use this.
    return R"({"voice":"auto","v":"6","provider":"fish","trackSha256":")" + digest + R"("})";
}

TEST_F(DubChoice, PicksTheFixedVoiceDubOnlyWhileItsDescriptionIsCurrent)
{
    // readFxMeta rejects a description for its format, for a provider mismatch, or for a named
    // track that does not match the audio beside it. hasCurrentDub also needs the audio to exist
    // and the voice to fit the wanted one, so "another voice wanted" reads "auto" yet is not
    // current. With myVoiceID clone-7, "auto" and "clone-7" serve each other, while a stored empty
    // dubVoice is not read as "auto".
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
        // A description names the track it was written with; one that names none was written
        // before descriptions did and is read as it always was (the rows above).
        {"names the track beside it", tied(sha256Hex("audio")), true, {}, {}, "auto", true},
        {"names another track", tied(sha256Hex("other audio")), true, {}, {}, std::nullopt, false},
        {"names a track that is not there", tied(sha256Hex("audio")), false, {}, {}, std::nullopt, false},
        {"names no digest", tied("audio"), true, {}, {}, std::nullopt, false},
    };
    // Each row gets its own temporary folder, settings file and home folder, so no row's settings
    // or files reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir scratch;
        SettingsStore::useSharedFile(scratch / "settings.json");
        overrideHomeFolder(scratch / "home");
        const fs::path project = scratch / "p";
        fs::create_directories(project);
        if (c.fxJson) scratch.write("p/dub_en_fx.json", *c.fxJson);
        // The bytes are "audio", which the digest rows hash to match this track.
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

// The tie is the track's bytes: a project copied elsewhere keeps its dub, and a track put in
// place over the described one (by rename, as every writer does) is no longer it.
TEST_F(DubChoice, ADescriptionDescribesTheTrackItNamesWhereverItIsCopied)
{
    dir.write("project/dub_en_fx.m4a", "track one");
    dir.write("project/dub_en_fx.json", tied(sha256Hex("track one")));
    ASSERT_TRUE(hasCurrentDub(project(), "en"));

    // A recursive copy keeps the bytes, so the digest still matches in the new folder.
    const fs::path copy = dir / "copied";
    fs::copy(project(), copy, fs::copy_options::recursive);
    EXPECT_TRUE(hasCurrentDub(copy, "en"));
    EXPECT_EQ(playedDubAudio(copy, "en"), copy / "dub_en_fx.m4a");

    // New bytes under the same name break the tie: the URL falls back to dub_en.m4a, and nothing
    // plays because neither that file nor its MP3 exists.
    ASSERT_TRUE(writeFileAtomically(project() / "dub_en_fx.m4a", "track two"));
    EXPECT_FALSE(hasCurrentDub(project(), "en"));
    EXPECT_EQ(dubAudioURL(project(), "en"), project() / "dub_en.m4a");
    EXPECT_EQ(playedDubAudio(project(), "en"), std::nullopt);
    // Restoring the first bytes makes the description current again, because the tie is the
    // content, not the file.
    ASSERT_TRUE(writeFileAtomically(project() / "dub_en_fx.m4a", "track one"));
    EXPECT_TRUE(hasCurrentDub(project(), "en"));
}

TEST_F(DubChoice, CloudDubAloneIsPlayedButNotCurrent)
{
    // Nothing dubbed: the microphone plays. The MP3 as downloaded plays until its M4A exists.
    EXPECT_EQ(playedDubAudio(project(), "fr"), std::nullopt);
    dir.write("project/dub_fr.mp3", "downloaded");
    EXPECT_EQ(playedDubAudio(project(), "fr"), project() / "dub_fr.mp3");
    // Once the M4A exists it is chosen over the MP3.
    dir.write("project/dub_fr.m4a", "cloud");
    EXPECT_EQ(dubAudioURL(project(), "fr"), project() / "dub_fr.m4a");
    EXPECT_EQ(playedDubAudio(project(), "fr"), project() / "dub_fr.m4a");
    // A cloud dub without a fixed-voice description is played but is not current.
    EXPECT_FALSE(hasCurrentDub(project(), "fr"));
}

TEST_F(DubChoice, NarrationUsesItsOwnFile)
{
    // Narration needs no description: its M4A existing is enough for hasCurrentDub.
    EXPECT_EQ(dubAudioURL(project(), "narration"), project() / "dub_narration.m4a");
    EXPECT_FALSE(hasCurrentDub(project(), "narration"));
    dir.write("project/dub_narration.m4a", "n");
    EXPECT_TRUE(hasCurrentDub(project(), "narration"));
}

TEST_F(DubChoice, CodesThatWouldChangeAFileNameNameNoFile)
{
    // The decoy files sit one level above the project, where "../x" would land if a code were
    // joined unchecked. Every function must give nothing for such codes and for the empty code.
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
    // "auto" folds to "~myvoice" even with no stored id. A stored id folds only on an exact match,
    // and an empty id stays empty.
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
        // A new settings file for each row, named by the row's index, so a stored id does not
        // carry into later rows.
        SettingsStore::useSharedFile(scratch / (std::to_string(&c - cases.data()) + ".json"));
        if (c.myVoice) {
            ASSERT_TRUE(SettingsStore::shared().set("zorvella.myVoiceID", *c.myVoice).has_value());
        }
        EXPECT_EQ(normalizeVoiceID(c.id), c.expected) << c.id << " / " << c.myVoice.value_or("(none)");
    }
}

TEST_F(DubChoice, SubtitleCuesComeFromTheLanguagesFile)
{
    // "original" reads transcript.srt and other codes read dub_<code>.srt. The narration file is
    // ignored, CRLF endings are accepted, and a file that is not UTF-8 gives no cues. A time of
    // 00:00:00,500 becomes 0.5 s.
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
    // Each time gains the offset: 2.0 + 0.5 = 2.5. With −1.0 the original cue moves to −0.5 and is
    // kept even though it is negative.
    EXPECT_EQ(screenSubtitleCues(project(), "ja", 0.5), (std::vector<SubCue>{{2.5, 3.5, "こんにちは"}}));
    EXPECT_TRUE(screenSubtitleCues(project(), "narration", 0.5).empty());
    EXPECT_EQ(readFileBytes(project() / "transcript.srt"), "1\n00:00:00,500 --> 00:00:01,250\nHello\n");
}

// The silent cues a fixed-voice description records are known by their times and texts: the
// subtitles may be rewritten after the dub (a line deleted, one added, the same number of cues),
// and only the cue the dub has no sound for loses its subtitle.
TEST_F(DubChoice, SilentCuesAreKnownByTheirTimesAndTexts)
{
    dir.write("project/dub_en_fx.m4a", "audio");
    const std::vector<SubCue> made = {{0, 1, "Uno."}, {1, 2, "Dos."}, {2, 3, "Tres."}, {3, 4, "Cuatro."}};
    // Positions 1 and 3 are silent. The description records those positions, the cue count 4, and
    // each silent cue's identity, separated by commas.
    auto written = dubDescriptionText("auto", currentSpeechProvider(), made, {1, 3}, "");
    ASSERT_TRUE(written);
    const std::string dos = cueIdentity(made[1]);
    const std::string cuatro = cueIdentity(made[3]);
    EXPECT_EQ(*written, R"({"voice":"auto","v":"6","provider":"fish","silent":"1,3","cues":"4","silentCues":")" + dos +
                            "," + cuatro + R"("})");
    dir.write("project/dub_en_fx.json", *written);
    ASSERT_EQ(readFxMeta(project(), "en"), "auto") << "made under the provider in effect: current";

    struct Case {
        const char* name;
        std::vector<SubCue> now;  // the subtitles as they are now
        std::set<std::size_t> silent;
    };
    // In "one line deleted, one added", the identity of "Dos." matches nothing and "Cuatro." now
    // sits at 2. A cue moved by 0.0002 s still matches, but one moved by 0.5 s or with edited text
    // does not.
    const Case cases[] = {
        {"as made", made, {1, 3}},
        // "Dos." deleted, "Cinco." added: still four cues, and "Tres." (spoken) now where "Dos." stood.
        {"one line deleted, one added", {{0, 1, "Uno."}, {2, 3, "Tres."}, {3, 4, "Cuatro."}, {4, 5, "Cinco."}}, {2}},
        {"a line added before them", {{-1, 0, "Cero."}, {0, 1, "Uno."}, {1, 2, "Dos."}, {2, 3, "Tres."}, {3, 4, "Cuatro."}},
         {2, 4}},
        {"times rewritten within a millisecond", {{0, 1, "Uno."}, {1.0002, 1.9998, "Dos."}}, {1}},
        {"a silent cue retimed", {{0, 1, "Uno."}, {1.5, 2.5, "Dos."}}, {}},
        {"a silent cue's text edited", {{0, 1, "Uno."}, {1, 2, "Dos!"}}, {}},
        {"no subtitles", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(silentCuePositions(project(), "en", c.now), c.silent);
    }
    // The original language hides no subtitle.
    EXPECT_TRUE(silentCuePositions(project(), "original", made).empty());
}

// Anything but a record of identities, or a record of an earlier version (positions, read only
// while the subtitles hold as many cues as the dub was made from), hides no subtitle.
TEST_F(DubChoice, SilentCueRecordsAreReadOnlyFromACurrentWellFormedDescription)
{
    // With this provider setting, a description that has no provider key is read as current.
    setSetting("zorvella.ttsProvider", std::string("elevenlabs"));
    dir.write("project/dub_en_fx.m4a", "audio");
    const std::vector<SubCue> four = {{0, 1, "a"}, {1, 2, "b"}, {2, 3, "c"}, {3, 4, "d"}};
    const std::string c3 = cueIdentity(four[3]);
    struct Case {
        const char* name;
        std::string description;
        std::set<std::size_t> silent;
    };
    // A position record counts only when "cues" is a string equal to the current cue count and
    // every entry is a plain number inside the cues; any bad entry drops the whole record.
    // Identities take precedence over positions, and one bad identity drops them all. A different
    // voice or provider drops everything.
    const Case cases[] = {
        {"an earlier version's positions", R"({"voice":"auto","v":"6","silent":"0,3","cues":"4"})", {0, 3}},
        {"made for other subtitles", R"({"voice":"auto","v":"6","silent":"0,3","cues":"5"})", {}},
        {"a position past the cues", R"({"voice":"auto","v":"6","silent":"0,4","cues":"4"})", {}},
        {"an empty position", R"({"voice":"auto","v":"6","silent":"0,,3","cues":"4"})", {}},
        {"not a number", R"({"voice":"auto","v":"6","silent":"one","cues":"4"})", {}},
        {"a sign", R"({"voice":"auto","v":"6","silent":"-1","cues":"4"})", {}},
        {"no count", R"({"voice":"auto","v":"6","silent":"1"})", {}},
        {"a number, not a text", R"({"voice":"auto","v":"6","silent":"1","cues":4})", {}},
        {"identities win over positions", R"({"voice":"auto","v":"6","silent":"0","cues":"4","silentCues":")" + c3 + R"("})",
         {3}},
        {"an identity that is not one", R"({"voice":"auto","v":"6","silentCues":")" + c3 + R"(,xyz"})", {}},
        {"an empty identity", R"({"voice":"auto","v":"6","silentCues":")" + c3 + R"(,"})", {}},
        {"a dub of the current pipeline", R"({"voice":"auto","v":"6","provider":"elevenlabs"})", {}},
        {"another voice's dub", R"({"voice":"other","v":"6","silentCues":")" + c3 + R"("})", {}},
        {"another provider's", R"({"voice":"auto","v":"6","provider":"fish","silentCues":")" + c3 + R"("})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the description is rewritten for each row; the audio stays in place.
        dir.write("project/dub_en_fx.json", c.description);
        EXPECT_EQ(silentCuePositions(project(), "en", four), c.silent);
    }
}

}  // namespace
}  // namespace zv
