#pragma once
// Where the items of the video, motion, overlay and dubbing lanes stand, in points of a lane
// `w` wide spanning `d` seconds (x = t / d × w). Pure; NaN or infinite times read as 0.

#include <optional>
#include <vector>

#include "model/edit_list.h"
#include "model/overlay_layer.h"
#include "model/zoom_segment.h"

namespace zv {

// A chip's horizontal place in its lane.
struct ChipPlace {
    double x = 0;
    double width = 0;
    bool operator==(const ChipPlace&) const = default;
};

inline constexpr double kSliceChipMinWidth = 8;
inline constexpr double kSegmentChipMinWidth = 14;
inline constexpr double kOverlayChipMinWidth = 18;
inline constexpr double kDubChipMinWidth = 18;
// A zoom shot whose part that survives the cuts is this long or shorter gets no chip.
inline constexpr double kMinKeptLength = 0.05;

// The slice chip (and the camera block under it): x = outputStart(id, effective) / d × w,
// width = max(length / d × w, 8). Chips abut in list order.
ChipPlace sliceChipAt(const ClipSlice& slice, const std::vector<ClipSlice>& effectiveSlices, double w, double d);

// The part of the source span [start, end] that the slices keep: the sum over the slices of
// max(0, min(srcEnd, end) − max(srcStart, start)).
double keptLength(const std::vector<ClipSlice>& slices, double start, double end);

// A zoom shot's chip: at outputTime(start), as wide as its kept length (at least 14 points);
// none with no slices or a kept length of 0.05 s or less.
std::optional<ChipPlace> segmentChipPlace(const ZoomSegment& segment, const std::vector<ClipSlice>& effectiveSlices,
                                          double w, double d);

// A sticker's chip: both ends mapped (the end first limited to the recording's length),
// at least 0.05 s and 18 points wide.
ChipPlace overlayChipPlace(const OverlayLayer& layer, const std::vector<ClipSlice>& effectiveSlices,
                           double sourceDuration, double w, double d);

}  // namespace zv
