/*
 * Drives the on-screen indicator of a running recording. show asks placeIndicator where the ring
 * and pill go for the region and the current monitors, opens the ring window and either a pill
 * window or a tray icon, and starts a half-second timer whose tick derives the elapsed time from
 * the steady clock. The elapsed time and click count live in fields, are announced through signals
 * and are copied into the tray tooltip. showWarning puts a note beside the pill or turns the text
 * into a tray message. hide closes everything and runs first in show and in the destructor, so
 * only one set of windows exists at a time.
 */
#include "capture/recording_indicator.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>

#include <cmath>

#include "capture/indicator_views.h"
#include "capture/mic_level.h"
#include "l10n/l10n.h"

namespace zv {

namespace {

// Each Qt screen's geometry becomes one CaptureRect, in Qt's screen order; this is the monitor
// list used when the constructor gets no function.
std::vector<CaptureRect> desktopScreens()
{
    std::vector<CaptureRect> rects;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        rects.push_back({static_cast<double>(g.x()), static_cast<double>(g.y()), static_cast<double>(g.width()),
                         static_cast<double>(g.height())});
    }
    return rects;
}

// A red disc 20 px across, centred with a 6 px margin in a transparent 32×32 pixmap.
QIcon recordingIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 59, 48));
    p.drawEllipse(QRectF(6, 6, 20, 20));
    return QIcon(pixmap);
}

}  // namespace

// An empty monitors function is replaced by desktopScreens, so monitors_ can always be called.
RecordingIndicator::RecordingIndicator(std::function<std::vector<CaptureRect>()> monitors, QObject* parent)
    : QObject(parent), monitors_(monitors ? std::move(monitors) : std::function<std::vector<CaptureRect>()>(desktopScreens))
{
    // With 500 ms ticks, the whole-second display trails the clock by at most half a second.
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

RecordingIndicator::~RecordingIndicator() { hide(); }

// Truncates toward zero, and NaN or infinity count as 0. Example: 125.9 gives 125, shown as
// "2:05"; 3725 gives "62:05".
QString RecordingIndicator::formatElapsed(double seconds)
{
    const long long s = std::isfinite(seconds) ? static_cast<long long>(seconds) : 0;
    return QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

void RecordingIndicator::setElapsed(double elapsed)
{
    elapsed_ = elapsed;
    emit elapsedChanged(elapsed_);
}

void RecordingIndicator::setClicks(int clicks)
{
    clicks_ = clicks;
    emit clicksChanged(clicks_);
    // Refreshes the tooltip at once rather than at the next tick.
    updateTray();
}

void RecordingIndicator::pressStop()
{
    if (onStop) onStop();
}

void RecordingIndicator::tick()
{
    // startTime_ is empty while hidden, so a late timeout changes nothing.
    if (!startTime_) return;
    setElapsed(steadySeconds() - *startTime_);
    updateTray();
}

void RecordingIndicator::show(const CaptureRect& region, double primaryPointHeight)
{
    hide();
    region_ = region;
    // The start time is taken before the counters are reset, so the first tick measures from this
    // show.
    startTime_ = steadySeconds();
    setElapsed(0);
    setClicks(0);

    const IndicatorPlacement place = placeIndicator(region, primaryPointHeight, monitors_());
    if (place.ring) {
        auto* ring = new BorderFrameView;
        // Each edge is rounded to the nearest whole pixel.
        ring->setGeometry(static_cast<int>(std::lround(place.ring->x)), static_cast<int>(std::lround(place.ring->y)),
                          static_cast<int>(std::lround(place.ring->width)), static_cast<int>(std::lround(place.ring->height)));
        markOnAllDesktops(*ring);
        ring->show();
        border_ = ring;
    }
    // With no room outside the region a tray icon, which no screen grab of the region records,
    // stands in for the pill where the desktop has a tray.
    if (place.pillInsideRegion && QSystemTrayIcon::isSystemTrayAvailable()) {
        showTray();
    } else {
        auto* pill = new RecPillView(*this);
        pill->move(static_cast<int>(std::lround(place.pill.x)), static_cast<int>(std::lround(place.pill.y)));
        markOnAllDesktops(*pill);
        pill->show();
        pill_ = pill;
    }
    timer_.start();
}

void RecordingIndicator::showTray()
{
    // There is at most one tray icon; a second call only returns.
    if (tray_) return;
    auto* tray = new QSystemTrayIcon(recordingIcon(), this);
    auto* menu = new QMenu;
    // The menu has no Qt parent, so it is tied to the tray's destruction instead.
    connect(tray, &QObject::destroyed, menu, &QObject::deleteLater);
    QAction* stop = menu->addAction(QString::fromStdString(L10n::shared().t(L10nKey::stopRecording)));
    connect(stop, &QAction::triggered, this, [this] { pressStop(); });
    tray->setContextMenu(menu);
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A plain click on the icon stops the recording, the same as the menu's Stop.
        if (reason == QSystemTrayIcon::Trigger) pressStop();
    });
    tray->show();
    tray_ = tray;
    updateTray();
}

void RecordingIndicator::updateTray()
{
    if (tray_) tray_->setToolTip(formatElapsed(elapsed_) + QStringLiteral(" · ") + QString::number(clicks_));
}

void RecordingIndicator::showWarning(const QString& text)
{
    // While the tray stands in for the pill, every warning goes to its message.
    if (tray_) {
        tray_->showMessage(QStringLiteral("Zorvella"), text, QSystemTrayIcon::Warning);
        return;
    }
    // Without a pill the indicator is hidden, so the warning is dropped.
    if (!pill_) return;
    if (note_) note_->close();
    auto* note = new RecNoteView(text);
    const QRect pill = pill_->frameGeometry();
    const NotePlacement place =
        placeNote({static_cast<double>(pill.x()), static_cast<double>(pill.y()), static_cast<double>(pill.width()),
                   static_cast<double>(pill.height())},
                  note->width(), note->height(), region_, monitors_());
    // A note with no room outside the region would be recorded; the tray's message, which no grab
    // of the region records, tells it instead where the desktop has a tray.
    if (!place.outsideRing && QSystemTrayIcon::isSystemTrayAvailable()) {
        // The note was created only to measure its size.
        delete note;
        // tray_ is null on this path, so this call creates the icon.
        showTray();
        tray_->showMessage(QStringLiteral("Zorvella"), text, QSystemTrayIcon::Warning);
        return;
    }
    note->move(static_cast<int>(std::lround(place.note.x)), static_cast<int>(std::lround(place.note.y)));
    markOnAllDesktops(*note);
    note->show();
    note_ = note;
}

RecNoteView* RecordingIndicator::warningWindow() const { return note_; }

void RecordingIndicator::hide()
{
    timer_.stop();
    startTime_.reset();
    if (note_) note_->close();
    note_ = nullptr;
    if (border_) border_->close();
    border_ = nullptr;
    if (pill_) pill_->close();
    pill_ = nullptr;
    if (tray_) {
        tray_->hide();
        // Deferred deletion lets hide run from inside one of the tray's own signal handlers, such
        // as the Stop action.
        tray_->deleteLater();
    }
    tray_ = nullptr;
}

}  // namespace zv
