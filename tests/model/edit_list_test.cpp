/*
 * Tests the mapping between output time, where the listed slices play back to back, and source
 * time, plus outputStart and reading and writing edit.json. With A (source 0–4) and B (source
 * 10–14), the list {A, B} plays A for output 0–4 and B for output 4–8.
 */
#include <gtest/gtest.h>

#include "model/edit_list.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

// Fixed ids let the file text be searched for a known string.
const ClipSlice A{*Uuid::parse("00000000-0000-4000-8000-00000000000A"), 0, 4};
const ClipSlice B{*Uuid::parse("00000000-0000-4000-8000-00000000000B"), 10, 14};

ClipSlice slice(double start, double end) { return ClipSlice{Uuid::random(), start, end}; }

struct MapCase {
    const char* name;
    std::vector<ClipSlice> slices;
    double in;
    double out;
};

TEST(EditList, SourceTime)
{
    // sourceTime clamps to the list's range: -1 gives A's start 0, and 9 gives B's end 14. "inside
    // B" traces as 6 - 4 = 2 into B, so 10 + 2 = 12. slice(5,3) has length -2, so A starts at
    // output -2 and output 1 maps to source 3.
    const MapCase cases[] = {
        {"empty list passes through", {}, 7.5, 7.5},
        {"inside A", {A, B}, 3.9, 3.9},
        {"boundary goes to the next slice", {A, B}, 4, 10},
        {"inside B", {A, B}, 6, 12},
        {"end", {A, B}, 8, 14},
        {"beyond the end", {A, B}, 9, 14},
        {"negative", {A, B}, -1, 0},
        {"moved order", {B, A}, 4, 0},
        {"moved order, first slice", {B, A}, 1, 11},
        {"zero-length slice is skipped", {slice(2, 2), A}, 0, 0},
        {"negative length shifts later slices", {slice(5, 3), A}, 1, 3},
    };
    for (const MapCase& c : cases) EXPECT_DOUBLE_EQ(sourceTime(c.slices, c.in), c.out) << c.name;
}

TEST(EditList, OutputTime)
{
    // outputTime maps a cut-out source time to the output start of the slice with the nearest
    // later source start. With {slice(0,1), slice(7,8), slice(3,5)}, source 2 goes to slice(3,5),
    // which starts at output 1 + 1 = 2. On equal starts the earlier listed wins. Times before
    // everything give the output start of the slice starting first in source; times after
    // everything give the total length.
    const MapCase cases[] = {
        {"empty list", {}, 5, 0},
        {"end of A is inclusive", {A, B}, 4, 4},
        {"start of B", {A, B}, 10, 4},
        {"inside B", {A, B}, 12, 6},
        {"cut out jumps to B", {A, B}, 7, 4},
        {"after everything", {A, B}, 15, 8},
        {"before everything", {A, B}, -2, 0},
        {"moved: inside A", {B, A}, 2, 6},
        {"moved: cut out goes to B, which plays first", {B, A}, 7, 0},
        {"moved: before everything goes to A", {B, A}, -1, 4},
        {"moved: after everything", {B, A}, 15, 8},
        {"overlap: first slice wins", {slice(0, 6), slice(4, 10)}, 5, 5},
        {"overlap: later-listed slice loses", {slice(4, 10), slice(0, 6)}, 5, 1},
        {"shared boundary maps into the first listed", {slice(4, 8), slice(0, 4)}, 4, 0},
        {"equal next starts: the earlier listed", {slice(0, 1), slice(5, 9), slice(5, 6)}, 2, 1},
        {"smallest next start, not the first listed", {slice(0, 1), slice(7, 8), slice(3, 5)}, 2, 2},
    };
    for (const MapCase& c : cases) EXPECT_DOUBLE_EQ(outputTime(c.slices, c.in), c.out) << c.name;
}

TEST(EditList, OutputStart)
{
    // outputStart is the summed length of the slices listed before the id; an unknown id gives the
    // total, 8, and an empty list gives 0.
    EXPECT_EQ(outputStart(B.id, {A, B}), 4);
    EXPECT_EQ(outputStart(A.id, {A, B}), 0);
    EXPECT_EQ(outputStart(A.id, {B, A}), 4);
    EXPECT_EQ(outputStart(Uuid::random(), {A, B}), 8);
    EXPECT_EQ(outputStart(A.id, {}), 0);
}

TEST(EditFile, RoundTripsWithUpperCaseIds)
{
    testing::TempDir dir;
    const std::vector<ClipSlice> slices = {B, A, slice(20, 21.25)};
    ASSERT_TRUE(writeEditFile(dir.path(), slices).has_value());
    const std::string text = dir.read("edit.json");
    // Ids are written in upper case, with keys in the order id, srcStart, srcEnd.
    EXPECT_NE(text.find("\"00000000-0000-4000-8000-00000000000A\""), std::string::npos);
    EXPECT_LT(text.find("\"id\""), text.find("\"srcStart\""));
    EXPECT_LT(text.find("\"srcStart\""), text.find("\"srcEnd\""));
    EXPECT_NE(text.find('\n'), std::string::npos);  // pretty-printed
    // The 99 is unused here, since the file reads back.
    EXPECT_EQ(loadEditList(dir.path(), 99), slices);
}

TEST(EditFile, UnusableFileOpensAsTheDefaultEditAndIsLeftAlone)
{
    // Each body is rejected as a whole: an empty array, a missing or null srcEnd, a bad id, a
    // string number, an object instead of an array, cut-off text, and no text at all.
    const char* bodies[] = {
        "[]",
        R"([{"id":"00000000-0000-4000-8000-00000000000A","srcStart":0}])",
        R"([{"id":"not-a-uuid","srcStart":0,"srcEnd":1}])",
        R"([{"id":"00000000-0000-4000-8000-00000000000A","srcStart":"0","srcEnd":1}])",
        R"([{"id":"00000000-0000-4000-8000-00000000000A","srcStart":0,"srcEnd":null}])",
        R"({"id":"00000000-0000-4000-8000-00000000000A","srcStart":0,"srcEnd":1})",
        R"([{"id":"00000000-0000-4000-8000-00000000000A","srcStart":0,"srcEnd":1})",
        "",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        testing::TempDir dir;
        dir.write("edit.json", body);
        const auto slices = loadEditList(dir.path(), 12.5);
        ASSERT_EQ(slices.size(), 1u);
        EXPECT_EQ(slices[0].srcStart, 0);
        // The fallback is one slice covering the whole source, 0 to the given length.
        EXPECT_EQ(slices[0].srcEnd, 12.5);
        EXPECT_EQ(dir.read("edit.json"), body);
    }
    testing::TempDir empty;
    EXPECT_EQ(loadEditList(empty.path(), 3).at(0).srcEnd, 3);
    EXPECT_NE(defaultEdit(3)[0].id, defaultEdit(3)[0].id);  // a fresh id each time
}

TEST(EditFile, ExtraKeysAndMixedCaseIdsAreAccepted)
{
    testing::TempDir dir;
    // Lower-case hex and extra keys are accepted; the id's text comes back upper-cased.
    dir.write("edit.json", R"([{"id":"0000000a-0000-4000-8000-00000000000b","srcStart":1,"srcEnd":2,"note":"x"}])");
    auto slices = readEditFile(dir.path());
    ASSERT_TRUE(slices.has_value());
    EXPECT_EQ(slices->at(0).id.text(), "0000000A-0000-4000-8000-00000000000B");
}

TEST(EditFile, NonFiniteValueKeepsTheOldFile)
{
    testing::TempDir dir;
    ASSERT_TRUE(writeEditFile(dir.path(), {A}).has_value());
    const std::string before = dir.read("edit.json");
    // A NaN cannot be written, so the write fails and the earlier file stays byte for byte.
    EXPECT_FALSE(writeEditFile(dir.path(), {slice(0, std::numeric_limits<double>::quiet_NaN())}).has_value());
    EXPECT_EQ(dir.read("edit.json"), before);
}

}  // namespace
}  // namespace zv
