// Hand edits of the zoom shots: add at the playhead, delete, drag in time, re-centre, and the
// save of "zoom.json" with the camera-motion track. None of them is undoable.

#include <algorithm>

#include "app/app_state.h"

namespace zv {

namespace {

constexpr double kNewZoomLength = 3.0;
constexpr double kMinNewZoom = 0.5;   // shortest zoom worth adding; also kept before the end
constexpr double kPushGap = 0.05;     // a new zoom starts this long after one it would overlap
constexpr double kMinDragLength = 0.4;

std::vector<ZoomSegment> sortedByStart(std::vector<ZoomSegment> list)
{
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return list;
}

struct Neighbours {
    double previousEnd = 0;
    double nextStart = 0;
};

// Around the segment with `id` in start order: the end of the one before (0 for the first)
// and the start of the one after (the recording's length for the last).
std::optional<Neighbours> neighboursOf(const std::vector<ZoomSegment>& segments, const Uuid& id, double duration)
{
    const auto sorted = sortedByStart(segments);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (sorted[i].id != id) continue;
        return Neighbours{i > 0 ? sorted[i - 1].end : 0.0, i + 1 < sorted.size() ? sorted[i + 1].start : duration};
    }
    return std::nullopt;
}

}  // namespace

void AppState::addZoomAtPlayhead()
{
    if (!meta || !(sourceDuration > kMinNewZoom)) return;
    const double s = sourceTime(effectiveSlices(), currentTime());
    double start = std::min(s, sourceDuration - kMinNewZoom);
    double end = std::min(sourceDuration, start + kNewZoomLength);
    for (const auto& other : sortedByStart(segments())) {
        if (other.end > start && other.start < end) {
            start = other.end + kPushGap;
            end = std::min(sourceDuration, start + kNewZoomLength);
        }
    }
    if (end - start < kMinNewZoom) return;
    ZoomSegment added;
    added.id = Uuid::random();
    added.start = start;
    added.end = end;
    added.zoom = params().zoom;
    added.centerX = meta->pixelWidth * 0.5;
    added.centerY = meta->pixelHeight * 0.5;
    segments.modify([&](auto& list) { list.push_back(added); });
    selectSegment(added.id);
    saveZoomSegments();
    scheduleRefresh();
}

void AppState::deleteSegment(Uuid id)
{
    segments.modify([&](auto& list) { std::erase_if(list, [&](const ZoomSegment& z) { return z.id == id; }); });
    if (selectedSegmentID() == id) selectedSegmentID = std::nullopt;
    saveZoomSegments();
    scheduleRefresh();
}

void AppState::moveSegment(Uuid id, double baseStart, double baseEnd, double delta)
{
    const auto around = neighboursOf(segments(), id, sourceDuration);
    if (!around) return;
    const double length = baseEnd - baseStart;
    double x = baseStart + delta;
    x = std::min(std::max(x, around->previousEnd), std::max(around->previousEnd, around->nextStart - length));
    // A shot longer than the recording (possible in a file from elsewhere) starts at 0.
    const double start = std::max(0.0, std::min(sourceDuration - length, std::max(0.0, x)));
    segments.modify([&](auto& list) {
        for (auto& z : list)
            if (z.id == id) {
                z.start = start;
                z.end = start + length;
                break;
            }
    });
}

void AppState::resizeSegment(Uuid id, bool startEdge, double baseStart, double baseEnd, double delta)
{
    const auto around = neighboursOf(segments(), id, sourceDuration);
    if (!around) return;
    segments.modify([&](auto& list) {
        for (auto& z : list) {
            if (z.id != id) continue;
            if (startEdge) {
                const double x = std::max(baseStart + delta, around->previousEnd);
                z.start = std::max(0.0, std::min(baseEnd - kMinDragLength, x));
            } else {
                double y = std::min(around->nextStart, baseEnd + delta);
                y = std::max(y, baseStart + kMinDragLength);
                z.end = std::min(sourceDuration, y);
            }
            break;
        }
    });
}

void AppState::placeSelectedSegment(double fx, double fy)
{
    const auto index = selectedSegmentIndex();
    if (!index || !meta) return;
    segments.modify([&](auto& list) {
        list[*index].centerX = static_cast<double>(meta->pixelWidth) * fx;
        list[*index].centerY = static_cast<double>(meta->pixelHeight) * fy;
    });
    saveZoomSegments();
    scheduleRefresh();
}

void AppState::saveZoomSegments()
{
    if (!currentProject()) return;
    writeListFile(ListFile::zoom);
    if (!timelineV3()) return;
    timelineV3.modify([&](auto& document) { document->syncCameraMotion(segments(), effectiveSlices()); });
    saveTimelineV3();
}

}  // namespace zv
