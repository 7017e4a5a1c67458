#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "base/file_io.h"
#include "media/media_asset.h"
#include "render/aux_flatten.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using PlaybackEngine::flattenedAux;
namespace fs = std::filesystem;

class FlattenedAux : public ::testing::Test {
protected:
    fs::path aux() const { return dir / "aux.mov"; }
    fs::path flat() const { return dir / "aux_flat_v2.mov"; }
    void age(const fs::path& path, int seconds) { fs::last_write_time(path, fs::last_write_time(path) - std::chrono::seconds(seconds)); }
    size_t fileCount() const
    {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++n;
        return n;
    }
    testing::TempDir dir;
};

TEST_F(FlattenedAux, CopiesCameraAndMicrophoneWithTheirTimes)
{
    testing::makeAuxMovie(aux(), 1.0);
    ASSERT_EQ(flattenedAux(aux(), dir.path()), flat());
    auto in = MediaAsset::open(aux()).value();
    auto out = MediaAsset::open(flat()).value();
    ASSERT_EQ(out->tracks().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(out->tracks()[i].mediaType, in->tracks()[i].mediaType);
        EXPECT_EQ(out->tracks()[i].codecName, in->tracks()[i].codecName);
        EXPECT_NEAR(out->tracks()[i].timeRange.start.seconds(), in->tracks()[i].timeRange.start.seconds(), 1e-6);
        EXPECT_NEAR(out->tracks()[i].timeRange.duration.seconds(), in->tracks()[i].timeRange.duration.seconds(), 1e-6);
    }
    EXPECT_EQ(fileCount(), 2u);  // no temporary left
}

TEST_F(FlattenedAux, ReuseAndRedoRules)
{
    // Same date as aux.mov: reused without reading aux.mov (which is not even a movie).
    dir.write("aux.mov", "not a movie");
    dir.write("aux_flat_v2.mov", "earlier copy");
    fs::last_write_time(flat(), fs::last_write_time(aux()));
    EXPECT_EQ(flattenedAux(aux(), dir.path()), flat());
    EXPECT_EQ(dir.read("aux_flat_v2.mov"), "earlier copy");

    // Older than aux.mov: made again.
    testing::makeAuxMovie(aux(), 0.5, false, true);
    age(flat(), 60);
    EXPECT_EQ(flattenedAux(aux(), dir.path()), flat());
    auto remade = MediaAsset::open(flat());
    ASSERT_TRUE(remade);
    ASSERT_EQ((*remade)->tracks().size(), 1u);  // microphone only: one track
    EXPECT_EQ((*remade)->tracks()[0].mediaType, MediaType::audio);
}

TEST_F(FlattenedAux, FailuresReturnTheInput)
{
    // Only a text track: the input comes back and an older copy is left as it was.
    testing::makeTextOnlyMovie(aux());
    dir.write("aux_flat_v2.mov", "old");
    age(flat(), 60);
    EXPECT_EQ(flattenedAux(aux(), dir.path()), aux());
    EXPECT_EQ(dir.read("aux_flat_v2.mov"), "old");

    // Missing aux.mov: a stale copy is removed and the missing path returned.
    fs::remove(aux());
    EXPECT_EQ(flattenedAux(aux(), dir.path()), aux());
    EXPECT_FALSE(fs::exists(flat()));

    // Samples cut short behind an intact index: a failure, never a shortened copy.
    const auto full = testing::makeAuxMovie(dir / "full.mov", 1.0);
    ASSERT_TRUE(testing::runFfmpeg({"-i", full.string(), "-c", "copy", "-movflags", "+faststart", (dir / "front.mov").string()}));
    testing::truncatedCopy(dir / "front.mov", aux(), 0.6);
    EXPECT_EQ(flattenedAux(aux(), dir.path()), aux());
    EXPECT_FALSE(fs::exists(flat()));
}

TEST_F(FlattenedAux, ConcurrentCallsShareOneCompleteCopy)
{
    testing::makeAuxMovie(aux(), 1.0);
    auto first = std::async(std::launch::async, [&] { return flattenedAux(aux(), dir.path()); });
    auto second = std::async(std::launch::async, [&] { return flattenedAux(aux(), dir.path()); });
    EXPECT_EQ(first.get(), flat());
    EXPECT_EQ(second.get(), flat());
    auto out = MediaAsset::open(flat());
    ASSERT_TRUE(out);
    EXPECT_EQ((*out)->tracks().size(), 2u);
    EXPECT_EQ(fileCount(), 2u);
}

}  // namespace
}  // namespace zv
