#include "capture/indicator_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

CaptureRect grown(const CaptureRect& r, double by)
{
    return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

// The ring window around `region`.
CaptureRect ringAround(const CaptureRect& region) { return grown(region, kRingWidth); }

// What of the rectangles `areas` lies clear of `obstacle`: each area that meets it is replaced by
// its largest parts below, above, left and right of it (which overlap one another). A rectangle
// inside an area and clear of the obstacle lies wholly on one side of it, so wholly in one part.
std::vector<CaptureRect> cutAway(const std::vector<CaptureRect>& areas, const CaptureRect& obstacle)
{
    std::vector<CaptureRect> parts;
    for (const CaptureRect& a : areas) {
        if (!overlaps(a, obstacle)) {
            parts.push_back(a);
            continue;
        }
        const double right = a.x + a.width, bottom = a.y + a.height;
        const double obstacleRight = obstacle.x + obstacle.width, obstacleBottom = obstacle.y + obstacle.height;
        if (obstacleBottom < bottom) parts.push_back({a.x, obstacleBottom, a.width, bottom - obstacleBottom});
        if (obstacle.y > a.y) parts.push_back({a.x, a.y, a.width, obstacle.y - a.y});
        if (obstacle.x > a.x) parts.push_back({a.x, a.y, obstacle.x - a.x, a.height});
        if (obstacleRight < right) parts.push_back({obstacleRight, a.y, right - obstacleRight, a.height});
    }
    return parts;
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

NotePlacement placeNote(const CaptureRect& pill, double width, double height, const CaptureRect& region,
                        const std::vector<CaptureRect>& monitors)
{
    const double midX = pill.x + pill.width / 2;
    const double midY = pill.y + pill.height / 2;
    // Kept apart by the gap first, so the note does not touch the ring or the pill where the
    // screen has room for that; touching them where it has only room for the note itself.
    for (const double gap : {kPillGap, 0.0}) {
        const std::vector<CaptureRect> free =
            cutAway(cutAway(monitors, grown(ringAround(region), gap)), grown(pill, gap));
        std::optional<CaptureRect> best;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (const CaptureRect& f : free) {
            if (f.width < width || f.height < height) continue;
            // The place in `f` whose centre is nearest the pill's: each coordinate on its own.
            const CaptureRect note{std::clamp(midX - width / 2, f.x, f.x + f.width - width),
                                   std::clamp(midY - height / 2, f.y, f.y + f.height - height), width, height};
            const double distance = std::hypot(note.x + width / 2 - midX, note.y + height / 2 - midY);
            if (distance < bestDistance) {
                best = note;
                bestDistance = distance;
            }
        }
        if (best) return {*best, true};
    }
    return {{midX - width / 2, pill.y + pill.height + kPillGap, width, height}, false};
}

}  // namespace zv
