#pragma once
// Where the recording indicator's two windows go. An X11 screen grab records every window in its
// rectangle, so both windows are kept outside the recorded region where the screen allows: the
// ring just outside the region's edge, the pill centred above the region, else below it, else
// on another monitor. Only when nothing has room does the pill fall back to its place inside the
// region (then recorded), 48 points below the region's top edge.
//
// Coordinates: root-window pixels, origin top left, y downwards, unless said otherwise.

#include <optional>
#include <vector>

#include "platform/capture_content.h"

namespace zv {

inline constexpr double kRingWidth = 3;
inline constexpr double kPillWidth = 200;
inline constexpr double kPillHeight = 36;
inline constexpr double kPillGap = 8;  // between the ring and a pill above or below it

// The frames of a border drawn over the region and of a pill inside it, in bottom-left
// coordinates (y upwards from `primaryPointHeight`): border (x, H − y − h, w, h), pill
// (midX − 100, maxY − 84, 200, 36), unclamped.
struct IndicatorFrames {
    CaptureRect border;
    CaptureRect pill;
};
IndicatorFrames indicatorFrames(const CaptureRect& region, double primaryPointHeight);

struct IndicatorPlacement {
    // The ring window: the region grown by the ring's width on every side; the band between the
    // two is drawn. None when no monitor shows any of that band (a whole-monitor take).
    std::optional<CaptureRect> ring;
    CaptureRect pill;
    // True when the pill could only go inside the region (it is then recorded).
    bool pillInsideRegion = false;
};
IndicatorPlacement placeIndicator(const CaptureRect& region, double primaryPointHeight,
                                  const std::vector<CaptureRect>& monitors);

// Where a note of `width` x `height` goes beside the pill at `pill`. Like the pill it stays out of
// the ring around `region`, which a grab of the region would record, wherever a monitor has room:
// beside the pill, beside the region or on another monitor, whichever place is nearest the pill
// (centre to centre), kept clear of the pill, kPillGap from both where that fits and touching them
// where only that fits. With no room anywhere outside, it goes below the pill, centred on it, as
// the pill goes over the region when it has no room outside.
struct NotePlacement {
    CaptureRect note;
    // False when it could only go below the pill (then over the ring, or off the monitors).
    bool outsideRing = true;
};
NotePlacement placeNote(const CaptureRect& pill, double width, double height, const CaptureRect& region,
                        const std::vector<CaptureRect>& monitors);

}  // namespace zv
