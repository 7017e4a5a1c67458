/*
 * Tests PlaybackEngine::thumbnails against two generated movies whose frames carry their frame
 * number in colour, so a picture's centre pixel shows which frame was taken. The movies are made
 * once for the suite in a shared temporary folder, which is deleted after the last test.
 */
#include <gtest/gtest.h>

#include "render/thumbnails.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

int frameNumberAtCentre(const RgbaBuffer& image)
{
    // Steps 4 × x bytes because each pixel takes four bytes in a row.
    const uint8_t* p = image.row(image.height() / 2) + 4 * (image.width() / 2);
    return testing::frameNumberOfColour(p[0], p[1], p[2]);
}

// raw.mov: 2 s, 240 x 180; aux.mov: 1 s, 160 x 120 (frame numbers coded in colour).
class Thumbnails : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new zv::testing::TempDir;
        testing::MovieRecipe recipe;
        recipe.seconds = 2.0;
        recipe.width = 240;
        recipe.height = 180;
        recipe.audio = false;
        ASSERT_FALSE(testing::makeMovie(*dir_ / "raw.mov", recipe).empty());
        recipe.seconds = 1.0;
        recipe.width = 160;
        recipe.height = 120;
        ASSERT_FALSE(testing::makeMovie(*dir_ / "aux.mov", recipe).empty());
    }
    static void TearDownTestSuite() { delete dir_; }
    static zv::testing::TempDir* dir_;
};
zv::testing::TempDir* Thumbnails::dir_ = nullptr;

TEST_F(Thumbnails, EvenlySpacedPicturesAtMost200Wide)
{
    // Eight pictures over 2.0 s are 0.25 s apart, and 240 × 180 scales to 200 × 150, keeping the
    // 4:3 shape.
    const auto pictures = PlaybackEngine::thumbnails(dir_->path(), 8, "raw.mov", 2.0);
    ASSERT_EQ(pictures.size(), 8u);
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].width(), 200);
        EXPECT_EQ(pictures[i].height(), 150);
        // Picture i belongs at (i + 0.5) × 0.25 s; a frame up to 0.5 s earlier may stand in.
        const double t = (i + 0.5) * 0.25;
        const int number = frameNumberAtCentre(pictures[i]);
        // At 30 frames a second, picture 3 belongs at 0.875 s, which is frame 26, and may show any
        // frame from 11 to 26.
        EXPECT_LE(number, static_cast<int>(t * 30)) << i;
        EXPECT_GE(number, static_cast<int>(t * 30) - 15) << i;
    }
}

TEST_F(Thumbnails, SmallSourceKeepsItsSize)
{
    const auto pictures = PlaybackEngine::thumbnails(dir_->path(), 3, "aux.mov", 1.0);
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0].width(), 160);
    EXPECT_EQ(pictures[0].height(), 120);
}

TEST_F(Thumbnails, NothingForShortDurationsNoCountOrMissingFiles)
{
    // 0.2 s is too short for ten pictures and a count of 0 asks for none; a missing or unreadable
    // file also yields nothing rather than failing.
    EXPECT_TRUE(PlaybackEngine::thumbnails(dir_->path(), 10, "raw.mov", 0.2).empty());
    EXPECT_TRUE(PlaybackEngine::thumbnails(dir_->path(), 0, "raw.mov", 1.0).empty());
    EXPECT_TRUE(PlaybackEngine::thumbnails(dir_->path(), 10, "missing.mov", 1.0).empty());
    zv::testing::TempDir other;
    other.write("text.mov", "not a movie");
    EXPECT_TRUE(PlaybackEngine::thumbnails(other.path(), 10, "text.mov", 1.0).empty());
}

}  // namespace
}  // namespace zv
