/*
 * Checks that MediaAsset::open turns generated media files into per-track facts and a whole-asset
 * duration, and that unreadable input fails with a clear error. Each test builds its inputs in a
 * TempDir through fixture helpers, opens them, and reads the results through tracks(), duration(),
 * tracksWithMediaType() and firstTrack(). A failed open must carry the media domain, the
 * openFailed code and the file's name.
 */
#include <gtest/gtest.h>

#include "media/media_asset.h"
#include "media/media_error.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using testing::TempDir;

TEST(MediaAsset, ProbesTracksInFileOrderWithTheirFacts)
{
    TempDir dir;
    testing::MovieRecipe recipe;
    recipe.seconds = 2.0;
    recipe.channels = 2;
    // The sound starts 0.5 s into a 2 s clip, so the audio track is expected to span 0.5 to 2.5.
    // The asset's duration must then be 2.5, the audio's end, not the video's 2.0.
    recipe.audioDelay = 0.5;
    const auto path = testing::makeMovie(dir / "clip.mov", recipe);
    auto asset = MediaAsset::open(path);
    ASSERT_TRUE(asset) << asset.error().description;

    const auto& tracks = (*asset)->tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].mediaType, MediaType::video);
    EXPECT_EQ(tracks[0].codecName, "h264");
    EXPECT_EQ(tracks[0].width, 160);
    EXPECT_EQ(tracks[0].height, 120);
    EXPECT_NEAR(tracks[0].frameRate, 30.0, 0.01);
    EXPECT_NEAR(tracks[0].timeRange.start.seconds(), 0.0, 1e-9);
    EXPECT_NEAR(tracks[0].timeRange.duration.seconds(), 2.0, 0.001);

    EXPECT_EQ(tracks[1].mediaType, MediaType::audio);
    EXPECT_EQ(tracks[1].codecName, "aac");
    EXPECT_EQ(tracks[1].sampleRate, 48000);
    EXPECT_EQ(tracks[1].channels, 2);
    EXPECT_NEAR(tracks[1].timeRange.start.seconds(), 0.5, 0.03);
    EXPECT_NEAR(tracks[1].timeRange.end().seconds(), 2.5, 0.03);

    EXPECT_NEAR((*asset)->duration().seconds(), 2.5, 0.03);
    ASSERT_EQ((*asset)->tracksWithMediaType(MediaType::audio).size(), 1u);
    // The index is the track's position in the file: the audio track comes second, so its index is
    // 1.
    EXPECT_EQ((*asset)->tracksWithMediaType(MediaType::audio)[0].index, 1);
    // Neither track here is of type other, so firstTrack gives an empty optional rather than
    // failing.
    EXPECT_FALSE((*asset)->firstTrack(MediaType::other).has_value());
}

TEST(MediaAsset, MeasuresAudioFileDurations)
{
    TempDir dir;
    for (const char* name : {"tone.wav", "tone.mp3", "tone.m4a"}) {
        SCOPED_TRACE(name);
        auto asset = MediaAsset::open(testing::makeTone(dir / name, 3.0));
        ASSERT_TRUE(asset) << asset.error().description;
        EXPECT_NEAR((*asset)->duration().seconds(), 3.0, 0.06);
        ASSERT_TRUE((*asset)->firstTrack(MediaType::audio));
        EXPECT_TRUE((*asset)->firstTrack(MediaType::audio)->timeRange().isValid());
    }
}

TEST(MediaAsset, BrokenInputGivesAClearError)
{
    TempDir dir;
    const auto good = testing::makeMovie(dir / "good.mov");
    const auto truncated = testing::truncatedCopy(good, dir / "truncated.mov", 0.5);
    const auto text = dir.write("notes.mov", "this is not a movie");
    // Three kinds of bad input: a cut copy of a good movie, plain text with a movie suffix, and a
    // path that does not exist. Each must give the same domain and code, and the description must
    // name that file.
    for (const auto& path : {truncated, text, dir / "missing.mov"}) {
        SCOPED_TRACE(path.filename().string());
        auto asset = MediaAsset::open(path);
        ASSERT_FALSE(asset);
        EXPECT_EQ(asset.error().domain, kMediaDomain);
        EXPECT_EQ(asset.error().code, static_cast<int>(MediaErrorCode::openFailed));
        EXPECT_NE(asset.error().description.find(path.filename().string()), std::string::npos);
    }
}

TEST(MediaAsset, TextOnlyFileHasNoAudioOrVideo)
{
    TempDir dir;
    auto asset = MediaAsset::open(testing::makeTextOnlyMovie(dir / "cues.mov"));
    ASSERT_TRUE(asset) << asset.error().description;
    ASSERT_EQ((*asset)->tracks().size(), 1u);
    // A movie holding only text still opens; its single track is classed as other, so no video
    // track is found.
    EXPECT_EQ((*asset)->tracks()[0].mediaType, MediaType::other);
    EXPECT_TRUE((*asset)->tracksWithMediaType(MediaType::video).empty());
}

}  // namespace
}  // namespace zv
