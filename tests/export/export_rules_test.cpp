// The export's pure rules: preset and scale, file names, refused name parts, final status,
// and the progress poller.

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/settings_store.h"
#include "export/export_renderer.h"
#include "l10n/l10n.h"
#include "media/composition.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

// Checks the export's rule functions directly, without running an encoder. Preset tables pin down
// how a preset text and the recording's pixel size pick an ExportPreset and a render scale.
// Further tables check that the picture size, the encoder's own size and the level check agree on
// one picture. Name tests cover the output file name and which language and suffix parts are
// refused. Final-status tests map an ExportStatus plus an optional error onto a Status, and the
// last test runs the progress poller on a jthread and stops it through its stop token.
RecordingMeta metaOfSize(int w, int h)
{
    RecordingMeta meta;
    meta.pixelWidth = w;
    meta.pixelHeight = h;
    return meta;
}

// The scale brings the longer side down to 1920 for 1080p and 3840 for highest: 1080p on 2880 ×
// 1800 gives 1920 / 2880 = 2/3, on 1800 × 5120 gives 1920 / 5120 = 0.375, and highest on 5120 ×
// 2880 gives 3840 / 5120 = 0.75. A recording already within the preset, or of size zero, keeps
// scale 1, and an unknown or empty preset text falls back to highest quality.
TEST(ExportRules, PresetAndScaleFollowTheRecordingsLongerSide)
{
    const struct {
        const char* preset;
        int w, h;
        ExportPreset expected;
        double scale;
    } cases[] = {
        {"hevc", 2880, 1800, ExportPreset::hevcHighestQuality, 1},
        {"1080p", 2880, 1800, ExportPreset::hd1920x1080, 2.0 / 3.0},
        {"highest", 2880, 1800, ExportPreset::highestQuality, 1},
        {"1080p", 1800, 5120, ExportPreset::hd1920x1080, 0.375},
        {"highest", 5120, 2880, ExportPreset::highestQuality, 0.75},
        {"HEVC", 5120, 2880, ExportPreset::highestQuality, 0.75},  // exact text only
        {"", 5120, 2880, ExportPreset::highestQuality, 0.75},
        {"1080p", 0, 0, ExportPreset::hd1920x1080, 1},
        {"highest", 0, 0, ExportPreset::highestQuality, 1},
    };
    for (const auto& c : cases) {
        // The rows vary only the pixel size, so any difference in the choice comes from size and
        // preset text alone.
        const ExportPresetChoice choice = exportPresetChoice(c.preset, metaOfSize(c.w, c.h));
        EXPECT_EQ(choice.preset, c.expected) << c.preset << " " << c.w;
        EXPECT_DOUBLE_EQ(choice.scale, c.scale) << c.preset << " " << c.w;
    }
}

// The language part is left out only for exactly "original"; any other language, even "Original",
// is joined with an underscore before the suffix and ".mp4".
TEST(ExportRules, FileNameCarriesLanguageAndSuffix)
{
    const struct {
        const char* language;
        const char* suffix;
        const char* name;
    } cases[] = {
        {"original", "", "final.mp4"},
        {"es", "", "final_es.mp4"},
        {"narration", "_9x16", "final_narration_9x16.mp4"},
        {"original", "_1x1", "final_1x1.mp4"},
        {"Original", "", "final_Original.mp4"},  // compared exactly
    };
    for (const auto& c : cases) EXPECT_EQ(exportFileName(c.language, c.suffix), c.name);
}

TEST(ExportRules, NamePartsThatCouldLeaveTheFolderAreRefused)
{
    const struct {
        const char* language;
        const char* suffix;
        bool accepted;
    } cases[] = {
        {"original", "", true},    {"zh-Hans", "_4x5", true}, {"pt_BR", "_source", true},
        {"../x", "", false},       {"es", "/../../a", false},  {"", "", false},
        {"es", ".mov", false},     {"e s", "", false},         {"es", "_9:16", false},
        {"日本", "", false},
    };
    // Every refused pair reports the same domain and code, whether it holds a path step, a slash,
    // a dot, a space, a colon, non-ASCII letters or an empty language.
    for (const auto& c : cases) {
        const Status s = checkExportFileNameParts(c.language, c.suffix);
        EXPECT_EQ(s.has_value(), c.accepted) << c.language << " " << c.suffix;
        if (!s) {
            EXPECT_EQ(s.error().domain, kExportNameDomain);
            EXPECT_EQ(s.error().code, kErrUnsafeFileName);
        }
    }
}

// Each preset draws the picture it encodes: its render scale brings the picture within the
// preset's own size limits (HEVC 8192 × 4320, H.264 4096 × 2304, 1080p 1920 × 1080, either
// orientation), so a recording larger than them exports shrunk instead of being refused, and
// the codec's level check passes.
TEST(ExportRules, EachPresetDrawsThePictureItEncodes)
{
    const struct {
        const char* preset;
        const char* aspect;
        int w, h;
        VideoSize picture;
    } cases[] = {
        {"hevc", "source", 7680, 4800, {6912, 4320}},    // a 16:10 8K screen
        {"hevc", "source", 16888, 2104, {8192, 1020}},   // screens side by side
        {"hevc", "source", 17000, 64, {8192, 30}},
        {"hevc", "source", 16384, 16384, {4320, 4320}},
        {"hevc", "source", 8192, 4320, {8192, 4320}},
        {"hevc", "source", 4320, 8192, {4320, 8192}},
        {"hevc", "source", 2880, 1800, {2880, 1800}},
        {"hevc", "source", 2147483647, 180, {8192, 2}},
        {"hevc", "9:16", 16384, 16384, {1080, 1920}},
        {"hevc", "1:2", 16384, 16384, {4096, 8192}},
        {"highest", "source", 3840, 2400, {3686, 2304}},
        {"highest", "source", 16384, 16384, {2304, 2304}},
        {"highest", "source", 5120, 2880, {3840, 2160}},
        {"highest", "source", 2147483647, 180, {3838, 2}},
        {"1080p", "source", 16384, 16384, {1080, 1080}},
        {"1080p", "source", 1920, 1200, {1728, 1080}},
        {"1080p", "source", 2880, 1800, {1728, 1080}},
    };
    for (const auto& c : cases) {
        // Names the row in any failure below, since one row checks four things.
        SCOPED_TRACE(std::string(c.preset) + " " + c.aspect + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        RenderParams params;
        params.exportPreset = c.preset;
        params.canvasAspect = c.aspect;
        const RecordingMeta meta = metaOfSize(c.w, c.h);
        // The preset must match exportPresetChoice's; the scale from exportRenderChoice is what
        // brings the picture within the preset's limits.
        const ExportPresetChoice choice = exportRenderChoice(params, meta);
        EXPECT_EQ(choice.preset, exportPresetChoice(c.preset, meta).preset);
        // HEVC 7680 × 4800 is height-bound, 4320 / 4800 = 0.9, giving 6912 × 4320; 1080p 1920 ×
        // 1200 likewise scales by 0.9 to 1728 × 1080. A square 16384 picture is held by the
        // shorter limit on both sides, 4320 × 4320 for HEVC, since either orientation must fit.
        const VideoSize picture = exportPictureSize(params, meta, choice);
        EXPECT_EQ(picture, c.picture);
        // What the encoder makes of it: the same picture, not shrunk again.
        EXPECT_EQ(exportVideoSize(choice.preset, picture.width, picture.height), picture);
        // Because the picture was already shrunk, the same level check that refuses oversized
        // pictures in the next test passes for every row here.
        EXPECT_TRUE(checkExportPictureSize(params, meta, choice));
    }
}

// The level check stays the encoder's guard: a picture beyond the codec's levels (here HEVC at
// scale 1) is refused with its size and the codec's limits.
TEST(ExportRules, APictureBeyondThePresetsCodecIsRefusedNamingItsSize)
{
    // 8192 × 4352 is exactly 35651584 pixels and passes; 7680 × 4800 is 36864000, over the total;
    // 17000 × 64 is small in total but wider than 16888.
    const struct {
        int w, h;
        bool accepted;
    } cases[] = {
        {16384, 16384, false}, {8192, 4352, true}, {7680, 4800, false}, {17000, 64, false},
    };
    for (const auto& c : cases) {
        RenderParams params;
        params.exportPreset = "hevc";
        const RecordingMeta meta = metaOfSize(c.w, c.h);
        // Uses exportPresetChoice rather than exportRenderChoice, so the picture is not shrunk to
        // the preset's limits before the check.
        const Status s = checkExportPictureSize(params, meta, exportPresetChoice("hevc", meta));
        EXPECT_EQ(s.has_value(), c.accepted) << c.w << "x" << c.h;
        if (!s) {
            EXPECT_EQ(s.error().domain, kExportNameDomain);
            EXPECT_EQ(s.error().code, kErrExportTooLarge);
        }
    }

    // Told in the interface language, with the size and the codec's limits.
    RenderParams params;
    params.exportPreset = "hevc";
    const RecordingMeta meta = metaOfSize(16384, 16384);
    const Status refused = checkExportPictureSize(params, meta, exportPresetChoice("hevc", meta));
    ASSERT_FALSE(refused);
    // The error's own description holds the Chinese text; describe() below renders the same error
    // in other languages from its fields.
    EXPECT_EQ(refused.error().description,
              "导出尺寸 16384 × 16384 超出 HEVC 所能编码的范围(总共最多 35651584 像素,每边最多 16888 像素):请选择其他画质");
    // L10n needs a SettingsStore; one in a fresh temp folder keeps the test from reading or
    // writing real settings.
    testing::TempDir dir;
    SettingsStore settings(dir / "settings.json");
    const struct {
        const char* language;
        const char* text;
    } told[] = {
        {"en", "The export size 16384 × 16384 is too large for HEVC (at most 35651584 pixels in all and 16888 on a "
               "side): choose another quality"},
        {"es", "El tamaño de exportación 16384 × 16384 es demasiado grande para HEVC (como máximo 35651584 píxeles en "
               "total y 16888 por lado): elige otra calidad"},
        {"ja", "書き出しサイズ 16384 × 16384 は HEVC で扱える大きさを超えています（合計 35651584 ピクセル、1 辺 16888 "
               "ピクセルまで）。別の画質を選んでください"},
    };
    for (const auto& t : told) {
        // The lambda supplies the preferred languages, one per row, so describe() picks that row's
        // language.
        const L10n loc(settings, [&] { return std::vector<std::string>{t.language}; });
        EXPECT_EQ(loc.describe(refused.error()), t.text) << t.language;
    }
}

TEST(ExportRules, FinalStatusBecomesTheResult)
{
    const Error own{"Zorvella.Media", 4, "encoder broke"};
    // A completed status returns success even when an error is passed alongside it.
    EXPECT_TRUE(finishExport(ExportStatus::completed, std::nullopt));
    EXPECT_TRUE(finishExport(ExportStatus::completed, own));

    // Cancelled becomes code 17 in both rows, dropping any passed error; failed passes its own
    // error through unchanged, and only without one becomes code 18 naming the status's number, 4
    // for failed and 0 for unknown.
    const struct {
        ExportStatus status;
        std::optional<Error> error;
        Error expected;
    } cases[] = {
        {ExportStatus::cancelled, own, Error{"Zorvella", 17, "导出已取消"}},
        {ExportStatus::cancelled, std::nullopt, Error{"Zorvella", 17, "导出已取消"}},
        {ExportStatus::failed, own, own},
        {ExportStatus::failed, std::nullopt, Error{"Zorvella", 18, "导出失败(status 4)"}},
        {ExportStatus::unknown, std::nullopt, Error{"Zorvella", 18, "导出失败(status 0)"}},
    };
    for (const auto& c : cases) {
        const Status s = finishExport(c.status, c.error);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error(), c.expected);
    }
}

TEST(ExportRules, PollerReportsAtOnceAndStopsWhenAsked)
{
    Composition composition;
    // The session is never started here, so the progress the poller reads stays at its initial
    // value.
    ExportSession exporter(composition, ExportPreset::highestQuality, ExportSessionSettings{});
    std::mutex mutex;
    std::vector<double> reports;
    std::atomic<bool> first{false};
    // The poller runs until the jthread's stop token is set, handing each progress value to the
    // callback.
    std::jthread poller([&](std::stop_token stop) {
        pollExportProgress(stop, [&](double p) {
            std::lock_guard lock(mutex);
            reports.push_back(p);
            first = true;
            // first is set before the notify, so the wait below, which blocks while first is
            // false, wakes only after at least one report is stored.
            first.notify_all();
        }, exporter);
    });
    // Stopping only after the first report shows a report came without the test having to sleep.
    first.wait(false);
    poller.request_stop();
    poller.join();  // returns although the poller was asleep
    std::lock_guard lock(mutex);
    ASSERT_FALSE(reports.empty());
    // The first report is the idle session's 0, sent at once rather than after a poll interval.
    EXPECT_EQ(reports.front(), 0.0);
}

}  // namespace
}  // namespace zv
