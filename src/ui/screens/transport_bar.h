#pragma once
// The strip between the editor's preview and its timeline: at the left edge the timeline tool
// menu and the edit buttons (Undo, Redo, Split, Delete), at the right edge the snapping and link
// toggles and the timeline zoom, and centred between them the play button with the time read-out
// and the voice conversion bar. When the centre row would touch either edge group it moves to a
// line of its own (and the right group under the left one when even they do not fit side by
// side), so no two controls ever overlap.
//
// Thread: main thread.

#include <functional>
#include <string>
#include <vector>

#include <QRect>
#include <QString>
#include <QWidget>

#include "app/app_state.h"
#include "l10n/l10n.h"
#include "ui/screens/voice_conversion_bar.h"

class QAction;
class QLabel;
class QSlider;
class QToolButton;

namespace zv {

class SnapLinkButtons;
class TimelineToolBar;

// "%02d:%04.1f" of whole minutes and the remaining seconds; a time that is not finite or is
// negative reads as 0.
QString timeReadoutText(double seconds);
// A slice selected (single or multiple) and at least two slices.
bool deleteEnabled(const AppState& state);
// One undo or redo step when the history has one, then the undo state republished.
void undoRedoStep(AppState& state, bool redo);

class TransportBar : public QWidget {
    Q_OBJECT

public:
    // `togglePlayback` is the editor's own (the canvas's screen card uses the same).
    TransportBar(AppState& state, L10n& loc, std::function<void()> togglePlayback, VoiceBarCommands voiceCommands,
                 QWidget* parent = nullptr);

    QWidget* editRowLeft() const { return edit_; }
    QWidget* timelineControls() const { return controls_; }
    QWidget* playbackRow() const { return playback_; }
    TimelineToolBar* timelineToolBar() const { return toolBar_; }
    SnapLinkButtons* snapLinkButtons() const { return snapLink_; }
    VoiceConversionBar* voiceConversionBar() const { return voice_; }
    QToolButton* undoButton() const { return undo_; }
    QToolButton* redoButton() const { return redo_; }
    QToolButton* splitButton() const { return split_; }
    QToolButton* deleteButton() const { return delete_; }
    QToolButton* playPauseButton() const { return play_; }
    QLabel* currentTimeLabel() const { return current_; }
    QLabel* durationLabel() const { return duration_; }
    QSlider* zoomSlider() const { return zoom_; }
    // Whether the centre row sits on a line of its own.
    bool playbackOnSecondLine() const { return twoLines_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void retranslate();
    void placeRows();
    bool needsTwoLines(int width) const;
    std::vector<std::pair<QWidget*, QRect>> arrange(int width) const;
    // The centre row: the play group, the voice bar and the balance that centres the voice bar on
    // one line; without the balance when the strip is narrower than that; stacked when even the
    // play group and the voice bar side by side do not fit.
    int fullCentreWidth() const;
    int narrowCentreWidth() const;
    int stackedCentreWidth() const;
    QSize centreSize(int width) const;

    AppState& state_;
    L10n& loc_;
    std::function<void()> togglePlayback_;
    QWidget* edit_;
    QWidget* controls_;
    QWidget* playback_;
    QWidget* playGroup_ = nullptr;
    QWidget* balance_ = nullptr;
    TimelineToolBar* toolBar_;
    SnapLinkButtons* snapLink_;
    VoiceConversionBar* voice_;
    QToolButton* undo_;
    QToolButton* redo_;
    QToolButton* split_;
    QToolButton* delete_;
    QToolButton* play_;
    QLabel* current_;
    QLabel* slash_;
    QLabel* duration_;
    QSlider* zoom_;
    bool twoLines_ = false;
};

// The editor's window-wide keys: Ctrl+B splits, Space plays and pauses, Delete and Backspace
// delete; each follows its button's enabled state, so a disabled button ignores its key, and
// Space, Delete and Backspace stay with a text field that has the focus. Undo and Redo keep the
// window menu's actions (one key may have only one action). The actions belong to `window`.
std::vector<QAction*> installEditorKeys(QWidget* window, TransportBar& bar);

}  // namespace zv
