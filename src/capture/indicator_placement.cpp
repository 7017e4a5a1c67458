#include "capture/indicator_placement.h"

#include <algorithm>

namespace zv {

namespace {

bool overlaps(const CaptureRect& a, const CaptureRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The pill with its top at `top`, centred on `midX` and moved sideways to stay on the monitor
// under that point; none when no monitor holds it whole.
std::optional<CaptureRect> pillOnMonitor(double midX, double top, const std::vector<CaptureRect>& monitors)
{
    for (const CaptureRect& m : monitors) {
        if (midX < m.x || midX >= m.x + m.width || m.width < kPillWidth) continue;
        if (top < m.y || top + kPillHeight > m.y + m.height) continue;
        const double x = std::clamp(midX - kPillWidth / 2, m.x, m.x + m.width - kPillWidth);
        return CaptureRect{x, top, kPillWidth, kPillHeight};
    }
    return std::nullopt;
}

// The ring window around `region`.
CaptureRect ringAround(const CaptureRect& region)
{
    const double w = kRingWidth;
    return {region.x - w, region.y - w, region.width + 2 * w, region.height + 2 * w};
}

}  // namespace

IndicatorFrames indicatorFrames(const CaptureRect& region, double primaryPointHeight)
{
    IndicatorFrames f;
    f.border = {region.x, primaryPointHeight - region.y - region.height, region.width, region.height};
    const double midX = f.border.x + f.border.width / 2;
    const double maxY = f.border.y + f.border.height;
    f.pill = {midX - 100, maxY - 84, kPillWidth, kPillHeight};
    return f;
}

IndicatorPlacement placeIndicator(const CaptureRect& region, double primaryPointHeight,
                                  const std::vector<CaptureRect>& monitors)
{
    IndicatorPlacement p;
    const double w = kRingWidth;
    const CaptureRect ring = ringAround(region);
    const CaptureRect band[] = {
        {ring.x, ring.y, ring.width, w},                       // top
        {ring.x, region.y + region.height, ring.width, w},     // bottom
        {ring.x, region.y, w, region.height},                  // left
        {region.x + region.width, region.y, w, region.height}, // right
    };
    for (const CaptureRect& strip : band)
        for (const CaptureRect& m : monitors)
            if (overlaps(strip, m)) p.ring = ring;

    const double midX = region.x + region.width / 2;
    if (auto above = pillOnMonitor(midX, ring.y - kPillGap - kPillHeight, monitors)) {
        p.pill = *above;
        return p;
    }
    if (auto below = pillOnMonitor(midX, ring.y + ring.height + kPillGap, monitors)) {
        p.pill = *below;
        return p;
    }
    for (const CaptureRect& m : monitors)
        if (!overlaps(m, region) && m.width >= kPillWidth && m.height >= 48 + kPillHeight) {
            p.pill = {m.x + m.width / 2 - kPillWidth / 2, m.y + 48, kPillWidth, kPillHeight};
            return p;
        }
    // Nowhere outside: the pill's own place over the region, turned back to top-left coordinates.
    const CaptureRect bottomLeft = indicatorFrames(region, primaryPointHeight).pill;
    p.pill = {bottomLeft.x, primaryPointHeight - bottomLeft.y - kPillHeight, kPillWidth, kPillHeight};
    p.pillInsideRegion = true;
    return p;
}

CaptureRect placeNote(const CaptureRect& pill, double width, double height, const CaptureRect& region,
                      const std::vector<CaptureRect>& monitors)
{
    const double midX = pill.x + pill.width / 2;
    const CaptureRect below{midX - width / 2, pill.y + pill.height + kPillGap, width, height};
    const CaptureRect above{midX - width / 2, pill.y - kPillGap - height, width, height};
    const CaptureRect ring = ringAround(region);
    for (CaptureRect note : {below, above})
        for (const CaptureRect& m : monitors) {
            if (midX < m.x || midX >= m.x + m.width || m.width < width) continue;
            if (note.y < m.y || note.y + height > m.y + m.height) continue;
            note.x = std::clamp(note.x, m.x, m.x + m.width - width);
            if (!overlaps(note, ring)) return note;
        }
    return below;
}

}  // namespace zv
