/*
 * Tests parseTranslationReply, which turns a chat model's free-form reply into a map from unit
 * index to translated text for one batch. A table of replies fixes which shapes are read: objects
 * or arrays of items with i or index and text, translation or t; bare text arrays matched by
 * position only when the counts agree; decimal-keyed objects; and code fences or prose around the
 * JSON. A second test feeds truncated and randomly mutated replies and passes as long as the
 * parser returns without crashing.
 */
#include <gtest/gtest.h>

#include <random>

#include "dubbing/pipeline/translation_reply.h"

namespace zv::DubTranslator {
namespace {

// Only the index is set on each unit, since the cases rely only on the batch's indexes and size.
std::vector<DubUnit> batch(std::initializer_list<int64_t> numbers)
{
    std::vector<DubUnit> units;
    for (int64_t i : numbers) {
        DubUnit u;
        u.i = i;
        units.push_back(u);
    }
    return units;
}

TEST(TranslationReply, ReadsEveryReplyShape)
{
    const auto two = batch({0, 1});
    struct Case {
        const char* name;
        std::string content;
        std::vector<DubUnit> units;
        TranslationMap expected;
    };
    // When i is not an integer the parser falls back to index. A present text, even null, stops
    // translation from being read. 2.0 counts as an index but 0.5 and true do not. A bare text
    // list maps to batch indexes such as 60 and 61 only when its string count equals the batch
    // size. One object without an index disables the text-list reading for the whole array.
    const std::vector<Case> cases = {
        {"the asked-for shape", R"({"translations":[{"i":0,"text":"A"},{"i":1,"text":"B"}]})", two, {{0, "A"}, {1, "B"}}},
        {"items in any order", R"([{"i":1,"text":"B"},{"i":0,"text":"A"}])", two, {{0, "A"}, {1, "B"}}},
        {"index and translation", R"([{"index":3,"translation":"X"}])", two, {{3, "X"}}},
        {"a text in i falls back to index", R"([{"i":"3","index":3,"t":"X"}])", two, {{3, "X"}}},
        {"a present text hides translation", R"([{"i":0,"text":null,"translation":"X"}])", two, {}},
        {"a later duplicate wins", R"([{"i":0,"text":"A"},{"i":0,"text":"B"}])", two, {{0, "B"}}},
        {"a fractional index is no index", R"([{"i":0.5,"text":"A"}])", two, {}},
        {"an integral float is an index", R"([{"i":2.0,"text":"A"}])", two, {{2, "A"}}},
        {"a boolean is no index", R"([{"i":true,"text":"A"}])", two, {}},
        {"an object without index blocks the text fallback", R"([{"text":"A"},"B","C"])", two, {}},
        {"texts in batch order", R"(["A","B"])", batch({60, 61}), {{60, "A"}, {61, "B"}}},
        {"one text too few", R"(["A"])", batch({60, 61}), {}},
        {"one text too many", R"(["A","B","C"])", batch({60, 61}), {}},
        {"other values among texts are skipped", R"(["A",5,"B"])", two, {{0, "A"}, {1, "B"}}},
        {"an empty array", "[]", two, {}},
        {"an empty text is kept", R"([{"i":0,"text":""}])", two, {{0, ""}}},
        {"a fence with a language tag", "```json\n{\"translations\":[{\"i\":0,\"text\":\"A\"}]}\n```", two, {{0, "A"}}},
        {"a fence without a line break", "```{\"translations\":[{\"i\":0,\"text\":\"A\"}]}```", two, {{0, "A"}}},
        {"prose around the JSON", "Sure! Here it is: {\"result\":[{\"i\":1,\"text\":\"B\"}]} Enjoy.", two, {{1, "B"}}},
        {"result is read like translations", R"({"result":[{"i":0,"text":"A"}]})", two, {{0, "A"}}},
        {"a known key with nothing usable falls to the next", R"({"translations":[],"output":[{"i":1,"t":"B"}]})", two, {{1, "B"}}},
        {"any array member, in document order", R"({"zeta":[{"i":0,"text":"Z"}],"alpha":[{"i":0,"text":"A"}]})", two, {{0, "Z"}}},
        {"decimal keys", R"({"0":"A","+1":"B","-2":"C","x3":"D","4":5,"1.5":"E"})", two, {{0, "A"}, {1, "B"}, {-2, "C"}}},
        {"an index past 64 bits is skipped", R"({"99999999999999999999":"A","7":"B"})", two, {{7, "B"}}},
        {"blank content", " \n ", two, {}},
        {"not JSON", "I cannot translate this.", two, {}},
        {"a bare string", R"("A")", two, {}},
        {"a bare number", "42", two, {}},
        {"braces in the wrong order", "} nothing {", two, {}},
        {"content wrapped in white space and line ends", "\n\t{\"translations\":[{\"i\":0,\"text\":\"A\"}]}\u3000\n", two, {{0, "A"}}},
    };
    // The case name is streamed on failure because the table gives each row no other identity.
    for (const Case& c : cases) EXPECT_EQ(parseTranslationReply(c.content, c.units), c.expected) << c.name;
}

TEST(TranslationReply, MutatedRepliesNeverCrash)
{
    const std::vector<std::string> seeds = {
        R"({"translations":[{"i":0,"text":"A"},{"i":1,"text":"B"}]})",
        "```json\n[\"甲\",\"乙\"]\n```",
        R"({"0":"A","data":[{"index":1,"translation":"B"}]})",
    };
    const auto units = batch({0, 1});
    // A fixed seed makes every round repeatable, so a crash replays the same way each run.
    std::mt19937 random(26);
    for (const std::string& seed : seeds) {
        // Every prefix from empty to the full seed is tried first, covering replies cut off at any
        // byte.
        for (size_t cut = 0; cut <= seed.size(); ++cut) (void)parseTranslationReply(seed.substr(0, cut), units);
        for (int round = 0; round < 400; ++round) {
            std::string mutated = seed;
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits; ++e) {
                // mutated is never empty here: it starts non-empty and is reset to "x" after any
                // edit that empties it, so the modulo is defined.
                const size_t at = random() % mutated.size();
                switch (random() % 3) {
                case 0: mutated[at] = static_cast<char>(random() % 256); break;
                case 1: mutated.erase(at, 1); break;
                // The index picks one of the literal's ten chars, its terminating NUL included.
                default: mutated.insert(at, 1, "{}[]\",:0\xff"[random() % 10]); break;
                }
                if (mutated.empty()) mutated = "x";
            }
            (void)parseTranslationReply(mutated, units);
        }
    }
    // Reaching this point is the whole check, since no result above is compared.
    SUCCEED();
}

}  // namespace
}  // namespace zv::DubTranslator
