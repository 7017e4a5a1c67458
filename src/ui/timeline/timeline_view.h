#pragma once
// The editor's multi-track timeline: the track rail at the left, the lanes area beside it
// (ruler, lanes, music row, playhead, blade layer) and the plain-letter keys A, B, [, ], N.
// It holds no project data: it reads the application state and changes it only through the
// state's fields and actions. Main thread only.

#include <optional>
#include <utility>

#include <QWidget>

#include "app/app_state.h"
#include "ui/timeline/timeline_geometry.h"

class QShortcut;

namespace zv {

class TimelineLanes;
class TrackRail;

class TimelineView : public QWidget {
    Q_OBJECT
public:
    explicit TimelineView(AppState& state, double spacing = kTimelineSpacing, double railW = kRailWidth,
                          QWidget* parent = nullptr);

    double spacing() const { return spacing_; }
    double railW() const { return railW_; }
    // The blade pointer's x in the lanes area and the blade drag's range (see TimelineLanes).
    std::optional<double> hoverX() const;
    std::optional<std::pair<double, double>> dragRange() const;

    TrackRail* rail() const { return rail_; }
    TimelineLanes* lanes() const { return lanes_; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    // The plain-letter keys A, B, [, ], N.
    void timelineShortcuts();
    void addShortcut(Qt::Key key, std::function<void()> action);

    AppState& state_;
    double spacing_;
    double railW_;
    TrackRail* rail_ = nullptr;
    TimelineLanes* lanes_ = nullptr;
};

}  // namespace zv
