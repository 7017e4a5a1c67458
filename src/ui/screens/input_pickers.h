#pragma once
// The home screen's capture inputs column (`inputPickers`): display, camera and microphone
// pickers with their switches, the live level bar, the smooth-cursor and zoom-source options,
// and the button opening the window chooser. Every value lives in the state, which stores it.
//
// Showing the column refreshes the device lists, then starts the microphone meter; hiding it
// stops the meter and drops the level to 0.
//
// Thread: main thread.

#include <QWidget>

#include "app/app_state.h"
#include "l10n/l10n.h"

namespace zv {

class DevicePicker;
class GlassButton;
class MicLevelBar;
class SegmentedPicker;
class SwitchToggle;
class ThemedLabel;

class InputPickers : public QWidget {
    Q_OBJECT

public:
    static constexpr int columnWidth = 390;

    InputPickers(AppState& state, L10n& loc, QWidget* parent = nullptr);

    // 390 wide, or what its texts need when a translation needs more.
    QSize sizeHint() const override;

    DevicePicker* displayPicker() const { return display_; }
    DevicePicker* cameraPicker() const { return camera_; }
    DevicePicker* micPicker() const { return mic_; }
    MicLevelBar* levelBar() const { return level_; }
    SwitchToggle* cameraSwitch() const { return cameraSwitch_; }
    SwitchToggle* micSwitch() const { return micSwitch_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* inputRow(const QString& symbol, ThemedLabel*& title, QWidget* picker, QWidget* extra, SwitchToggle* toggle);
    void refillDevices();
    void syncChoices();
    void retranslate();

    AppState& state_;
    L10n& loc_;
    DevicePicker* display_ = nullptr;
    DevicePicker* camera_ = nullptr;
    DevicePicker* mic_ = nullptr;
    MicLevelBar* level_ = nullptr;
    SwitchToggle* cameraSwitch_ = nullptr;
    SwitchToggle* micSwitch_ = nullptr;
    SwitchToggle* smoothCursor_ = nullptr;
    SegmentedPicker* zoomSource_ = nullptr;
    ThemedLabel* screenTitle_ = nullptr;
    ThemedLabel* cameraTitle_ = nullptr;
    ThemedLabel* micTitle_ = nullptr;
    ThemedLabel* zoomSourceTitle_ = nullptr;
    GlassButton* content_ = nullptr;
};

}  // namespace zv
