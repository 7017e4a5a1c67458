#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "media/movie_top_boxes.h"
#include "support/movie_boxes.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using testing::movieBox;

// What the walk hands over of one box, in a form a failed case prints whole.
std::string told(const MovieTopBox& b)
{
    return b.type + "@" + std::to_string(b.offset) + "+" + std::to_string(b.size) + "/" + std::to_string(b.headerBytes) +
           (b.toEndOfFile ? " to the end" : "") + (b.cut ? " cut" : "");
}

std::vector<std::string> walked(const std::filesystem::path& file, uint64_t from = 0)
{
    std::vector<std::string> boxes;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {"cannot open"};
    walkMovieTopBoxes(fd, from, [&](const MovieTopBox& b) {
        boxes.push_back(told(b));
        return true;
    });
    ::close(fd);
    return boxes;
}

// A box's size counts its header; a size of 0 runs to the end of the file, one of 1 is followed
// by a 64-bit size. A box the file ends inside is the last one handed over, marked cut; bytes
// that cannot be a box's header end the walk before them.
TEST(MovieTopBoxes, EachBoxIsReadAsItsHeaderTellsIt)
{
    const std::string ftyp = movieBox("ftyp", 12);  // 20 bytes
    const struct {
        const char* name;
        std::string bytes;
        uint64_t from;
        std::vector<std::string> boxes;
    } cases[] = {
        {"an empty file", "", 0, {}},
        {"sized boxes", ftyp + movieBox("moov", 92), 0, {"ftyp@0+20/8", "moov@20+100/8"}},
        {"from an offset", ftyp + movieBox("moof", 40) + movieBox("mdat", 10), 20, {"moof@20+48/8", "mdat@68+18/8"}},
        {"size 0: to the end of the file", ftyp + movieBox("mdat", 30, false, true), 0,
         {"ftyp@0+20/8", "mdat@20+38/8 to the end"}},
        {"size 0 with nothing after its header", ftyp + movieBox("mdat", 0, false, true), 0,
         {"ftyp@0+20/8", "mdat@20+8/8 to the end"}},
        {"size 1: a 64-bit size after the type", ftyp + movieBox("mdat", 5000, true) + movieBox("free", 2), 0,
         {"ftyp@0+20/8", "mdat@20+5016/16", "free@5036+10/8"}},
        {"a box the file ends inside", ftyp + movieBox("mdat", 100).substr(0, 50), 0, {"ftyp@0+20/8", "mdat@20+108/8 cut"}},
        {"a 64-bit box the file ends inside", ftyp + movieBox("mdat", 100, true).substr(0, 20), 0,
         {"ftyp@0+20/8", "mdat@20+116/16 cut"}},
        {"a header cut in its size", ftyp + std::string("\0\0\0", 3), 0, {"ftyp@0+20/8"}},
        {"a 64-bit size cut short", ftyp + movieBox("mdat", 100, true).substr(0, 12), 0, {"ftyp@0+20/8"}},
        {"garbage: a size smaller than its header", ftyp + std::string("\0\0\0\x03" "moof" "garbage!", 16), 0,
         {"ftyp@0+20/8"}},
        {"garbage: a 64-bit size smaller than its header", ftyp + std::string("\0\0\0\x01" "mdat" "\0\0\0\0\0\0\0\x0f", 16),
         0, {"ftyp@0+20/8"}},
    };
    zv::testing::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walked(dir.write("movie.mov", c.bytes), c.from), c.boxes);
    }
}

// The walk stops where its visitor says, and a file that cannot be opened is told.
TEST(MovieTopBoxes, TheWalkEndsWhenAskedAndAMissingFileIsTold)
{
    zv::testing::TempDir dir;
    const auto file = dir.write("movie.mov", movieBox("ftyp", 12) + movieBox("moov", 20) + movieBox("moof", 20));
    std::vector<std::string> seen;
    EXPECT_TRUE(walkMovieTopBoxes(file, [&](const MovieTopBox& b) {
        seen.push_back(b.type);
        return b.type != "moov";
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"ftyp", "moov"}));
    EXPECT_FALSE(walkMovieTopBoxes(dir / "missing.mov", [](const MovieTopBox&) { return true; }));
}

// What a folder's movie holds: a fragment (even one cut short) or media data is something
// recorded; a header alone, an empty data box or garbage is not.
TEST(MovieTopBoxes, AMovieHoldsMediaDataOnlyWithAFragmentOrData)
{
    const std::string header = movieBox("ftyp", 12) + movieBox("moov", 40);
    const struct {
        const char* name;
        std::string bytes;
        bool holds;
    } cases[] = {
        {"empty", "", false},
        {"the header alone", header, false},
        {"a fragment", header + movieBox("moof", 40) + movieBox("mdat", 100), true},
        {"a fragment cut in its moof", header + movieBox("moof", 40).substr(0, 20), true},
        {"media data without a fragment", header + movieBox("mdat", 100), true},
        {"media data cut short", header + movieBox("mdat", 100).substr(0, 10), true},
        {"media data of size 0 with data after its header", header + movieBox("mdat", 10, false, true), true},
        {"media data of size 0 with nothing after its header", header + movieBox("mdat", 0, false, true), false},
        {"an empty media data box", header + movieBox("mdat", 0), false},
        {"a 64-bit media data box", header + movieBox("mdat", 10, true), true},
        {"garbage before a fragment", header + std::string("\0\0\0\x02" "junk", 8) + movieBox("moof", 40), false},
    };
    zv::testing::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(movieHoldsMediaData(dir.write("raw.mov", c.bytes)), c.holds);
    }
    EXPECT_FALSE(movieHoldsMediaData(dir / "missing.mov"));
}

}  // namespace
}  // namespace zv
