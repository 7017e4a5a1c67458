// The lanes' own elements under the pointer: gain lines (a drag from the first contact, a
// double click back to 100%), the music chip (a drag of 2 points or more moves the music's
// start), the audio lane's scrub (a press seeks, a drag scrubs) and the taps on items.
//
// A gain line and the music chip write the whole audio settings on every step of a drag, as the
// state's setter expects; the setter saves and rebuilds only when the record changed. The saves
// go through the state's file writer, which coalesces a drag's steps (the newest content is on
// disk within its delay) and is told to write at once when the drag ends.
#include <cmath>

#include <QMouseEvent>

#include "ui/timeline/chip_input.h"
#include "ui/timeline/gain_line.h"
#include "ui/timeline/lane_placement.h"
#include "ui/timeline/media_shares.h"
#include "ui/timeline/timeline_lanes.h"

namespace zv {

namespace {

// A drag of the music chip starts beyond this distance.
constexpr double kMusicDragStart = 2;

}  // namespace

void TimelineLanes::preparePictures()
{
    cache_.prepare(snapshot_, state_.camThumbnails(), state_.waveformSamples().peaks, w(), devicePixelRatioF());
}

double TimelineLanes::gainTrackHeight(int track) const
{
    const TimelineRow* row = track == kMusicRowTrack ? snapshot_.musicRow() : snapshot_.laneRow(track);
    return row ? row->height : 0;
}

double TimelineLanes::gainOf(int track) const
{
    const AudioSettings& audio = state_.audioSettings();
    if (track == kMusicRowTrack) return audio.musicVolume;
    if (track < 0 || track >= static_cast<int>(snapshot_.lanes.size())) return 1;
    switch (snapshot_.lanes[static_cast<std::size_t>(track)].gain) {
    case GainTarget::original: return audio.origVolume;
    case GainTarget::voice: return state_.isDubLanguage() ? audio.dubVolume : audio.origVolume;
    case GainTarget::music: return audio.musicVolume;
    case GainTarget::none: break;
    }
    return 1;
}

void TimelineLanes::setGain(int track, double value)
{
    AudioSettings audio = state_.audioSettings();
    GainTarget target = GainTarget::music;
    if (track != kMusicRowTrack) {
        if (track < 0 || track >= static_cast<int>(snapshot_.lanes.size())) return;
        target = snapshot_.lanes[static_cast<std::size_t>(track)].gain;
    }
    switch (target) {
    case GainTarget::original: audio.origVolume = value; break;
    // Which gain the audio lane's line changes is decided now, by the language playing now.
    case GainTarget::voice: (state_.isDubLanguage() ? audio.dubVolume : audio.origVolume) = value; break;
    case GainTarget::music: audio.musicVolume = value; break;
    case GainTarget::none: return;
    }
    state_.audioSettings = audio;
}

void TimelineLanes::setMusicStart(double start)
{
    AudioSettings audio = state_.audioSettings();
    audio.musicStart = start;
    state_.audioSettings = audio;
}

void TimelineLanes::dragVolumeLine(int track, double dy)
{
    if (!gainBase_) gainBase_ = clampGain(gainOf(track));
    setGain(track, dragGain(*gainBase_, dy, gainTrackHeight(track)));
}

void TimelineLanes::dragMusicChip(double dx)
{
    if (!musicBase_) {
        musicBase_ = finiteOr(state_.audioSettings().musicStart, 0);
        gestures_.musicChipDragged = true;
    }
    // The music row repaints with the changed settings (and the chip's dragged look).
    setMusicStart(std::max(*musicBase_ + dx / (w() / snapshot_.d), 0.0));
}

void TimelineLanes::overlayChipTap(int index)
{
    const auto& overlays = state_.overlays();
    if (index >= 0 && index < static_cast<int>(overlays.size()))
        state_.selectedOverlayID = overlays[static_cast<std::size_t>(index)].id;
}

void TimelineLanes::selectSliceUnderBand(const TimelineHit& band)
{
    if (band.index < 0 || band.item != LaneItemKind::sliceChip) return;
    TimelineHit under = band;
    under.kind = TimelineHit::Kind::laneItem;
    if (const auto chip = chipForHit(state_, snapshot_, under); chip && chip->kind == ChipKind::slice)
        state_.selectSlice(chip->id);
}

void TimelineLanes::pressLaneElement(const TimelineHit& hit, double x)
{
    switch (hit.kind) {
    case TimelineHit::Kind::gainLine:
        // A press anywhere on a slice selects it, on the gain band too: an earlier selection
        // left in place would be what Delete removes.
        selectSliceUnderBand(hit);
        // The drag starts at the first contact: a press that does not move still delivers the
        // gain shown (snapped to 100% near it).
        gainBase_.reset();
        gestures_.gainTrack = hit.track;
        dragVolumeLine(hit.track, 0);
        viewport()->update();
        break;
    case TimelineHit::Kind::laneGround:
        if (hit.groundClick == GroundClick::laneDrag) seekToX(x, w(), snapshot_.d);
        break;
    case TimelineHit::Kind::laneItem:
        if (isEditableChip(hit.item)) pressChip(hit);
        break;
    default:
        break;
    }
}

void TimelineLanes::dragLaneElement(const TimelineHit& hit, double x, QPointF delta)
{
    switch (hit.kind) {
    case TimelineHit::Kind::gainLine:
        dragVolumeLine(hit.track, delta.y());
        break;
    case TimelineHit::Kind::musicChip:
        if (musicBase_ || std::hypot(delta.x(), delta.y()) >= kMusicDragStart) dragMusicChip(delta.x());
        break;
    case TimelineHit::Kind::laneGround:
        if (hit.groundClick == GroundClick::laneDrag) seekToX(x, w(), snapshot_.d);
        break;
    case TimelineHit::Kind::laneItem:
        if (chips_->pressed()) dragChip(QPointF(x - pressContentX_, delta.y()));
        break;
    default:
        break;
    }
}

void TimelineLanes::releaseLaneElement(const TimelineHit& hit, double x)
{
    switch (hit.kind) {
    case TimelineHit::Kind::gainLine:
        gainBase_.reset();
        gestures_.gainTrack.reset();
        // The drag's last content goes to disk now, not after the writer's delay.
        state_.writeProjectFilesSoon();
        viewport()->update();
        break;
    case TimelineHit::Kind::musicChip:
        if (musicBase_) {
            musicBase_.reset();
            gestures_.musicChipDragged = false;
            state_.writeProjectFilesSoon();
            viewport()->update();
        } else if (!moved_) {
            // The chip's drag does not take taps: they seek as on the row's background.
            tapped({TimelineHit::Kind::area}, x);
        }
        break;
    case TimelineHit::Kind::laneItem: {
        if (chips_->pressed()) {
            releaseChip(QPointF(x - pressContentX_, 0));
            break;
        }
        if (moved_) break;
        switch (hit.item) {
        case LaneItemKind::overlayChip:
            overlayChipTap(hit.index);
            break;
        default: {
            // Chips without gestures of their own yet: the tap reaches their lane.
            TimelineHit ground = hit;
            ground.kind = hit.groundClick == GroundClick::selectTrack ? TimelineHit::Kind::laneRow
                                                                      : TimelineHit::Kind::laneGround;
            tapped(ground, x);
            break;
        }
        }
        break;
    }
    default:
        break;
    }
}

void TimelineLanes::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const double x = contentX(event->position().x());
        const TimelineHit hit =
            hitTest(snapshot_.hitInput(w(), state_.currentTime(), blade(), playheadShown()), x, event->position().y());
        if (hit.kind == TimelineHit::Kind::gainLine) {
            press_ = {};
            gainBase_.reset();
            gestures_.gainTrack.reset();
            setGain(hit.track, 1.0);
            viewport()->update();
            event->accept();
            return;
        }
        // An editable subtitle's double click opens its edit popover.
        if (hit.kind == TimelineHit::Kind::laneItem && hit.item == LaneItemKind::subtitleChip &&
            chips_->doubleClick(snapshot_, hit)) {
            press_ = {};
            event->accept();
            return;
        }
    }
    mousePressEvent(event);
}

void TimelineLanes::updateWaveformsAround(double oldTime, double newTime)
{
    const int track = snapshot_.trackOf(TimelineV3TrackKind::audio);
    if (track < 0) return;
    const LaneContents& lane = snapshot_.lanes[static_cast<std::size_t>(track)];
    const TimelineRow* row = snapshot_.laneRow(track);
    if (lane.items.empty() || !row) return;
    const double d = snapshot_.d;
    const double x0 = xForTime(std::min(oldTime, newTime), w(), d);
    const double x1 = xForTime(std::max(oldTime, newTime), w(), d);
    auto update = [&](double left, double right) {
        const double vl = viewportX(left);
        viewport()->update(QRect(static_cast<int>(std::floor(vl)) - 1, static_cast<int>(std::floor(row->y)),
                                 static_cast<int>(std::ceil(right - left)) + 3, static_cast<int>(std::ceil(row->height)) + 1));
    };
    // The bright part ends at the playhead in every block.
    update(x0, x1);
    // The grown bars, while playing (or when playing starts or stops): the blocks under the
    // playhead's old and new places.
    if (!state_.isPlaying() && oldTime != newTime) return;
    for (const double t : {oldTime, newTime}) {
        const auto [first, last] = lane.inView(xForTime(t, w(), d), xForTime(t, w(), d), w(), d);
        for (std::size_t i = first; i < last; ++i) {
            const LaneItem& item = lane.items[i];
            if (item.start <= t && t <= item.start + item.length) update(item.x(w(), d), item.x(w(), d) + item.width(w(), d));
        }
    }
}

}  // namespace zv
