#pragma once
// The editor's layout arithmetic as plain functions: where the composed frame sits in the
// canvas, the inspector's width, the two resize drags and the export percentage.
//
// Units: points (logical pixels); pure functions, any thread.

#include <optional>
#include <string>

#include "model/recording_files.h"
#include "model/render_params.h"

namespace zv {

// The part of a canvas area where the composed frame is drawn: centred, as large as fits
// while keeping the output's aspect. Origin at the area's top-left corner.
struct FittedRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double shorterSide() const { return width < height ? width : height; }
    bool operator==(const FittedRect&) const = default;
};

// `aspect` is the output's width / height. An empty area gives an empty rectangle; an aspect
// that is not a positive finite number fills the whole area.
FittedRect fittedCanvasRect(double areaWidth, double areaHeight, double aspect);

// The output frame's width / height for these settings (the recording's own facts, or the
// preview's default facts when none are known), computed in doubles.
double outputAspect(const RenderParams& params, const std::optional<RecordingMeta>& meta);

constexpr double minInspectorWidth = 280;
constexpr double maxInspectorWidth = 560;
constexpr double minTimelineScale = 0.7;
constexpr double maxTimelineScale = 1.9;

// The inspector's drawn width for a stored width: within 280 … 560 (340 for a value that is
// not a number).
double clampedInspectorWidth(double stored);
// A sidebar drag: the width at the drag's start minus the pointer's horizontal travel
// (dragging left widens the inspector), kept within 280 … 560.
double resizeInspector(double base, double translationX);
// A timeline drag: the scale at the drag's start minus the vertical travel / 200 (dragging
// up by 200 points adds 1.0), kept within 0.7 … 1.9.
double resizeTimeline(double base, double translationY);

// The whole export percentage, fraction dropped: 0 for a progress that is not finite,
// within 0 … 100.
int renderPercent(double progress);

}  // namespace zv
