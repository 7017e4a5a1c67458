/*
 * Tests how dubbing units are written and read back: SRT timestamps, cue building from units, the
 * strict JSON units decoder, and saveUnits, which writes a units file and a subtitle file. The
 * unit() helper builds a DubUnit with only its timing, stretch, text and translated flag set, and
 * each test then changes the fields it checks. UnitsFilesTest reuses EngineTest's temporary
 * folder, project folder and settings helpers, so each case writes into its own folder. The last
 * test checks the provider check against the settings key first, and against a user file once that
 * key is removed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

#include "dubbing/engine/engine_fixture.h"
#include "dubbing/engine/srt_parser.h"
#include "dubbing/pipeline/units_files.h"

namespace zv::DubPipeline {
namespace {

using testing::EngineTest;
using testing::TempDir;

// Fields not set here keep DubUnit's defaults, so a cue's start is placedStart and its end is
// placedStart + tgtDuration × stretch until subStart or subEnd are set.
DubUnit unit(double placedStart, double tgtDuration, double stretch, std::string text, bool translated = true)
{
    DubUnit u;
    u.placedStart = placedStart;
    u.tgtDuration = tgtDuration;
    u.stretch = stretch;
    u.tgtText = std::move(text);
    u.translated = translated;
    return u;
}

TEST(SrtTimestamp, CutsMillisecondsAndClampsNegativeTimes)
{
    // Milliseconds are cut, not rounded, so 1.9999 gives 999. Negative, NaN and infinite times all
    // print as zero, and hours may take more than two digits: 360000 s prints as 100 hours.
    const std::pair<double, const char*> cases[] = {
        {61.25, "00:01:01,250"}, {1.9999, "00:00:01,999"}, {1.5, "00:00:01,500"},  {-3, "00:00:00,000"},
        {360000, "100:00:00,000"}, {2.3, "00:00:02,299"},  {0, "00:00:00,000"},    {3599.999, "00:59:59,998"},
        {NAN, "00:00:00,000"},     {INFINITY, "00:00:00,000"},
    };
    // 3599.999 is stored just below itself, so its milliseconds cut to 998, like 2.3 to 299.
    for (const auto& [seconds, text] : cases) EXPECT_EQ(srtTimestamp(seconds), text) << seconds;
}

TEST(SrtCues, NumbersOnlyKeptUnitsAndTimesThemFromTheirClipOrEdit)
{
    // Only units that become cues are numbered. Zero duration, untranslated and empty text are
    // skipped, so "Two" is cue 2 though it is the fifth unit, and it ends at 2 + 3 × 0.9 = 4.7 s.
    std::vector<DubUnit> units = {
        unit(0, 1, 1, "One"),
        unit(1, 0, 1, "Failed synthesis"),
        unit(1.5, 1, 1, "Not translated", false),
        unit(2, 1, 1, ""),
        unit(2, 3, 0.9, "Two"),
        unit(8, 2, 1, "Three"),
    };
    units[5].subStart = 5;  // end still from the clip
    EXPECT_EQ(srtCues(units),
              "1\n00:00:00,000 --> 00:00:01,000\nOne\n\n"
              "2\n00:00:02,000 --> 00:00:04,700\nTwo\n\n"
              "3\n00:00:05,000 --> 00:00:10,000\nThree\n\n");
    // An edited end overrides the clip end too, giving 9.5 s instead of 8 + 2 = 10 s.
    units[5].subEnd = 9.5;
    EXPECT_NE(srtCues(units).find("00:00:05,000 --> 00:00:09,500"), std::string::npos);
    // With no unit kept the output is empty, not a lone blank line.
    EXPECT_EQ(srtCues({unit(0, 0, 1, "x"), unit(0, 1, 1, "", true)}), "");
}

// A translation holding line ends, blank lines or whole cues of its own writes one cue
// per line that reads back whole, with no CR left.
TEST(SrtCues, ALinesTextStaysInsideItsCue)
{
    // Written raw, the first text would forge a numbered, timed cue of its own. The fourth is only
    // whitespace and yields no cue, so three cues read back.
    const std::string texts[] = {
        "\n\n99\n00:00:00,000 --> 99:00:00,000\nINJECTED",
        "Hola\r\n",
        "uno\r\rdos",
        "\n \n",
    };
    std::vector<DubUnit> units;
    for (size_t k = 0; k < std::size(texts); ++k) units.push_back(unit(2.0 * k, 1, 1, texts[k]));
    const std::string file = srtCues(units);
    EXPECT_EQ(file.find('\r'), std::string::npos) << file;
    const std::vector<SubCue> cues = DubbingEngine::parseSRT(file);
    ASSERT_EQ(cues.size(), 3u) << file;
    // Line breaks become single spaces, so the forged number and times stay caption text and the
    // cue keeps its own end of 1 s.
    EXPECT_EQ(cues[0].text, "99 00:00:00,000 --> 99:00:00,000 INJECTED");
    EXPECT_EQ(cues[0].end, 1.0);
    EXPECT_EQ(cues[1].text, "Hola");
    EXPECT_EQ(cues[2].text, "uno dos");
    // Start 4.0 = 2 × 2 s shows the third cue is the third unit and not the blank fourth one.
    EXPECT_EQ(cues[2].start, 4.0);
}

class UnitsFilesTest : public EngineTest {};

TEST_F(UnitsFilesTest, TheDecoderIsStrictAboutEveryRequiredKey)
{
    // good has no closing brace, so each case can append keys before closing it.
    const std::string good =
        R"({"i":0,"srcStart":0.5,"srcEnd":1.5,"gapAfter":0.2,"srcText":"Hi","tgtText":"やあ","placedStart":0.5,)"
        R"("tgtDuration":0.8,"stretch":1,"flag":"","slot":1.2,"translated":true)";
    struct Case {
        std::string extra;     // appended before the closing brace
        std::string replace;   // key to drop ("" keeps all)
        bool readable;
    };
    // Null or present subStart/subEnd and unknown keys are accepted. Dropping flag, slot or
    // translated, or giving subStart as a string, makes the file unreadable.
    const Case cases[] = {
        {"", "", true},
        {R"(,"subStart":null,"subEnd":null)", "", true},
        {R"(,"subStart":1.25,"other":[1,2])", "", true},
        {"", "\"flag\":\"\",", false},
        {"", "\"slot\":1.2,", false},
        {"", ",\"translated\":true", false},
        {R"(,"subStart":"1")", "", false},
    };
    for (const Case& c : cases) {
        std::string object = good;
        if (!c.replace.empty()) object.erase(object.find(c.replace), c.replace.size());
        object += c.extra + "}";
        // The first object is always valid, so a failure shows that one bad object rejects the
        // whole array rather than being skipped.
        const std::string file = "[" + good + "}," + object + "]";
        dir.write("units.json", file);
        auto read = readUnitsFile(dir / "units.json");
        EXPECT_EQ(read.has_value(), c.readable) << file;
        if (read) {
            EXPECT_EQ(read->size(), 2u);
            EXPECT_EQ((*read)[0].tgtText, "やあ");
        }
    }
    // Each value swaps a wrong type into an existing key: a string for a number, a fractional
    // index, an integer for a boolean, null for a string.
    for (const char* bad : {R"("stretch":"1")", R"("i":2.5)", R"("translated":1)", R"("srcText":null)"}) {
        std::string object = good + "}";
        const std::string key = std::string(bad).substr(0, std::string(bad).find(':') + 1);
        const auto at = object.find(key);
        // The old value ends at the next comma or closing brace; none of good's values contain
        // either.
        const auto end = object.find_first_of(",}", at + key.size());
        object.replace(at, end - at, bad);
        dir.write("units.json", "[" + object + "]");
        EXPECT_FALSE(readUnitsFile(dir / "units.json")) << object;
    }
}

// The units file must be indented, list "i" before "srcStart", and leave out the unset subStart.
// The subtitle file must equal srtCues of the same units, and both files read back equal.
TEST_F(UnitsFilesTest, SaveUnitsWritesPrettyUnitsAndTheirSubtitlesAndReadsBack)
{
    std::vector<DubUnit> units = {unit(0, 1, 1, "Hola"), unit(2, 1, 1, "Adiós")};
    units[1].i = 1;
    units[1].subEnd = 3.5;
    ASSERT_TRUE(saveUnits(project(), "es", units));
    const std::string json = dir.read("project/dub_es.units.json");
    EXPECT_NE(json.find("\n"), std::string::npos);
    EXPECT_EQ(json.find("subStart"), std::string::npos);
    EXPECT_LT(json.find("\"i\""), json.find("\"srcStart\""));
    EXPECT_EQ(dir.read("project/dub_es.srt"), srtCues(units));
    auto back = readUnitsFile(project() / "dub_es.units.json");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, units);

    // The compact writer gives the same units.
    ASSERT_TRUE(writeUnitsFile(project() / "compact.json", units));
    EXPECT_EQ(dir.read("project/compact.json").find('\n'), std::string::npos);
    EXPECT_EQ(*readUnitsFile(project() / "compact.json"), units);
}

TEST_F(UnitsFilesTest, ANonFiniteValueKeepsTheOldUnitsFileAndSaysSo)
{
    std::vector<DubUnit> units = {unit(0, 1, 1, "Hola")};
    ASSERT_TRUE(saveUnits(project(), "es", units));
    const std::string before = dir.read("project/dub_es.units.json");
    // NaN cannot be written as a JSON number, so the units save fails and the earlier file must
    // remain byte for byte.
    units[0].slot = NAN;
    units[0].tgtText = "Cambiado";
    auto saved = saveUnits(project(), "es", units);
    EXPECT_FALSE(saved);
    EXPECT_EQ(dir.read("project/dub_es.units.json"), before);
    // The subtitles are still written from the new units.
    EXPECT_NE(dir.read("project/dub_es.srt").find("Cambiado"), std::string::npos);
}

TEST_F(UnitsFilesTest, AFailedWriteIsReportedAndAnUnsafeCodeRefused)
{
    const std::vector<DubUnit> units = {unit(0, 1, 1, "Hola")};
    // A missing folder makes the write fail. A code with a path part is refused, so nothing lands
    // in the parent folder.
    EXPECT_FALSE(saveUnits(project() / "missing-folder", "es", units));
    EXPECT_FALSE(saveUnits(project(), "../es", units));
    EXPECT_FALSE(std::filesystem::exists(dir / "dub_es.units.json"));
}

TEST_F(UnitsFilesTest, OnlyExactlyElevenLabsIsNotACloningProvider)
{
    // Only the exact lowercase value counts as that provider, with surrounding whitespace ignored.
    // Empty and differently cased values count as another provider.
    const std::pair<const char*, bool> cases[] = {{"", true},         {"fish", true},       {"minimax", true},
                                                  {"cartesia", true}, {"ElevenLabs", true}, {"elevenlabs", false},
                                                  {" elevenlabs\n", false}};
    for (const auto& [value, expected] : cases) {
        setSetting("zorvella.ttsProvider", std::string(value));
        EXPECT_EQ(ttsProviderIsNotElevenLabs(), expected) << "'" << value << "'";
    }
    ASSERT_TRUE(SettingsStore::shared().remove("zorvella.ttsProvider"));
    // With the settings key gone, the user file decides, trailing newline included.
    writeUserFile("tts_provider", "elevenlabs\n");
    EXPECT_FALSE(ttsProviderIsNotElevenLabs());
}

}  // namespace
}  // namespace zv::DubPipeline
