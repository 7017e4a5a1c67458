/*
 * Turns the shareable content and the user's display and content choices into one capture plan,
 * keeping no state between calls. planCapture picks the display first, then the region, scale and
 * indicator style, and last the pixel size. matchesDisplay decides whether a display-style pick
 * still covers a whole display. currentRect refreshes a window or application pick from the
 * windows present now.
 */
#include "capture/capture_region.h"

#include <algorithm>
#include <cmath>

#include "model/recording_files.h"

namespace zv {
namespace {

bool matchesDisplay(const CaptureRect& frame, const CaptureRect& r)
{
    // Origin within less than 1 point and size within less than 2: a pick of (0,0,1919.5,1080)
    // matches a display frame of (0,0,1920,1080).
    return std::fabs(frame.x - r.x) < 1 && std::fabs(frame.y - r.y) < 1 && std::fabs(frame.width - r.width) < 2 &&
           std::fabs(frame.height - r.height) < 2;
}

// The origin comes from the display's frame, but the size comes from its width and height fields.
CaptureRect wholeDisplay(const CaptureDisplay& d) { return CaptureRect{d.frame.x, d.frame.y, d.width, d.height}; }

// The picked content's rectangle now: a window where it is at the start of the take, an
// application the rectangle around its windows; else the rectangle of the moment it was picked.
CaptureRect currentRect(const ShareableContent& content, const ContentFilter& f)
{
    if (f.style == ContentStyle::window && f.windowID) {
        for (const auto& w : content.windows)
            if (w.windowID == *f.windowID) return w.frame;
    }
    if (f.style == ContentStyle::application && f.processID) {
        // The `any` flag lets the first matching window set all four edges, so zero is never taken
        // as a bound: windows (10,10,100,50) and (200,30,40,40) give (10,10,230,60).
        double left = 0, top = 0, right = 0, bottom = 0;
        bool any = false;
        for (const auto& w : content.windows) {
            if (w.owningProcessID != f.processID) continue;
            const double r = w.frame.x + w.frame.width, b = w.frame.y + w.frame.height;
            left = any ? std::min(left, w.frame.x) : w.frame.x;
            top = any ? std::min(top, w.frame.y) : w.frame.y;
            right = any ? std::max(right, r) : r;
            bottom = any ? std::max(bottom, b) : b;
            any = true;
        }
        if (any) return CaptureRect{left, top, right - left, bottom - top};
    }
    // Reached when the window is gone, the process owns no window, or the pick is of a display.
    return f.contentRect;
}

}  // namespace

std::optional<CapturePlan> planCapture(const ShareableContent& content, std::optional<uint32_t> preferredDisplayID,
                                       const std::optional<ContentFilter>& customFilter)
{
    if (content.displays.empty()) return std::nullopt;
    // The first display stands when no id is preferred or no display carries the preferred id.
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
        // A display that reports no backing scale falls back to kUnknownScreenScale.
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
            // The picker's scale is used only when the matched display reports none.
            plan.scale = match->backingScale.value_or(f.pointPixelScale);
            plan.indicatorStyle = CaptureIndicatorStyle::borderAndPill;
            plan.excludesOwnContent = true;
        } else {
            plan.region = currentRect(content, f);
            plan.scale = f.pointPixelScale;
            plan.indicatorStyle =
                f.style == ContentStyle::display ? CaptureIndicatorStyle::none : CaptureIndicatorStyle::borderAndPill;
        }
    }
    // Pixel sizes are derived from the region's point size and the plan's scale.
    plan.pixelWidth = recordingPixelSize(plan.region.width, plan.scale);
    plan.pixelHeight = recordingPixelSize(plan.region.height, plan.scale);
    return plan;
}

}  // namespace zv
