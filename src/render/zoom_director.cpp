#include "render/zoom_director.h"

#include <algorithm>
#include <cmath>

#include "base/uuid.h"

namespace zv {

namespace {

struct Click {
    double t;
    double x;
    double y;
};

const CubicBezier kLinear{0, 0, 1, 1};

// A magnification the camera can show. Zero, negative or non-finite values, and values so
// small that the half view overflows, would turn every later step into NaN or infinity
// (ln z, width / z); they count as 1, the whole recording.
double usableZoom(double z, double width, double height)
{
    if (!std::isfinite(z) || !(z > 0)) return 1;
    if (!std::isfinite(width / z) || !std::isfinite(height / z)) return 1;
    return z;
}

// The centre as close to (x, y) as the view of zoom z allows without showing anything
// outside the recording. The maximum is taken first, so for z < 1 the result is the far
// edge minus the half view. A position that is not a number looks at the frame centre.
CameraPoint clampToView(double x, double y, double z, double width, double height)
{
    z = usableZoom(z, width, height);
    const double hw = width / z / 2;
    const double hh = height / z / 2;
    if (std::isnan(x)) x = width / 2;
    if (std::isnan(y)) y = height / 2;
    return {std::min(width - hw, std::max(x, hw)), std::min(height - hh, std::max(y, hh))};
}

}  // namespace

std::vector<ZoomSegment> ZoomDirector::autoSegments(const std::vector<MouseEvent>& events) const
{
    std::vector<Click> clicks;
    for (const MouseEvent& event : events) {
        if (event.type != (manualZoom ? MouseEventType::mark : MouseEventType::down)) continue;
        if (!(event.t >= 0 && event.t <= duration)) continue;
        clicks.push_back({event.t, event.x, event.y});
    }
    std::stable_sort(clicks.begin(), clicks.end(), [](const Click& a, const Click& b) { return a.t < b.t; });

    const double zoom = usableZoom(params.zoom, width, height);
    const double retargetDistance = params.retargetDistancePct * width;

    std::vector<ZoomSegment> segments;
    double prevEnd = 0;
    std::vector<Click> targets;

    const auto planGroup = [&](double lastClickT) {
        const double groupEnd =
            std::min(lastClickT + params.holdAfterLastClick + params.zoomOutDuration, duration);
        for (size_t k = 0; k < targets.size(); ++k) {
            const Click& target = targets[k];
            const double lead = k == 0 ? params.leadInSeconds : params.leadInSeconds * 0.5;
            const double start = std::max(prevEnd, std::min(duration - 0.5, target.t - lead));
            const double end = k + 1 < targets.size()
                                   ? std::max(start + 0.5, targets[k + 1].t - params.leadInSeconds * 0.5)
                                   : groupEnd;
            if (end - start < 0.4) continue;
            const CameraPoint center = clampToView(target.x, target.y, zoom, width, height);
            segments.push_back(ZoomSegment{
                .id = Uuid::random(),
                .start = std::max(start, 0.0),
                .end = std::min(duration, end),
                .zoom = zoom,
                .centerX = center.x,
                .centerY = center.y,
            });
            prevEnd = segments.back().end;
        }
    };

    for (size_t i = 0; i < clicks.size(); ++i) {
        const Click& click = clicks[i];
        if (i > 0 && click.t - clicks[i - 1].t > params.regroupWindow) {
            planGroup(clicks[i - 1].t);
            targets.clear();
        }
        if (targets.empty() || std::hypot(click.x - targets.back().x, click.y - targets.back().y) > retargetDistance) {
            targets.push_back(click);
        }
    }
    if (!targets.empty()) planGroup(clicks.back().t);
    return segments;
}

std::vector<CameraKeyframe> ZoomDirector::keyframes(const std::vector<ZoomSegment>& segments) const
{
    const CameraPoint frameCenter{width / 2, height / 2};

    std::vector<ZoomSegment> kept;
    for (const ZoomSegment& segment : segments) {
        // The comparison also drops shots whose times are not numbers.
        if (segment.end > segment.start + 0.1) kept.push_back(segment);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ZoomSegment& a, const ZoomSegment& b) { return a.start < b.start; });

    const CubicBezier zoomIn(params.easeZoomIn);
    const CubicBezier zoomOut(params.easeZoomOut);
    const CubicBezier pan(params.easePan);

    std::vector<CameraKeyframe> keys;
    keys.reserve(1 + 4 * kept.size());
    keys.push_back({0, frameCenter, 1, kLinear});

    for (size_t i = 0; i < kept.size(); ++i) {
        const double s = kept[i].start;
        const double e = kept[i].end;
        const double z = usableZoom(kept[i].zoom, width, height);
        const bool chainedIn = i > 0 && s - kept[i - 1].end < 0.08;
        const bool chainedOut = i + 1 < kept.size() && kept[i + 1].start - e < 0.08;
        const CameraPoint c = clampToView(kept[i].centerX, kept[i].centerY, z, width, height);
        const double length = e - s;

        CubicBezier curve = pan;
        double moveDuration = params.panDuration;
        if (!chainedIn) {
            if (s > keys.back().t + 0.001) {
                // Stay where the camera is until the shot begins.
                const CameraKeyframe last = keys.back();
                keys.push_back({s, last.center, last.zoom, kLinear});
            }
            curve = zoomIn;
            moveDuration = params.zoomInDuration;
        }

        const double arrive = s + std::min(0.6 * length, moveDuration);
        keys.push_back({arrive, c, z, curve});

        const double holdUntil =
            chainedOut ? e : std::max(arrive, e - std::min(0.5 * length, params.zoomOutDuration));
        if (holdUntil > arrive + 0.001) keys.push_back({holdUntil, c, z, kLinear});

        if (!chainedOut) keys.push_back({e, frameCenter, 1, zoomOut});
    }
    return keys;
}

CameraView ZoomDirector::camera(const std::vector<CameraKeyframe>& keys, double t) const
{
    if (keys.empty()) return {width / 2, height / 2, 1};

    const CameraKeyframe& first = keys.front();
    if (t <= first.t) return {first.center.x, first.center.y, first.zoom};

    size_t found = 0;
    for (size_t i = 1; i < keys.size(); ++i) {
        if (keys[i].t >= t) {
            found = i;
            break;
        }
    }
    if (found == 0) {
        const CameraKeyframe& last = keys.back();
        return {last.center.x, last.center.y, last.zoom};
    }

    const CameraKeyframe& a = keys[found - 1];
    const CameraKeyframe& b = keys[found];
    const double span = b.t - a.t;
    const double u = span > 0.0001 ? (t - a.t) / span : 1;
    const double p = b.ease.y(u);

    const double logA = std::log(usableZoom(a.zoom, width, height));
    const double logB = std::log(usableZoom(b.zoom, width, height));
    // Curves may overshoot, and keys at infinite times leave p undefined: the zoom that comes
    // out must still be one the view can be computed from.
    const double zoom = usableZoom(std::exp(logA + (logB - logA) * p), width, height);

    const double x = a.center.x + (b.center.x - a.center.x) * p;
    const double y = a.center.y + (b.center.y - a.center.y) * p;
    const CameraPoint center = clampToView(x, y, zoom, width, height);
    return {center.x, center.y, zoom};
}

}  // namespace zv
