#pragma once
// Which display a take records, the recorded region, its scale and pixel size, and how the take
// is shown: one pure function of the shareable content and the user's choices.
//
// Coordinates: regions are points of the X root window, origin top left, y downwards.

#include <cstdint>
#include <optional>

#include "platform/capture_content.h"

namespace zv {

// How a take is shown while it records: the border and pill around the region, or nothing.
enum class CaptureIndicatorStyle { borderAndPill, none };

struct CapturePlan {
    CaptureDisplay display;             // the display chosen from the preferences (step 3's display)
    CaptureRect region;                 // the recorded region (regionTL)
    double scale = 1;                   // pixels per point
    int pixelWidth = 2;                 // size of the recorded pictures
    int pixelHeight = 2;
    CaptureIndicatorStyle indicatorStyle = CaptureIndicatorStyle::none;
    double primaryPointHeight = 0;      // height that flips bottom-left pointer positions
    // True when the application's own windows are meant to be left out (a whole display);
    // X11 grabs cannot leave windows out, so ours hide or stay outside the region instead.
    bool excludesOwnContent = false;

    bool operator==(const CapturePlan&) const = default;
};

// Scale used when a display has no screen to ask.
inline constexpr double kUnknownScreenScale = 2.0;

// The plan for a take; none when the content holds no display.
//
// - The display: the first whose id equals `preferredDisplayID`, else the first (the primary).
// - No picked content: that display's whole area, at its origin on the root window.
// - Picked content of the display style whose rectangle matches a display (origin within less
//   than 1 point, size within less than 2): that display's whole area.
// - Any other picked content: its rectangle, at the picker's scale; style `none` for a display
//   pick that matched no display, `borderAndPill` for a window or an application. A window still
//   present gives its rectangle of this moment, an application the one around its windows.
// - `primaryPointHeight` is the root window's height, the height pointer positions are flipped
//   with, so a region on any monitor gets its own top-left origin.
std::optional<CapturePlan> planCapture(const ShareableContent& content, std::optional<uint32_t> preferredDisplayID,
                                       const std::optional<ContentFilter>& customFilter);

}  // namespace zv
