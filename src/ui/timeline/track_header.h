#pragma once
// One header of the track rail: the kind's label, the track's switches, the selection look; a
// click outside the switches selects the track. Main thread only.

#include <QWidget>

#include "app/app_state.h"
#include "ui/kit/text_runs.h"
#include "ui/timeline/track_rail_rules.h"

class QToolButton;

namespace zv {

class TrackHeader : public QWidget, public TextRunSource {
    Q_OBJECT
public:
    TrackHeader(AppState& state, TimelineV3Track track, bool selected, bool lineOn, QWidget* parent = nullptr);

    const TimelineV3Track& track() const { return track_; }
    bool selected() const { return selected_; }
    // The switch, or null when the kind has none.
    QToolButton* button(HeaderButton which) const;
    QList<TextRun> textRuns() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void clicked(HeaderButton which);
    QRect labelRect() const;
    QFont labelFont() const;

    AppState& state_;
    TimelineV3Track track_;
    bool selected_;
    bool lineOn_;
    bool pressed_ = false;
    std::vector<std::pair<HeaderButton, QToolButton*>> buttons_;
};

}  // namespace zv
