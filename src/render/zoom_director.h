#pragma once
// The automatic camera: plans zoom shots from recorded clicks, turns shots into camera keys,
// and answers where the camera looks at one moment.
//
// Space: the camera space has its origin at the top-left corner of the recording, x to the
// right and y downwards, in the units of `width` and `height` (pixels of the recording for
// every caller). Time: every time here is a time of the recording (source seconds), never a
// time of the edited video.
//
// Threads: a director is an immutable value and its operations are pure functions of its
// fields and their arguments; they may run on any thread at once (planning runs on the main
// thread, `camera` on the frame-composition workers while a preview plays or an export runs).

#include <vector>

#include "model/cubic_bezier.h"
#include "model/recording_files.h"
#include "model/render_params.h"
#include "model/zoom_segment.h"

namespace zv {

struct CameraPoint {
    double x = 0;
    double y = 0;

    bool operator==(const CameraPoint&) const = default;
};

// One key of the camera's path; never written to a file.
struct CameraKeyframe {
    double t = 0;         // seconds of the recording
    CameraPoint center;   // where the camera looks, in the camera space
    double zoom = 1;      // 1 shows the whole recording, 1.5 shows 1/1.5 of its width and height
    CubicBezier ease;     // shapes the move from the previous key to this one

    bool operator==(const CameraKeyframe&) const = default;
};

// Where the camera looks at one moment.
struct CameraView {
    double centerX = 0;
    double centerY = 0;
    double zoom = 1;

    bool operator==(const CameraView&) const = default;
};

struct ZoomDirector {
    RenderParams params;
    double width = 0;     // size of the camera space
    double height = 0;
    double duration = 0;  // seconds of the recording; read by `autoSegments` only
    // The recording's zoom mode was "manual": the user's markers ("mark" events) are the
    // zoom targets, and clicks are not. Read by `autoSegments` only.
    bool manualZoom = false;

    // Zoom shots from the "down" events (the "mark" events in manual zoom mode) inside
    // [0, duration], in ascending order of `start`; a marker is planned exactly as a click
    // would be. Event positions must already be in the camera space. Each shot gets a new
    // random id.
    std::vector<ZoomSegment> autoSegments(const std::vector<MouseEvent>& events) const;

    // Camera keys for shots given in any order; never empty (the first key is the whole
    // recording at time 0). The list is in the order built, not re-sorted.
    std::vector<CameraKeyframe> keyframes(const std::vector<ZoomSegment>& segments) const;

    // The camera at time t over keys as `keyframes` makes them. Allocates nothing.
    CameraView camera(const std::vector<CameraKeyframe>& keys, double t) const;
};

}  // namespace zv
