/*
 * Maps the app state to the panel the inspector's content area shows. inspectorSelection reads the
 * selected segment, slice and overlay indices, the selected document track and the tab from the
 * state. inspectorContent then picks by a fixed priority and falls back to the tab's panel through
 * sectionContent. The tab list is a function-local static, built once and handed out by reference.
 */
#include "ui/inspector/inspector_content.h"

#include "app/app_state.h"

namespace zv {

const std::vector<InspectorTab>& defaultInspectorTabs()
{
    // Built on the first call only; the returned reference stays valid for the rest of the
    // program.
    static const std::vector<InspectorTab> tabs = {
        {"studio", "rectangle.inset.filled", "Studio"},
        {"zoom", "plus.magnifyingglass", "Zoom"},
        {"languages", "globe", "Languages"},
        {"audio", "waveform", "Audio"},
    };
    return tabs;
}

InspectorContent sectionContent(const std::string& tab)
{
    if (tab == "zoom") return InspectorContent::zoom;
    if (tab == "languages") return InspectorContent::languages;
    if (tab == "audio") return InspectorContent::audio;
    return InspectorContent::studio;
}

InspectorContent inspectorContent(const InspectorSelection& selection)
{
    // The order of these checks is the priority. With both a segment and a slice selected, the
    // segment panel wins. A track counts only when no segment, slice or overlay is selected.
    if (selection.segmentFound) return InspectorContent::segment;
    if (selection.sliceFound) return InspectorContent::slice;
    if (selection.overlayFound) return InspectorContent::overlay;
    if (selection.trackKind == TimelineV3TrackKind::cameraVideo) return InspectorContent::cameraTrack;
    if (selection.trackKind == TimelineV3TrackKind::screenVideo) return InspectorContent::screenTrack;
    return sectionContent(selection.tab);
}

InspectorSelection inspectorSelection(const AppState& state)
{
    InspectorSelection selection;
    selection.segmentFound = state.selectedSegmentIndex().has_value();
    selection.sliceFound = state.selectedSliceIndex().has_value();
    selection.overlayFound = state.selectedOverlayIndex().has_value();
    // With no selected track, trackKind stays empty, so neither track case matches and the tab
    // decides.
    if (const auto track = state.selectedV3Track()) selection.trackKind = track->kind;
    selection.tab = state.inspectorTab();
    return selection;
}

std::optional<std::size_t> chosenTabIndex(const std::vector<InspectorTab>& tabs, const std::string& tab)
{
    // This is a linear scan and the first match wins. For the default tabs, "languages" gives 2.
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].id == tab) return i;
    return std::nullopt;
}

}  // namespace zv
