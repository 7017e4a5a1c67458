#pragma once
// What a lane shows for its track's kind and what a click on its empty ground does. Pure.

#include <vector>

#include "model/edit_list.h"
#include "model/timeline/subtitle_clip.h"
#include "model/timeline/timeline_document.h"

namespace zv {

enum class LaneContentKind {
    screen,        // the slices (screenLane)
    camera,        // camera blocks (cameraLane), sized by itself
    audio,         // waveforms and the volume line (audioLane), sized by itself
    subtitles,     // subtitle chips over the lane ground
    dubClips,      // the dubbing track's own clips over the lane ground
    cameraMotion,  // zoom segments over the lane ground
    overlay,       // stickers over the lane ground
    effects,       // the clip-count placeholder
    none,          // translation tracks have no lane
};

// Which subtitle list a subtitle lane shows.
enum class SubtitleSource { none, current, original };

// A click that reaches the lane and hits none of its items.
enum class GroundClick {
    selectTrack,           // goes to the lane row: selects the track (and focuses its line)
    laneDrag,              // the lane's own zero-distance drag answers it (audio)
    clearSubtitle,         // selectedSubtitleID = none
    nothing,               // taken, with no effect (a lane whose subtitles may not be edited)
    clearSegmentAndSlice,  // selectSegment(none), then selectSlice(none)
    clearOverlay,          // selectedOverlayID = none
};

struct LaneContentPlan {
    LaneContentKind content = LaneContentKind::none;
    SubtitleSource subtitles = SubtitleSource::none;
    bool trackEditable = false;
    GroundClick groundClick = GroundClick::selectTrack;
    bool operator==(const LaneContentPlan&) const = default;
};

// `dubLanguagePlays`: the audio language is neither "original" nor "narration".
LaneContentPlan laneContentPlan(TimelineV3TrackKind kind, bool dubLanguagePlays);

// A subtitle chip's horizontal place in its lane.
struct SubtitleChipPlace {
    double x = 0;
    double width = 0;
    bool operator==(const SubtitleChipPlace&) const = default;
};
// x = outputTime(effectiveSlices, start) / d × w; width = max(max(end − start, 0.05) / d × w, 16)
// (the length in recording seconds).
SubtitleChipPlace subtitleChipPlace(const SubtitleClip& clip, const std::vector<ClipSlice>& effectiveSlices,
                                    double w, double d);

}  // namespace zv
