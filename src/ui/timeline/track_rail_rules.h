#pragma once
// The track rail's fixed texts and rules: kind labels and icons, the kinds that may still be
// added, which switches a header carries and their icons and tooltips. Pure; the rail's texts
// are fixed English and are not looked up in the translation tables.

#include <optional>
#include <string>
#include <vector>

#include "base/uuid.h"
#include "model/timeline/timeline_document.h"

namespace zv {

struct TrackKindInfo {
    std::string label;    // what the menu and the header show
    std::string icon;     // symbol name
    std::string newName;  // the name the menu gives a new track
};
TrackKindInfo trackKindLabel(TimelineV3TrackKind kind);

// Every kind, in declaration order, that no visible track has (translation always among them).
std::vector<TimelineV3TrackKind> addableTrackKinds(const std::vector<TimelineV3Track>& visible);

// The first visible track with the selected id; none without a selection or when the selected
// track is not visible.
std::optional<TimelineV3Track> selectedTrack(const std::vector<TimelineV3Track>& visible,
                                             const std::optional<Uuid>& selectedID);

// The delete button acts only on a visible track that is not the screen track.
bool canDeleteSelectedTrack(const std::optional<TimelineV3Track>& selected);

bool isSubtitleTrack(TimelineV3TrackKind kind);

// Whether the kind's subtitle line is on in the preview (false for kinds without one).
bool subtitleLineOn(TimelineV3TrackKind kind, bool showOriginalSubtitle, bool showTranslatedSubtitle);
// Captions while the original line is off, dubbing while the translated line is off.
bool subtitleLineHidden(TimelineV3TrackKind kind, bool showOriginalSubtitle, bool showTranslatedSubtitle);

// The switches a header carries, left to right, after the kind label.
enum class HeaderButton { mute, subtitleLine, hide, lock };
std::vector<HeaderButton> headerButtons(TimelineV3TrackKind kind);

struct HeaderButtonLook {
    std::string icon;
    std::string tooltip;
    bool operator==(const HeaderButtonLook&) const = default;
};
// `on`: muted, line on, hidden or locked respectively.
HeaderButtonLook headerButtonLook(HeaderButton button, bool on);

// Header content drawn dimmer: a hidden track, or a subtitle track whose line is off.
bool headerDimmed(const TimelineV3Track& track, bool lineOn);

}  // namespace zv
