#pragma once
// The panel of the selected sticker: what it shows, its text (text stickers), size, visible
// time from the playhead, stacking order and deletion. The sticker is found by the selected id
// at every action, never by an index kept from building: after a reorder an index would name
// another sticker.

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "model/overlay_layer.h"
#include "ui/inspector/form_parts.h"
#include "ui/inspector/param_slider.h"

namespace zv {

class AppState;

class OverlayPanel : public InspectorPage {
    Q_OBJECT
public:
    explicit OverlayPanel(AppState& state, QWidget* parent = nullptr);
    void refresh() override;

    QLabel* contentLabel() const { return content_; }
    QPlainTextEdit* textField() const { return text_; }
    ParamSlider* sizeSlider() const { return size_; }
    QLabel* rangeLabel() const { return range_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* endButton() const { return end_; }
    QPushButton* fullButton() const { return full_; }
    QPushButton* sendBackButton() const { return sendBack_; }
    QPushButton* bringForwardButton() const { return bringForward_; }
    QPushButton* deleteButton() const { return delete_; }
    QWidget* details() const { return details_; }

    void layerTextChanged();
    void setLayerTimeFromPlayhead(bool isStart);
    void fullRangeAction();
    void reorderLayer(int offset);
    void deleteLayerAction();

private:
    // Runs `edit` on the selected sticker, then saves and schedules the refresh; nothing when
    // no sticker is selected.
    void editLayer(const std::function<void(OverlayLayer&)>& edit);

    AppState& state_;
    QWidget* details_;
    QLabel* content_;
    QPlainTextEdit* text_;
    ParamSlider* size_;
    QLabel* range_;
    QPushButton* start_;
    QPushButton* end_;
    QPushButton* full_;
    QPushButton* sendBack_;
    QPushButton* bringForward_;
    QPushButton* delete_;
};

}  // namespace zv
