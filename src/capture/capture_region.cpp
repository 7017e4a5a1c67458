#include "capture/capture_region.h"

#include <cmath>

#include "model/recording_files.h"

namespace zv {
namespace {

bool matchesDisplay(const CaptureRect& frame, const CaptureRect& r)
{
    return std::fabs(frame.x - r.x) < 1 && std::fabs(frame.y - r.y) < 1 && std::fabs(frame.width - r.width) < 2 &&
           std::fabs(frame.height - r.height) < 2;
}

CaptureRect wholeDisplay(const CaptureDisplay& d) { return CaptureRect{d.frame.x, d.frame.y, d.width, d.height}; }

}  // namespace

std::optional<CapturePlan> planCapture(const ShareableContent& content, std::optional<uint32_t> preferredDisplayID,
                                       const std::optional<ContentFilter>& customFilter)
{
    if (content.displays.empty()) return std::nullopt;
    const CaptureDisplay* chosen = &content.displays.front();
    if (preferredDisplayID)
        for (const auto& d : content.displays)
            if (d.displayID == *preferredDisplayID) {
                chosen = &d;
                break;
            }

    CapturePlan plan;
    plan.display = *chosen;
    plan.primaryPointHeight = content.rootHeight;
    if (!customFilter) {
        plan.region = wholeDisplay(*chosen);
        plan.scale = chosen->backingScale.value_or(kUnknownScreenScale);
        plan.indicatorStyle = CaptureIndicatorStyle::borderAndPill;
        plan.excludesOwnContent = true;
    } else {
        const ContentFilter& f = *customFilter;
        const CaptureDisplay* match = nullptr;
        if (f.style == ContentStyle::display)
            for (const auto& d : content.displays)
                if (matchesDisplay(d.frame, f.contentRect)) {
                    match = &d;
                    break;
                }
        if (match) {
            plan.region = wholeDisplay(*match);
            plan.scale = match->backingScale.value_or(f.pointPixelScale);
            plan.indicatorStyle = CaptureIndicatorStyle::borderAndPill;
            plan.excludesOwnContent = true;
        } else {
            plan.region = f.contentRect;
            plan.scale = f.pointPixelScale;
            plan.indicatorStyle =
                f.style == ContentStyle::display ? CaptureIndicatorStyle::none : CaptureIndicatorStyle::borderAndPill;
        }
    }
    plan.pixelWidth = recordingPixelSize(plan.region.width, plan.scale);
    plan.pixelHeight = recordingPixelSize(plan.region.height, plan.scale);
    return plan;
}

}  // namespace zv
