#pragma once
// What the inspector's content area shows: the panel of the first selection that applies
// (zoom segment, slice, sticker, camera track, screen track), else the chosen tab.

#include <optional>
#include <string>
#include <vector>

#include "model/timeline/timeline_document.h"

namespace zv {

class AppState;

enum class InspectorContent { segment, slice, overlay, cameraTrack, screenTrack, studio, zoom, languages, audio };

// One button of the tab bar.
struct InspectorTab {
    std::string id;
    std::string icon;  // symbol name
    std::string name;  // English phrase, shown as the tooltip
    bool operator==(const InspectorTab&) const = default;
};

// The four tabs, in bar order: studio, zoom, languages, audio.
const std::vector<InspectorTab>& defaultInspectorTabs();

// The facts the choice depends on, each already resolved against its list (a stale id is
// "not found").
struct InspectorSelection {
    bool segmentFound = false;
    bool sliceFound = false;
    bool overlayFound = false;
    std::optional<TimelineV3TrackKind> trackKind;  // the selected document track's kind
    std::string tab = "studio";
};

InspectorContent inspectorContent(const InspectorSelection& selection);

// The same, read from the state.
InspectorSelection inspectorSelection(const AppState& state);

// The content of a tab id (any unknown id is the studio tab).
InspectorContent sectionContent(const std::string& tab);

// The index of the tab shown as chosen: the row whose id equals `tab`; none for an unknown id.
std::optional<std::size_t> chosenTabIndex(const std::vector<InspectorTab>& tabs, const std::string& tab);

}  // namespace zv
