#include "ui/timeline/lanes_snapshot.h"

#include <algorithm>

#include "ui/timeline/track_rail_rules.h"

namespace zv {

namespace {

std::vector<LaneItem> subtitleItems(const std::vector<SubtitleClip>& clips, const std::vector<ClipSlice>& effective)
{
    std::vector<LaneItem> items;
    items.reserve(clips.size());
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const auto& clip = clips[i];
        const double start = finiteOr(clip.start, 0);
        items.push_back({outputTime(effective, start), std::max(finiteOr(clip.end, 0) - start, 0.05), 16,
                         static_cast<int>(i)});
    }
    std::stable_sort(items.begin(), items.end(), [](const LaneItem& a, const LaneItem& b) { return a.start < b.start; });
    return items;
}

}  // namespace

LanesSnapshot makeLanesSnapshot(const AppState& state, double spacing)
{
    LanesSnapshot s;
    s.tracks = visibleTracks(state.timelineV3());
    s.heightScale = state.timelineHeightScale();
    s.spacing = spacing;
    s.audio = state.audioSettings();
    s.hasMusic = !s.audio.musicPath.empty();
    s.rows = timelineRows(s.tracks, s.heightScale, spacing, s.hasMusic);
    s.totalHeight = totalTracksHeight(s.tracks, s.heightScale, spacing, s.hasMusic);
    s.editedDuration = state.editedDuration();
    s.d = spanDuration(s.editedDuration);
    const bool dub = state.isDubLanguage();
    const std::vector<ClipSlice> effective = state.effectiveSlices();
    for (const auto& track : s.tracks) {
        const LaneContentPlan plan = laneContentPlan(track.kind, dub);
        s.plans.push_back(plan);
        s.opacity.push_back(laneOpacity(
            track, subtitleLineHidden(track.kind, state.showOriginalSubtitle(), state.showTranslatedSubtitle())));
        if (plan.subtitles == SubtitleSource::current)
            s.items.push_back(subtitleItems(state.subtitleClips(), effective));
        else if (plan.subtitles == SubtitleSource::original)
            s.items.push_back(subtitleItems(state.originalSubtitleClips(), effective));
        else
            s.items.emplace_back();
    }
    return s;
}

TimelineHitInput LanesSnapshot::hitInput(double w, double currentTime, bool blade, bool playheadShown) const
{
    TimelineHitInput input;
    input.rows = rows;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        input.lanes.push_back({laneTakesInput(tracks[i]), plans[i].groundClick});
    input.w = w;
    input.height = totalHeight;
    input.playheadX = playheadCentreX(currentTime, w, d);
    input.playheadShown = playheadShown;
    input.blade = blade;
    return input;
}

const TimelineRow* LanesSnapshot::laneRow(int track) const
{
    for (const auto& row : rows)
        if (row.kind == TimelineRow::Kind::lane && row.track == track) return &row;
    return nullptr;
}

}  // namespace zv
