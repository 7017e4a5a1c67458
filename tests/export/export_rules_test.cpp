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

RecordingMeta metaOfSize(int w, int h)
{
    RecordingMeta meta;
    meta.pixelWidth = w;
    meta.pixelHeight = h;
    return meta;
}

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
        const ExportPresetChoice choice = exportPresetChoice(c.preset, metaOfSize(c.w, c.h));
        EXPECT_EQ(choice.preset, c.expected) << c.preset << " " << c.w;
        EXPECT_DOUBLE_EQ(choice.scale, c.scale) << c.preset << " " << c.w;
    }
}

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
    for (const auto& c : cases) {
        const Status s = checkExportFileNameParts(c.language, c.suffix);
        EXPECT_EQ(s.has_value(), c.accepted) << c.language << " " << c.suffix;
        if (!s) {
            EXPECT_EQ(s.error().domain, kExportNameDomain);
            EXPECT_EQ(s.error().code, kErrUnsafeFileName);
        }
    }
}

// The picture an export asks for is checked against its preset's codec before anything is
// drawn: a 16K recording in HEVC is refused with its size; the same in H.264 or 1080p is scaled
// by the preset and goes ahead, as does a fixed-size aspect.
TEST(ExportRules, APictureBeyondThePresetsCodecIsRefusedNamingItsSize)
{
    const struct {
        const char* preset;
        const char* aspect;
        int w, h;
        VideoSize picture;
        bool accepted;
    } cases[] = {
        {"hevc", "source", 16384, 16384, {16384, 16384}, false},
        {"hevc", "source", 8192, 4320, {8192, 4320}, true},
        {"hevc", "source", 8192, 4352, {8192, 4352}, true},   // the most HEVC holds
        {"hevc", "source", 7680, 4800, {7680, 4800}, false},  // 36.9 million pixels
        {"hevc", "source", 17000, 64, {17000, 64}, false},    // a side beyond 16888
        {"hevc", "source", 2147483647, 180, {2147483646, 180}, false},
        {"hevc", "9:16", 16384, 16384, {1080, 1920}, true},
        {"hevc", "1:2", 16384, 16384, {8192, 16384}, false},
        {"highest", "source", 16384, 16384, {3840, 3840}, true},
        {"1080p", "source", 16384, 16384, {1920, 1920}, true},
        {"highest", "source", 2147483647, 180, {3838, 2}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " " + c.aspect + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        RenderParams params;
        params.exportPreset = c.preset;
        params.canvasAspect = c.aspect;
        const RecordingMeta meta = metaOfSize(c.w, c.h);
        const ExportPresetChoice choice = exportPresetChoice(c.preset, meta);
        EXPECT_EQ(exportPictureSize(params, meta, choice), c.picture);
        const Status s = checkExportPictureSize(params, meta, choice);
        EXPECT_EQ(s.has_value(), c.accepted);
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
    EXPECT_EQ(refused.error().description,
              "导出尺寸 16384 × 16384 超出 HEVC 所能编码的范围(总共最多 35651584 像素,每边最多 16888 像素):请选择其他画质");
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
        const L10n loc(settings, [&] { return std::vector<std::string>{t.language}; });
        EXPECT_EQ(loc.describe(refused.error()), t.text) << t.language;
    }
}

TEST(ExportRules, FinalStatusBecomesTheResult)
{
    const Error own{"Zorvella.Media", 4, "encoder broke"};
    EXPECT_TRUE(finishExport(ExportStatus::completed, std::nullopt));
    EXPECT_TRUE(finishExport(ExportStatus::completed, own));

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
    ExportSession exporter(composition, ExportPreset::highestQuality, ExportSessionSettings{});
    std::mutex mutex;
    std::vector<double> reports;
    std::atomic<bool> first{false};
    std::jthread poller([&](std::stop_token stop) {
        pollExportProgress(stop, [&](double p) {
            std::lock_guard lock(mutex);
            reports.push_back(p);
            first = true;
            first.notify_all();
        }, exporter);
    });
    first.wait(false);
    poller.request_stop();
    poller.join();  // returns although the poller was asleep
    std::lock_guard lock(mutex);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), 0.0);
}

}  // namespace
}  // namespace zv
