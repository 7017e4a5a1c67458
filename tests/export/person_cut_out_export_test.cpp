// An export with the camera cut-out on: a camera file showing a person gives a box without
// shadow whose ring follows the person; a camera file of an empty scene gives the ordinary box.
#include <gtest/gtest.h>

#include "export/export_renderer.h"
#include "media/video_decoder.h"
#include "model/render_params.h"
#include "render/dnn_person_segmenter.h"
#include "support/media_fixtures.h"
#include "support/project_fixture.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using testing::Rgb;

// Public-domain sample photographs shipped by Debian's python3-skimage.
const fs::path kPhotos = "/usr/lib/python3/dist-packages/skimage/data";

// A camera file as the capture leaves it (320 × 240, 30 fps, microphone tone) showing a photograph:
// scaled to 320 wide and cut to its top 240 rows.
bool makeCameraFromPhoto(const fs::path& photo, const fs::path& target, double seconds)
{
    const std::string duration = std::to_string(seconds);
    return testing::runFfmpeg({"-loop", "1", "-framerate", "30", "-i", photo.string(), "-f", "lavfi", "-i",
                               "sine=frequency=660:sample_rate=48000", "-t", duration, "-vf",
                               "scale=320:320,crop=320:240:0:0,format=yuv420p", "-c:v", "libx264", "-preset",
                               "veryfast", "-c:a", "aac", "-ac", "1", "-f", "mov", target.string()});
}

// Pixel (x, y) (top-left origin) of the frame shown at `seconds`.
Rgb pixelAtExport(const fs::path& file, double seconds, int x, int y)
{
    auto decoder = VideoDecoder::open(file);
    EXPECT_TRUE(decoder);
    if (!decoder) return {};
    auto frame = (*decoder)->frameAt(MediaTime::fromSeconds(seconds));
    EXPECT_TRUE(frame);
    if (!frame) return {};
    const uint8_t* p = frame->image.row(y) + 4 * x;
    return Rgb{p[0], p[1], p[2]};
}

int distanceExport(const Rgb& a, const Rgb& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

::testing::AssertionResult looksLikeExport(const Rgb& seen, const Rgb& expected)
{
    if (distanceExport(seen, expected) <= 60) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "saw (" << seen.r << ", " << seen.g << ", " << seen.b << "), expected ("
                                         << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

constexpr Rgb kPurple{179, 133, 240};

// 320 × 180 output; a 108 × 108 square box from (205.7, 36) (top-left origin) with square
// corners and a 5-pixel purple ring. The 320 × 240 camera picture fills it scaled by 0.45 from
// x = 187.7: camera pixel (u, v) lands on (187.7 + 0.45 u, 36 + 0.45 v).
RenderParams cutOutParams()
{
    RenderParams params;
    params.camSizePct = 0.6;
    params.camFX = 1;
    params.camFY = 0.5;
    params.camCircle = false;
    params.camCornerRadius = 0;
    params.camMirror = false;
    params.camBorderStyle = "purple";
    params.camBorderWidth = 30;
    params.camRemoveBg = true;
    return params;
}

class PersonCutOutExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!makeDnnPersonSegmenter(installedPersonModelFiles()))
            GTEST_SKIP() << "The person model was not made (no npm registry or converter at build time); "
                            "the cut-out finds nobody.";
        recipe_.clicks.clear();
        ASSERT_TRUE(testing::makeProjectFixture(project_, recipe_));
    }

    Result<fs::path> exportWithCamera(const char* photo, const char* suffix)
    {
        EXPECT_TRUE(makeCameraFromPhoto(kPhotos / photo, project_ / "aux.mov", 1.75)) << photo;
        return render(project_, cutOutParams(), {}, {}, "original", suffix, {});
    }

    Rgb screen(double x, double y) const { return testing::quadrantColour(recipe_, x, y); }

    testing::TempDir dir_;
    fs::path project_ = dir_ / "rec";
    testing::ProjectFixtureRecipe recipe_;
};

TEST_F(PersonCutOutExport, PersonIsCutOutAndEmptySceneKeepsTheBox)
{
    const double t = 1.0;
    const auto person = exportWithCamera("astronaut.png", "_person");
    ASSERT_TRUE(person) << person.error().description;

    // Her face and suit are shown; the wall beside her head is cut away down to the screen.
    EXPECT_FALSE(looksLikeExport(pixelAtExport(*person, t, 251, 67), screen(251, 67)));
    EXPECT_FALSE(looksLikeExport(pixelAtExport(*person, t, 244, 129), screen(244, 129)));
    EXPECT_TRUE(looksLikeExport(pixelAtExport(*person, t, 219, 53), screen(219, 53)));
    EXPECT_TRUE(looksLikeExport(pixelAtExport(*person, t, 283, 78), screen(283, 78)));
    // No camera shadow below the box, and no ring along the box's cut-away edges.
    EXPECT_TRUE(looksLikeExport(pixelAtExport(*person, t, 290, 150), screen(290, 150)));
    EXPECT_TRUE(looksLikeExport(pixelAtExport(*person, t, 207, 45), screen(207, 45)));
    // The ring follows her outline: purple between her hair and the wall on both sides.
    for (const auto& [from, to] : {std::pair{215, 240}, std::pair{262, 285}}) {
        bool ring = false;
        for (int x = from; x <= to && !ring; ++x) ring = looksLikeExport(pixelAtExport(*person, t, x, 60), kPurple);
        EXPECT_TRUE(ring) << "row 60, x " << from << "..." << to;
    }

    const auto empty = exportWithCamera("coffee.png", "_empty");
    ASSERT_TRUE(empty) << empty.error().description;
    // The whole box shows the camera, its ring runs along the box, its shadow lies below it.
    EXPECT_FALSE(looksLikeExport(pixelAtExport(*empty, t, 219, 53), screen(219, 53)));
    EXPECT_FALSE(looksLikeExport(pixelAtExport(*empty, t, 283, 78), screen(283, 78)));
    EXPECT_TRUE(looksLikeExport(pixelAtExport(*empty, t, 203, 90), kPurple));
    const Rgb shadow = pixelAtExport(*empty, t, 290, 150), below = screen(290, 150);
    EXPECT_LT(shadow.r + shadow.g + shadow.b, below.r + below.g + below.b - 45);
}

}  // namespace
}  // namespace zv
