#pragma once
// The lanes area: the ruler, one lane per visible track, the music row, the playhead and the
// blade layer, painted by one widget. Above a timeline scale of 1.01 it scrolls horizontally
// (the rail beside it stays). Pointer input goes through one arbiter (timeline_hits.h).
//
// Main thread only. Coordinates inside are points of the lanes area: x from the lanes' left
// edge (scrolled), y from the ruler's top.

#include <optional>
#include <utility>

#include <QAbstractScrollArea>
#include <QPointF>

#include "app/app_state.h"
#include "ui/kit/text_runs.h"
#include "ui/timeline/lane_gestures.h"
#include "ui/timeline/lane_paint_cache.h"
#include "ui/timeline/lanes_snapshot.h"

class QPainter;
#include <QRectF>

namespace zv {

class ChipInput;

struct RulerLabel;

class TimelineLanes : public QAbstractScrollArea, public TextRunSource {
    Q_OBJECT
public:
    TimelineLanes(AppState& state, double spacing, QWidget* parent = nullptr);

    // The drawn lane width for a lane part `w0` wide, and whether it scrolls.
    void setLaneWidths(const LaneWidths& widths);
    const LaneWidths& laneWidths() const { return widths_; }
    const LanesSnapshot& snapshot() const { return snapshot_; }

    // The blade pointer's x (clamped to 0 … w), none while it is outside the layer.
    std::optional<double> hoverX() const { return hoverX_; }
    // The range of a blade drag that moved more than 3 points.
    std::optional<std::pair<double, double>> dragRange() const { return dragRange_; }

    // Moves the playhead to the time under x (clamped to the edited duration) and seeks.
    void seekToX(double x, double w, double d);
    // The lanes-area x of a viewport x, and back.
    double contentX(double viewportX) const;
    double viewportX(double contentX) const;

    // Re-reads the state (tracks, flags, lists, heights) and repaints.
    void rebuild();

    // The slice, zoom-shot and subtitle chips' gestures and the subtitle edit popover.
    ChipInput* chips() const { return chips_; }
    // The box of the editable chip of `kind` at `index` of its source list (lanes-area
    // points), on the first lane that shows it; none when no lane does.
    std::optional<QRectF> chipBox(LaneItemKind kind, int index, bool editableSubtitle = true) const;

    // The ruler labels in view (viewport coordinates, which are this widget's).
    QList<TextRun> textRuns() const override;

signals:
    // The column's height or the scroll bar's presence changed.
    void geometryChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Painting, back to front (timeline_lanes_paint.cpp), of a rectangle of the viewport.
    void paintArea(QPainter& p, const QRect& viewportRect) const;
    void ruler(QPainter& p, const QRectF& exposed) const;
    void rulerTickLabel(QPainter& p, const RulerLabel& label) const;
    static QRectF labelBox(const RulerLabel& label);
    void laneRow(QPainter& p, const TimelineRow& row, const QRectF& exposed) const;
    void musicLane(QPainter& p, const TimelineRow& row) const;
    void playhead(QPainter& p) const;
    void bladeOverlayContent(QPainter& p) const;
    void bladeLineAt(QPainter& p, double x) const;

    void stateChanged(StateField field);
    // A new snapshot; repaints everything, or only the rows whose contents changed.
    void rebuildLanes(bool repaintAll);
    // Repaints the rows that differ from `old`; false when the layout itself changed.
    bool repaintChangedRows(const LanesSnapshot& old);
    void playheadMoved(double oldTime);
    void updateScrollRange();
    void updateStrip(double contentX, double halfWidth);
    bool playheadShown() const;
    bool blade() const;
    double w() const { return widths_.w; }
    double clampToLanes(double x) const;

    // Blade layer handlers.
    void bladeHover(double x);
    // The head's drag: the playhead follows the pointer from where the head was grabbed.
    void scrubPlayhead(double pointerX);
    void bladeLeave();
    void bladeDragChanged(double xs, double xc);
    void bladeDragEnded(double xs, double xc);
    void setHoverX(std::optional<double> x);
    // A tap that no element claimed: on a lane row, a lane ground or the area.
    void tapped(const TimelineHit& hit, double x);

    // The lanes' own elements (timeline_lanes_items.cpp): gain lines, the music chip, the
    // audio lane's scrub and the items' taps.
    void pressLaneElement(const TimelineHit& hit, double x);
    void dragLaneElement(const TimelineHit& hit, double x, QPointF delta);
    void releaseLaneElement(const TimelineHit& hit, double x);
    // The gain the line of `track` (or the music row) shows now, and a new one from its drag.
    double gainOf(int track) const;
    void setGain(int track, double value);
    double gainTrackHeight(int track) const;
    // A gain line's drag step: the gain when the drag began (`gainBase_`, set at the first
    // step) moved by dy points, snapped and clamped, handed to setGain.
    void dragVolumeLine(int track, double dy);
    // The music chip's drag step: musicStart = max(start when the drag began + dx / (w / d), 0).
    void dragMusicChip(double dx);
    // A click on a sticker chip selects that sticker and nothing else.
    void overlayChipTap(int index);
    // A press on a gain band that lies over a slice chip selects that slice.
    void selectSliceUnderBand(const TimelineHit& band);
    void setMusicStart(double start);
    // The editable chips (timeline_lanes_chips.cpp).
    void pressChip(const TimelineHit& hit);
    void dragChip(QPointF translation);
    void releaseChip(QPointF translation);
    void syncChipPopover();
    // The slice moved by its body, over every lane.
    void paintMovingSlice(QPainter& p, const QRectF& exposed) const;
    // Prepares the pictures painting needs for the current snapshot and width.
    void preparePictures();
    // Repaints the audio lane's strip between two playhead positions, and the block under the
    // playhead (its bars grow while playing).
    void updateWaveformsAround(double oldTime, double newTime);

    AppState& state_;
    double spacing_;
    LaneWidths widths_;
    LanesSnapshot snapshot_;
    LanePaintCache cache_;
    LaneGestures gestures_;
    ChipInput* chips_ = nullptr;
    double shownTime_ = 0;  // the playhead's time as last painted

    std::optional<double> hoverX_;
    std::optional<std::pair<double, double>> dragRange_;

    // The press being followed, as the arbiter judged it.
    TimelineHit press_;
    QPointF pressPos_;          // viewport coordinates
    double pressContentX_ = 0;  // lanes-area x at the press
    double grabOffset_ = 0;     // pointer x − playhead x at a head press
    bool moved_ = false;
    std::optional<double> gainBase_;   // the gain when the line's drag began
    std::optional<double> musicBase_;  // musicStart when the chip's drag began
};

}  // namespace zv
