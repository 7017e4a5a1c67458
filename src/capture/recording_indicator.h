#pragma once
// What a running take shows: a violet ring around the recorded region and a small dark pill with
// a blinking dot, the elapsed time, the click count and a stop button, and beside the pill a
// note when the take has a warning. Both are frameless
// windows above all others, on every desktop, without a taskbar entry, placed outside the
// recorded region where the screen allows (indicator_placement.h). When nothing has room and a
// system tray answers, a tray icon with the time, the clicks and Stop stands in for the pill, and
// its message for a note that has no room.
//
// Threads: the main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "capture/indicator_placement.h"
#include "platform/capture_content.h"

#include <QSystemTrayIcon>
#include <QWidget>

namespace zv {

class RecNoteView;

class RecordingIndicator : public QObject {
    Q_OBJECT
public:
    // `monitors`: the monitors' rectangles (root coordinates); by default the desktop's screens.
    explicit RecordingIndicator(std::function<std::vector<CaptureRect>()> monitors = nullptr, QObject* parent = nullptr);
    ~RecordingIndicator() override;

    // Replaces any shown windows: shows them for `region` (top-left coordinates) and restarts the
    // elapsed time and the click count at 0.
    void show(const CaptureRect& region, double primaryPointHeight);
    // Removes the windows and stops the timer; elapsed and clicks keep their values.
    void hide();

    double elapsed() const { return elapsed_; }
    int clicks() const { return clicks_; }
    void setClicks(int clicks);
    void addClick() { setClicks(clicks_ + 1); }

    // Shows a warning of the running take while the indicator is shown: in a note beside the
    // pill, outside the recorded region where the screen has room; else, or when the tray icon
    // stands in for the pill, as the tray icon's message where the desktop has a tray. A later
    // warning replaces the note.
    void showWarning(const QString& text);

    // What the stop button does; nothing when unset.
    std::function<void()> onStop;
    void pressStop();

    // "m:ss" of the whole seconds; minutes are not wrapped into hours.
    static QString formatElapsed(double seconds);

    // The shown windows (null while hidden or when there is none); for tests.
    QWidget* borderWindow() const { return border_; }
    QWidget* pillWindow() const { return pill_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    RecNoteView* warningWindow() const;
    bool timerRunning() const { return timer_.isActive(); }

signals:
    void elapsedChanged(double elapsed);
    void clicksChanged(int clicks);

private:
    void tick();
    void setElapsed(double elapsed);
    // Shows the tray icon with the time, the clicks and Stop, once.
    void showTray();
    void updateTray();

    std::function<std::vector<CaptureRect>()> monitors_;
    double elapsed_ = 0;
    int clicks_ = 0;
    QTimer timer_;
    std::optional<double> startTime_;  // steady seconds of the last show
    QPointer<QWidget> border_;
    QPointer<QWidget> pill_;
    QPointer<QSystemTrayIcon> tray_;
    QPointer<RecNoteView> note_;
    CaptureRect region_;  // the recorded region of the last show
};

}  // namespace zv
