/*
 * Tests parseSRT over a table of inputs and expected cues, and srtCueText, which folds outside
 * text so that, written as one cue, it reads back as that one cue. The table spells out the
 * leniency. Number lines are optional, CR LF works, milliseconds may follow a point or a comma,
 * and a cue's lines join with a space. Out-of-order and reversed times are kept, and a malformed
 * block is dropped while its neighbours still parse.
 */
#include <gtest/gtest.h>

#include "dubbing/engine/srt_parser.h"
#include "engine_fixture.h"

namespace zv {
namespace {
using DubbingEngine::parseSRT;
using Cues = std::vector<SubCue>;

// One parse case: a label shown on failure, the input, and the cues expected as {start, end,
// text}.
struct SrtCase {
    const char* name;
    std::string text;
    Cues expected;
};

TEST(ParseSRT, ReadsCuesLeniently)
{
    const std::string twoCues =
        "1\n00:00:01,000 --> 00:00:02,500\nHello\nworld\n\n2\n00:00:03,000 --> 00:00:04,000\nAgain\n";
    std::string twoCuesCrlf;
    // Builds a CR LF copy by replacing each line feed.
    for (char c : twoCues) twoCuesCrlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The two text lines of the first cue join into "Hello world".
    const Cues two = {{1.0, 2.5, "Hello world"}, {3.0, 4.0, "Again"}};

    // Times need three colon fields, and each field is read as a number with no range check.
    // "00:1.5:60,5" is 1.5·60 + 60.5 = 150.5 s, and "0.5:00:00" is 1800 s. Signs and exponents are
    // taken, but inf, nan, hex, a double sign and an overflowing value reject the block. A lone CR
    // does not split the header lines, yet inside the text it ends a line. Without a blank line, a
    // following block is read as text of the first cue.
    const std::vector<SrtCase> cases = {
        {"two cues, one spanning lines", twoCues, two},
        {"CR LF line ends", twoCuesCrlf, two},
        {"point before milliseconds", "00:00:01.500 --> 00:00:02,000\nHi", {{1.5, 2.0, "Hi"}}},
        {"time without hours", "1\n00:01,000 --> 00:02,000\nHi", {}},
        {"end piece with five fields", "1\n00:00:01,000 --> 00:00:02,000 X1:40 X2:600\nHi", {}},
        {"no number line", "00:00:01,000 --> 00:00:02,000\nHi", {{1.0, 2.0, "Hi"}}},
        {"blank line inside the text ends the cue", "1\n00:00:01,000 --> 00:00:02,000\none\n\ntwo",
         {{1.0, 2.0, "one"}}},
        {"arrow in the text", "1\n00:00:01,000 --> 00:00:02,000\na --> b", {{1.0, 2.0, "a --> b"}}},
        {"second arrow on the time line", "1\n00:00:01,000 --> 00:00:02,000 --> 00:00:03,000\nHi", {}},
        {"no text", "1\n00:00:01,000 --> 00:00:02,000", {}},
        {"text of spaces", "1\n00:00:01,000 --> 00:00:02,000\n   ", {}},
        {"end before start", "1\n00:00:05,000 --> 00:00:04,000\nHi", {{5.0, 4.0, "Hi"}}},
        {"large hours", "1\n100:00:00,000 --> 100:00:01,000\nHi", {{360000.0, 360001.0, "Hi"}}},
        {"lone CR is no line break", "1\r00:00:01,000 --> 00:00:02,000\rHi\r", {}},
        {"a lone CR inside the text ends a line of it", "1\n00:00:01,000 --> 00:00:02,000\nHello\rworld\r\r",
         {{1.0, 2.0, "Hello world"}}},
        {"empty text", "", {}},
        {"missing blank line joins two blocks into one cue",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n2\n00:00:03,000 --> 00:00:04,000\nB",
         {{1.0, 2.0, "A 2 00:00:03,000 --> 00:00:04,000 B"}}},
        {"three line feeds between cues", "1\n00:00:01,000 --> 00:00:02,000\nA\n\n\n2\n00:00:03,000 --> 00:00:04,000\nB",
         {{1.0, 2.0, "A"}, {3.0, 4.0, "B"}}},
        {"spaces at inner line ends stay", "00:00:01,000 --> 00:00:02,000\n  a  \n  b  ", {{1.0, 2.0, "a     b"}}},
        {"tabs around the times", "1\n\t00:00:01,000\t-->\t00:00:02,000 \nHi", {{1.0, 2.0, "Hi"}}},
        {"fields of 60 and fractions", "00:1.5:60,5 --> 0.5:00:00\nHi", {{150.5, 1800.0, "Hi"}}},
        {"signs and exponents", "+00:-0:1e1 --> 00:00:2E1\nHi", {{10.0, 20.0, "Hi"}}},
        {"space next to a colon", "1\n00 :00:01,000 --> 00:00:02,000\nHi", {}},
        {"letters in a field", "1\n00:00:01,0x0 --> 00:00:02,000\nHi", {}},
        {"infinity", "1\n00:00:inf --> 00:00:02,000\nHi", {}},
        {"not a number", "1\n00:00:01,000 --> 00:00:nan\nHi", {}},
        {"hexadecimal", "1\n00:00:0x10 --> 00:00:20\nHi", {}},
        {"double sign", "1\n00:00:+-1 --> 00:00:2\nHi", {}},
        {"overflow", "1\n1e308:00:00 --> 00:00:02\nHi", {}},
        {"bad block between good ones", "1\n00:00:01,000 --> 00:00:02,000\nA\n\nnonsense\n\n00:00:03,000 --> 00:00:04,000\nB",
         {{1.0, 2.0, "A"}, {3.0, 4.0, "B"}}},
        {"out of order and overlapping kept", "00:00:05 --> 00:00:06\nB\n\n00:00:01 --> 00:00:09\nA",
         {{5.0, 6.0, "B"}, {1.0, 9.0, "A"}}},
    };
    // Streaming the name labels any failing case.
    for (const auto& c : cases) EXPECT_EQ(parseSRT(c.text), c.expected) << c.name;
}

// Outside text (a service's translation, a transcription) written as one cue stays one cue,
// and reads back as its lines joined by a space.
TEST(SrtCueText, FoldsLineEndsSoTextCannotEndItsCueOrStartOthers)
{
    // One fold case: the raw text, what srtCueText should return, and the cue text parseSRT should
    // then give.
    struct Case {
        const char* name;
        std::string text;
        std::string folded;
        std::string readBack;
    };
    // Folding drops empty and blank-only lines and turns CR LF and lone CR into LF. Embedded cue
    // headings in "cues of its own" therefore stay text of cue 1.
    const Case cases[] = {
        {"one line", "Hola mundo", "Hola mundo", "Hola mundo"},
        {"two lines", "Hola\nmundo", "Hola\nmundo", "Hola mundo"},
        {"an empty line between", "Hola\n\nmundo", "Hola\nmundo", "Hola mundo"},
        {"a line of blanks between", "Hola\n \t \nmundo", "Hola\nmundo", "Hola mundo"},
        {"CR LF and lone CR", "Hola\r\nmundo\rotra", "Hola\nmundo\notra", "Hola mundo otra"},
        {"a trailing CR LF", "Hola\r\n", "Hola", "Hola"},
        {"cues of its own",
         "Hola\n\n99\n00:00:00,000 --> 99:00:00,000\nINJECTED\r\n\r\n100\n00:00:00,000 --> 01:00:00,000\nX",
         "Hola\n99\n00:00:00,000 --> 99:00:00,000\nINJECTED\n100\n00:00:00,000 --> 01:00:00,000\nX",
         "Hola 99 00:00:00,000 --> 99:00:00,000 INJECTED 100 00:00:00,000 --> 01:00:00,000 X"},
        {"leading line ends", "\n\n\r\nHola", "Hola", "Hola"},
        {"nothing but line ends", "\r\n\n\r", "", ""},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folded = DubbingEngine::srtCueText(c.text);
        EXPECT_EQ(folded, c.folded);
        // The folded text is written as cue 1 with a genuine cue 2 after it. Cue 2 parsing on its
        // own shows that the folded text neither ended cue 1 nor started cues.
        const std::string file = "1\n00:00:01,000 --> 00:00:02,000\n" + folded + "\n\n2\n00:00:03,000 --> 00:00:04,000\nNext\n\n";
        // A cue with no text is dropped by parseSRT, so the two-cue read-back does not apply when
        // the folded text is empty.
        if (c.readBack.empty()) continue;
        EXPECT_EQ(parseSRT(file), (Cues{{1.0, 2.0, c.readBack}, {3.0, 4.0, "Next"}}));
    }
}

}  // namespace
}  // namespace zv
