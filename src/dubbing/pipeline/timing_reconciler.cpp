/*
 * Turns each unit's synthesised length and source times into a Placement. reconcileTiming first
 * derives one rate for the whole narration from the summed clip lengths against the summed source
 * time. It then walks the units in order with a cursor, so no clip starts before the previous one
 * ends, and pulls a start onto the nearest anchor from eventAnchors when one lies close. Log lines
 * are collected as text; only the overload taking the project directory writes them to the debug
 * log.
 */
#include "dubbing/pipeline/timing_reconciler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "base/settings_store.h"
#include "model/recording_files.h"
#include "model/zoom_segment.h"
#include "render/media_helpers.h"

namespace zv::DubPipeline {

std::vector<double> eventAnchors(const std::filesystem::path& projectDir)
{
    if (SettingsStore::shared().boolValue("zorvella.eventAnchors") == false) return {};
    std::vector<double> anchors;
    if (auto events = readEventsFile(projectDir))
        for (const MouseEvent& event : *events)
            if (event.type == MouseEventType::down) anchors.push_back(event.t);
    if (auto zooms = readZoomFile(projectDir))
        for (const ZoomSegment& zoom : *zooms) anchors.push_back(zoom.start);
    // nearestAnchor stops scanning at the first anchor past its window, so this ascending order is
    // required; clicks and zoom starts arrive as two separate runs and are merged here.
    std::stable_sort(anchors.begin(), anchors.end());
    return anchors;
}

}  // namespace zv::DubPipeline

namespace zv::DubTimingReconciler {
namespace {

constexpr double kAnchorWindow = 0.6;
constexpr double kAnchorMinDistance = 0.08;
constexpr double kMaxRate = 1.15;
constexpr double kLineSpeedUp = 1.08;
constexpr double kPauseUsed = 0.5;
constexpr double kMinSlot = 0.25;
constexpr double kFlagOverrun = 1.05;

// printf's "%.Nf", independent of the process locale (the interface may set one that
// writes a decimal comma).
std::string fixed(double value, int decimals)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, r.ptr);
}

// Relies on ascending anchors: it skips those before s − 0.6 and stops at the first one after s +
// 0.6. On equal distance the earlier anchor wins, since only a strictly closer one replaces it.
std::optional<double> nearestAnchor(const std::vector<double>& anchors, double s)
{
    std::optional<double> best;
    for (const double a : anchors) {
        if (a < s - kAnchorWindow) continue;
        if (a > s + kAnchorWindow) break;
        if (!best || std::abs(a - s) < std::abs(*best - s)) best = a;
    }
    return best;
}

}  // namespace

std::vector<Placement> reconcileTiming(const std::vector<DubUnit>& units, const std::vector<double>& anchors,
                                       double videoDuration, std::vector<std::string>& logLines)
{
    double synthesised = 0;
    double available = 0;
    for (const DubUnit& u : units) {
        synthesised += std::max(u.tgtDuration, 0.0);
        available += std::max(std::min(u.gapAfter, kPauseUsed) + (u.srcEnd - u.srcStart), 0.05);
    }
    // Example: 23 s of clips against 20 s available gives 1.15 (the cap), and 21 s gives 1.05.
    // Clips shorter than the source give 1.0, never a slow-down, and an available total of 0.1 s
    // or less forces 1.0.
    const double rate = available <= 0.1 ? 1.0 : std::min(std::max(synthesised / available, 1.0), kMaxRate);
    if (rate > 1.001)
        logLines.push_back("全局语速 " + fixed(rate, 2) + "×(TTS 总长 " + fixed(synthesised, 1) + "s / 原声可用 " +
                           fixed(available, 1) + "s)—— 全片统一速率,跟随原声节奏");
    const double cap = kLineSpeedUp * rate;

    std::vector<Placement> placements;
    placements.reserve(units.size());
    double cursor = 0;
    for (const DubUnit& u : units) {
        const double s = u.srcStart;
        const std::optional<double> anchor = nearestAnchor(anchors, s);
        const bool anchored = anchor && std::abs(*anchor - s) >= kAnchorMinDistance;
        // The max with the cursor keeps lines from overlapping, which can push a line past its
        // anchor or source start.
        const double start = std::max(cursor, anchored ? *anchor : s);
        // The slot is measured from the actual start, so a line pushed late loses time, though
        // never below 0.25 s.
        const double slot = std::max(std::min(u.gapAfter, kPauseUsed) + u.srcEnd - start, kMinSlot);
        // Example: rate 1.05, clip 3 s, slot 2.5 s. 3/2.5 = 1.2 is capped at 1.08 × 1.05 = 1.134,
        // giving a laid length of about 2.65 s; that is above 1.05 × 2.5 = 2.625, so the line is
        // flagged tooLong. A silent line (length 0) takes the global rate and lays nothing.
        const double speed = std::max(1.0, std::min(cap, std::max(rate, u.tgtDuration / slot)));
        const double stretch = 1.0 / speed;
        const double laid = u.tgtDuration * stretch;
        const bool tooLong = laid > kFlagOverrun * slot;
        placements.push_back(Placement{start, stretch, tooLong ? "tooLong" : "", slot});
        logLines.push_back("段 " + std::to_string(u.i + 1) + ":原 " + fixed(u.srcStart, 2) + "–" + fixed(u.srcEnd, 2) +
                           "s|TTS " + fixed(u.tgtDuration, 2) + "s|可用 " + fixed(slot, 2) + "s → 落 " +
                           fixed(start, 2) + "s 速 " + fixed(1.0 / stretch, 2) + "×" + (anchored ? " ⚓锚" : "") +
                           (tooLong ? " ⚠️超长" : ""));
        cursor = start + laid;
    }
    if (std::isfinite(videoDuration) && cursor > videoDuration + 0.05)
        logLines.push_back("⚠️ 旁白尾端 " + fixed(cursor, 2) + "s 超出视频 " + fixed(videoDuration, 2) +
                           "s,超出部分播放/导出时会被裁掉");
    return placements;
}

std::vector<Placement> reconcileTiming(const std::vector<DubUnit>& units, const std::vector<double>& anchors,
                                       const std::filesystem::path& projectDir, double videoDuration)
{
    std::vector<std::string> lines;
    std::vector<Placement> placements = reconcileTiming(units, anchors, videoDuration, lines);
    for (const std::string& line : lines) PlaybackEngine::debugLog(projectDir, line);
    return placements;
}

}  // namespace zv::DubTimingReconciler
