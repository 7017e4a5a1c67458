#pragma once
// The panels of a selected zoom segment and of a selected slice. Each finds its item by the
// selected id whenever it reads or writes, so a list that changed meanwhile is never written
// at a stale index.

#include <QLabel>
#include <QPushButton>

#include "ui/inspector/form_parts.h"
#include "ui/inspector/param_slider.h"

namespace zv {

class AppState;

class SegmentPanel : public InspectorPage {
    Q_OBJECT
public:
    explicit SegmentPanel(AppState& state, QWidget* parent = nullptr);
    void refresh() override;

    ParamSlider* zoomSlider() const { return zoomSlider_; }
    QLabel* timesLabel() const { return times_; }
    QPushButton* positionButton(int index) const { return positions_.at(static_cast<std::size_t>(index)); }
    QPushButton* deleteButton() const { return delete_; }
    QWidget* details() const { return details_; }

private:
    AppState& state_;
    QWidget* details_;
    ParamSlider* zoomSlider_;
    QLabel* times_;
    std::vector<QPushButton*> positions_;
    QPushButton* delete_;
};

class SlicePanel : public InspectorPage {
    Q_OBJECT
public:
    explicit SlicePanel(AppState& state, QWidget* parent = nullptr);
    void refresh() override;

    QLabel* timesLabel() const { return times_; }
    QPushButton* deleteButton() const { return delete_; }
    QLabel* keepOneHint() const { return hint_; }
    QWidget* details() const { return details_; }

private:
    AppState& state_;
    QWidget* details_;
    QLabel* times_;
    QPushButton* delete_;
    QLabel* hint_;
};

}  // namespace zv
