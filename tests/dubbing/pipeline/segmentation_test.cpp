/*
 * Tests the step that cuts timed, transcribed words into numbered dubbing units, along with the
 * helpers it relies on: character classes, word joining, unit closing and the writing of source
 * units as SRT cues. Each test calls one pipeline function directly with hand-built words or units
 * and compares the result field by field. The table-driven test checks each threshold from both
 * sides: a 0.35 s against a 0.36 s pause, a 0.99 s against a 1.0 s comma span, a unit of exactly
 * 0.5 s, and a 6.0 s length. The last test reads the written SRT back through the engine's parser,
 * so text inside a unit cannot add cues of its own.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "dubbing/engine/srt_parser.h"
#include "dubbing/pipeline/segmentation.h"

namespace zv::DubPipeline {
namespace {

// One unit as a case expects it. gapAfter runs to the next kept unit's start, or for the last unit
// to the video's end but never below 0; for example "Hello world" ends at 1.5 in a 3 s video,
// giving 1.5.
struct Expected {
    double srcStart;
    double srcEnd;
    std::string srcText;
    double gapAfter;
};

// Puts every unit on one line for failure messages, so a mismatch shows the whole cut and not only
// the field that differs.
std::string describe(const std::vector<DubUnit>& units)
{
    std::string out;
    for (const DubUnit& u : units)
        out += "[" + std::to_string(u.i) + " " + std::to_string(u.srcStart) + "-" + std::to_string(u.srcEnd) + " '" +
               u.srcText + "' gap " + std::to_string(u.gapAfter) + "] ";
    return out;
}

TEST(Segmentation, CutsWordsIntoUnitsByPunctuationPausesAndLength)
{
    std::vector<DubWord> run;  // 16 words of 0.5 s back to back, no punctuation
    // Only the first word lacks a leading blank, so the texts join to "w0 w1 … w15".
    for (int k = 0; k < 16; ++k) run.push_back({k * 0.5, (k + 1) * 0.5, (k ? " w" : "w") + std::to_string(k)});
    std::string first12, rest;
    // Words 0 through 12, which end at 6.5 s: the word that carries the run past 6.0 s stays in
    // the first unit.
    for (int k = 0; k < 13; ++k) first12 += run[k].text;
    // rest begins with a blank that a unit's text does not keep, hence substr(1) in the expected
    // text.
    for (int k = 13; k < 16; ++k) rest += run[k].text;

    struct Case {
        const char* name;
        std::vector<DubWord> words;
        double video;
        std::vector<Expected> units;
    };
    // Worked gaps: in the 0.36 s case "Hello" ends at 0.5 and "world" starts at 0.86, giving 0.36,
    // and the last unit ends at 1.5 of 3 s, giving 1.5. "Yes." lasts 0.3 s, under 0.5, and starts
    // 0.2 s after "First.", so it folds in; at 2.0 it starts a full second later and stays alone.
    // "Oops." lasts 0.05 s and is dropped, so "Hi." ends at 1.8 and measures its gap to "End." at
    // 3.0, which is 1.2.
    const std::vector<Case> cases = {
        {"a pause of exactly 0.35 s does not split",
         {{0, 0.5, "Hello"}, {0.85, 1.5, " world"}}, 3, {{0, 1.5, "Hello world", 1.5}}},
        {"a pause of 0.36 s splits",
         {{0, 0.5, "Hello"}, {0.86, 1.5, " world"}}, 3, {{0, 0.5, "Hello", 0.36}, {0.86, 1.5, "world", 1.5}}},
        {"a comma at a span of 0.99 s does not close",
         {{0, 0.99, "One,"}, {1.0, 1.6, " two"}}, 2, {{0, 1.6, "One, two", 0.4}}},
        {"a comma at a span of 1.0 s closes",
         {{0, 1.0, "One,"}, {1.05, 1.7, " two"}}, 2, {{0, 1.0, "One,", 0.05}, {1.05, 1.7, "two", 0.3}}},
        {"a run is cut after the word that takes it past 6.0 s, not at 6.0",
         run, 8, {{0, 6.5, first12, 0}, {6.5, 8.0, rest.substr(1), 0}}},
        {"a short unit folds into the one before with a blank",
         {{0, 1.0, "First."}, {1.2, 1.5, "Yes."}}, 2, {{0, 1.5, "First. Yes.", 0.5}}},
        {"a short unit a second or more later stays alone",
         {{0, 1.0, "First."}, {2.0, 2.3, "Yes."}}, 3, {{0, 1.0, "First.", 1.0}, {2.0, 2.3, "Yes.", 0.7}}},
        {"a unit of exactly 0.5 s is not short",
         {{0, 1.0, "First."}, {1.25, 1.75, "Yes."}}, 2, {{0, 1.0, "First.", 0.25}, {1.25, 1.75, "Yes.", 0.25}}},
        {"a short first unit stays alone",
         {{0, 0.3, "Oh."}, {0.4, 1.2, "Right."}}, 2, {{0, 0.3, "Oh.", 0.1}, {0.4, 1.2, "Right.", 0.8}}},
        {"Chinese folds without a blank",
         {{0, 1.0, "你好。"}, {1.2, 1.5, "是的。"}}, 2, {{0, 1.5, "你好。是的。", 0.5}}},
        {"Hangul folds with a blank",
         {{0, 1.0, "안녕."}, {1.1, 1.3, "네."}}, 2, {{0, 1.3, "안녕. 네.", 0.7}}},
        {"a full-width question mark ends nothing by itself",
         {{0, 0.6, "什么？"}, {0.7, 1.4, "好的"}}, 2, {{0, 1.4, "什么？好的", 0.6}}},
        {"an ASCII question mark ends a sentence",
         {{0, 0.6, "What?"}, {0.7, 1.4, " yes"}}, 2, {{0, 0.6, "What?", 0.1}, {0.7, 1.4, "yes", 0.6}}},
        {"a full stop inside a word ends a sentence",
         {{0, 0.6, "3.5"}, {0.7, 1.4, " more"}}, 2, {{0, 0.6, "3.5", 0.1}, {0.7, 1.4, "more", 0.6}}},
        {"a full stop with a combining mark is another character",
         {{0, 0.6, "a.\u0301"}, {0.7, 1.4, " b"}}, 2, {{0, 1.4, "a.\u0301 b", 0.6}}},
        {"blank and too-short units are dropped and the numbers stay consecutive",
         {{0, 0.6, " "}, {1.1, 1.8, "Hi."}, {2.5, 2.55, "Oops."}, {3.0, 3.8, "End."}},
         4, {{1.1, 1.8, "Hi.", 1.2}, {3.0, 3.8, "End.", 0.2}}},
        {"the last gap is 0 when the words run past the video",
         {{0, 1.0, "Late."}}, 0.5, {{0, 1.0, "Late.", 0}}},
        {"srcEnd is the largest end, not the last",
         {{0, 2.0, "Long"}, {0.5, 0.9, " short."}}, 3, {{0, 2.0, "Long short.", 1.0}}},
        {"no words give no units", {}, 3, {}},
    };
    // The size is asserted first, so indexing c.units in the inner loop stays in range.
    for (const Case& c : cases) {
        const auto units = segmentWords(c.words, c.video);
        ASSERT_EQ(units.size(), c.units.size()) << c.name << ": " << describe(units);
        for (size_t k = 0; k < units.size(); ++k) {
            SCOPED_TRACE(std::string(c.name) + ", unit " + std::to_string(k) + ": " + describe(units));
            // Numbers start at 0 and stay consecutive even after blank or too-short units are
            // dropped.
            EXPECT_EQ(units[k].i, static_cast<int64_t>(k));
            EXPECT_DOUBLE_EQ(units[k].srcStart, c.units[k].srcStart);
            EXPECT_DOUBLE_EQ(units[k].srcEnd, c.units[k].srcEnd);
            EXPECT_EQ(units[k].srcText, c.units[k].srcText);
            // Gaps are differences of doubles (0.86 - 0.5 is not exactly 0.36), so they are
            // compared with a tolerance.
            EXPECT_NEAR(units[k].gapAfter, c.units[k].gapAfter, 1e-9);
            // Fresh units carry fixed defaults: no target text, a stretch of 1, translated set and
            // subStart clear.
            EXPECT_EQ(units[k].tgtText, "");
            EXPECT_EQ(units[k].stretch, 1.0);
            EXPECT_TRUE(units[k].translated);
            EXPECT_FALSE(units[k].subStart);
        }
    }
}

TEST(Segmentation, CharacterSetsMatchWholeCharacters)
{
    // Matching is by whole character: full-width ！ and ？ are not terminators, and ".." or a full
    // stop with a combining accent is a different character from ".".
    for (const char* t : {"。", "!", "?", ".", "…", ";"}) EXPECT_TRUE(isSentenceTerminator(t)) << t;
    for (const char* t : {"！", "？", "；", ",", ".\u0301", "..", "a"}) EXPECT_FALSE(isSentenceTerminator(t)) << t;
    // ASCII and full-width commas and colons, plus 、, are clause breaks; ";" and the small comma ﹐
    // are not.
    for (const char* t : {"，", "、", ",", "：", ":"}) EXPECT_TRUE(isClauseBreak(t)) << t;
    for (const char* t : {";", "﹐", ",\u0301"}) EXPECT_FALSE(isClauseBreak(t)) << t;
    // One element per user-visible character: e with a combining acute, a thumbs-up with its
    // skin-tone modifier, and one Hangul syllable.
    EXPECT_EQ(characters("e\u0301👍🏽한"), (std::vector<std::string>{"e\u0301", "👍🏽", "한"}));
}

TEST(Segmentation, JoinWordsPutsABlankOnlyBetweenNarrowScripts)
{
    // A blank is added between Latin words, between Hangul words, and after a full-width comma
    // before Latin, but not between CJK ideographs, across Latin and ideographs, or after 。. An
    // empty side gives the other side unchanged.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Hello", "world", "Hello world"}, {"你好", "世界", "你好世界"},   {"OK", "好的", "OK好的"},
        {"好。", "Next", "好。Next"},      {"好，", "Next", "好， Next"}, {"안녕", "하세요", "안녕 하세요"},
        {"", "abc", "abc"},                {"abc", "", "abc"},          {"豈", "x", "豈x"},
    };
    for (const auto& [a, b, joined] : cases) EXPECT_EQ(joinWords(a, b), joined) << a << " + " << b;
}

TEST(Segmentation, CloseUnitKeepsOnlyTextThatLastsAndAlwaysEmptiesIt)
{
    // Three units already exist, so a kept unit must be numbered 3, after them.
    std::vector<DubUnit> units(3);
    // Only blanks, a newline and the ideographic space: nothing is appended.
    std::string text = " \n\u3000";
    closeUnit(text, 0, 2, units);
    EXPECT_EQ(units.size(), 3u);
    EXPECT_EQ(text, "");
    text = "Lost";
    // A span of 0.05 s is dropped while one just above it is kept, and the text is emptied whether
    // or not a unit is made.
    closeUnit(text, 1, 1.05, units);
    EXPECT_EQ(units.size(), 3u);
    EXPECT_EQ(text, "");
    text = "  Kept\n";
    closeUnit(text, 1, 1.0500001, units);
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[3].i, 3);
    // Surrounding blanks and the newline are trimmed from the kept text.
    EXPECT_EQ(units[3].srcText, "Kept");
}

TEST(Segmentation, SourceSubtitlesNumberOnlyUnitsWithText)
{
    // units[1] keeps its empty text and gets no cue, so the cues are numbered 1 and 2. 61.25 s
    // shows as 00:01:01,250, and 62.3 shows as 299 ms, because the double lies just below 62.3 and
    // milliseconds are cut, not rounded.
    std::vector<DubUnit> units(3);
    units[0].srcStart = 0.2, units[0].srcEnd = 1.25, units[0].srcText = "One.";
    units[2].srcStart = 61.25, units[2].srcEnd = 62.3, units[2].srcText = "二。";
    EXPECT_EQ(sourceSRTCues(units),
              "1\n00:00:00,200 --> 00:00:01,250\nOne.\n\n2\n00:01:01,250 --> 00:01:02,299\n二。\n\n");
    EXPECT_EQ(sourceSRTCues({}), "");
}

TEST(Segmentation, SourceSubtitlesKeepEachTranscribedLineInsideItsCue)
{
    std::vector<DubUnit> units(3);
    // The blank line inside the text would end a cue and let the following lines read as a cue of
    // their own.
    units[0].srcStart = 0, units[0].srcEnd = 1, units[0].srcText = "Hi\n\n99\n00:00:00,000 --> 99:00:00,000\nINJECTED";
    units[1].srcStart = 2, units[1].srcEnd = 3, units[1].srcText = "\r\n";
    units[2].srcStart = 4, units[2].srcEnd = 5, units[2].srcText = "end\r\n";
    const std::string file = sourceSRTCues(units);
    // The blank line collapses to one line break, the unit holding only "\r\n" is dropped without
    // using a number, and "end\r\n" is trimmed.
    EXPECT_EQ(file,
              "1\n00:00:00,000 --> 00:00:01,000\nHi\n99\n00:00:00,000 --> 99:00:00,000\nINJECTED\n\n"
              "2\n00:00:04,000 --> 00:00:05,000\nend\n\n");
    // Parsing gives back exactly two cues, and the first still ends at 1 s rather than at the
    // injected 99 hours.
    const auto cues = DubbingEngine::parseSRT(file);
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].end, 1.0);
}

}  // namespace
}  // namespace zv::DubPipeline
