#pragma once
// What the preview's video composition is drawn from, worked out from plain values: the
// render scale of a recording, which subtitles show, which timeline clips and stickers take
// part, and the recording facts assumed before a recording is known.

#include <optional>
#include <string>
#include <vector>

#include "model/overlay_layer.h"
#include "model/recording_files.h"
#include "model/timeline/timeline_document.h"

namespace zv {

// 0.5 when the larger pixel side of the recording is above 2600 (2601 and up), else 1.
double previewRenderScale(const RecordingMeta& meta);

// A 1920 × 1080 recording at 60 fps, 1 pixel per point: the facts used without "meta.json".
RecordingMeta defaultPreviewMeta();

// The languages whose subtitle cues fill the compositor's two lists (none: an empty list).
struct PreviewSubtitleSources {
    std::optional<std::string> first;   // the translation: the dubbing target language
    std::optional<std::string> second;  // the transcript: "original"
    bool operator==(const PreviewSubtitleSources&) const = default;
};
PreviewSubtitleSources previewSubtitleSources(bool showSubtitles, const std::string& audioLanguage, bool projectOpen,
                                              bool showOriginalSubtitle, bool showTranslatedSubtitle,
                                              const std::string& dubTargetLang);

// The stickers and timeline clips the preview draws: no stickers when the first overlay
// track is hidden; the first camera-motion track's clips even when hidden; the clips of the
// first effects track that is shown; the first screen track's clips. Without a document:
// `overlays` and no clips.
struct PreviewTimelineInputs {
    std::vector<OverlayLayer> overlays;
    std::vector<TimelineV3Clip> motionClips;
    std::vector<TimelineV3Clip> effectClips;
    std::vector<TimelineV3Clip> screenClips;
    bool operator==(const PreviewTimelineInputs&) const = default;
};
PreviewTimelineInputs previewTimelineInputs(const std::optional<TimelineV3Document>& document,
                                            const std::vector<OverlayLayer>& overlays);

}  // namespace zv
