// The export's pure rules: preset and scale, file names, refused name parts, final status,
// and the progress poller.

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "export/export_renderer.h"
#include "media/composition.h"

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
