#include "app/window_placement.h"

#include <algorithm>
#include <charconv>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace zv {

namespace {

constexpr std::string_view kMaximized = "maximized";

// Title bars of the usual window managers; used until the window has been framed once.
constexpr QMargins kAssumedFrame(0, 30, 0, 0);

// X11 keeps window positions in 16 signed bits and sizes in 16 bits (the same bounds as the
// recorder's --area): a saved text outside them is not a place this program wrote, and values
// near the int limits would overflow the rectangle arithmetic that keeps the window on a screen.
constexpr int kMinCoordinate = -32768;
constexpr int kMaxCoordinate = 32767;

std::vector<QRect> availableScreens()
{
    std::vector<QRect> screens;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) screens.push_back(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary) screens.push_back(screen->availableGeometry());
    return screens;
}

long long area(const QRect& r) { return r.isEmpty() ? 0 : static_cast<long long>(r.width()) * r.height(); }

// `outer` moved (and shrunk when larger) to lie within `screen`.
QRect fitInto(QRect outer, const QRect& screen)
{
    outer.setWidth(std::min(outer.width(), screen.width()));
    outer.setHeight(std::min(outer.height(), screen.height()));
    outer.moveLeft(std::clamp(outer.left(), screen.left(), screen.right() + 1 - outer.width()));
    outer.moveTop(std::clamp(outer.top(), screen.top(), screen.bottom() + 1 - outer.height()));
    return outer;
}

// The size the toolkit gives a window asked for `size`: at least its minimum (its layout's,
// the menu bar's height included; known before the window is first shown), at most its maximum.
QSize sizeTheWindowTakes(const QWidget& window, const QSize& size)
{
    const QSize minimum = window.minimumSize().expandedTo(window.minimumSizeHint());
    return size.expandedTo(minimum).boundedTo(window.maximumSize());
}

// The frame the window manager put around the window, or the assumed one while it has none.
QMargins frameOf(const QWidget& window)
{
    if (const QWindow* handle = window.windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    return kAssumedFrame;
}

// `normal` at the size the window will take, kept on the screens with `frame` around it.
QRect placeOnScreens(const QWidget& window, QRect normal, const QMargins& frame)
{
    normal.setSize(sizeTheWindowTakes(window, normal.size()));
    return keepOnScreens(normal, frame, availableScreens());
}

void setPlace(QWidget& window, const QRect& normal)
{
    window.setGeometry(normal);
    // The toolkit skips a geometry equal to the one it has; and a window whose place the window
    // manager chose (a first run, or a place the user dragged it to) is then mapped again with
    // no position hint, so the manager places it anew. Setting it on the native window always
    // marks the place as the program's.
    if (QWindow* handle = window.windowHandle()) handle->setGeometry(window.geometry());
}

// A place is fitted before the window manager has framed the window, with a frame assumed; a
// frame it then adds on another side (or thicker), or content that raised the window's
// minimum in the meantime, could still leave part of the window off the screen. Once the window
// is first exposed (framed and placed) its place is checked again with the real frame and the
// real size; it moves only when part of it is off the screens. Removes itself after that one check.
class RecheckOnceFramed : public QObject {
public:
    explicit RecheckOnceFramed(QWidget& window) : QObject(&window), window_(window)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Show) {
            // The native window exists from here on; it is mapped after this event.
            if (QWindow* handle = window_.windowHandle(); handle && handle != watchedHandle_) {
                handle->installEventFilter(this);
                watchedHandle_ = handle;
            }
        } else if (watched == watchedHandle_ && event->type() == QEvent::Expose && watchedHandle_->isExposed()) {
            recheck();
            window_.removeEventFilter(this);
            watchedHandle_->removeEventFilter(this);
            finished_ = true;
            deleteLater();
        }
        return false;
    }

    bool finished() const { return finished_; }

private:
    void recheck()
    {
        if (window_.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
        const QWindow* handle = window_.windowHandle();
        // No window manager, no frame: the place fitted before is the window's place.
        if (!handle || handle->frameMargins().isNull()) return;
        const QRect now = window_.geometry();
        const QRect kept = placeOnScreens(window_, now, handle->frameMargins());
        if (kept != now) setPlace(window_, kept);
    }

    QWidget& window_;
    QWindow* watchedHandle_ = nullptr;
    bool finished_ = false;
};

// Arms one RecheckOnceFramed for a window about to be shown (one at a time).
void recheckOnceFramed(QWidget& window)
{
    if (window.isVisible()) return;
    for (const QObject* child : window.children())
        if (const auto* armed = dynamic_cast<const RecheckOnceFramed*>(child); armed && !armed->finished()) return;
    new RecheckOnceFramed(window);
}

}  // namespace

std::string placementText(const WindowPlacement& placement)
{
    const QRect& r = placement.normal;
    std::string text = std::to_string(r.x()) + " " + std::to_string(r.y()) + " " + std::to_string(r.width()) + " " +
                       std::to_string(r.height());
    if (placement.maximized) text += " " + std::string(kMaximized);
    return text;
}

std::optional<WindowPlacement> parsePlacement(std::string_view text)
{
    int values[4] = {};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at == end || *at != ' ') return std::nullopt;
            ++at;
        }
        const auto [next, error] = std::from_chars(at, end, values[i]);
        if (error != std::errc()) return std::nullopt;
        at = next;
    }
    for (const int coordinate : {values[0], values[1]})
        if (coordinate < kMinCoordinate || coordinate > kMaxCoordinate) return std::nullopt;
    for (const int length : {values[2], values[3]})
        if (length < 1 || length > kMaxCoordinate) return std::nullopt;
    WindowPlacement placement;
    placement.normal = QRect(values[0], values[1], values[2], values[3]);
    const std::string_view rest(at, static_cast<std::size_t>(end - at));
    if (rest.empty()) return placement;
    if (rest.size() != kMaximized.size() + 1 || rest[0] != ' ' || rest.substr(1) != kMaximized) return std::nullopt;
    placement.maximized = true;
    return placement;
}

QRect keepOnScreens(const QRect& normal, const QMargins& frame, const std::vector<QRect>& screens)
{
    if (screens.empty() || normal.isEmpty()) return normal;
    const QRect outer = normal.marginsAdded(frame);
    for (const QRect& screen : screens)
        if (screen.contains(outer)) return normal;
    const QRect* home = nullptr;
    for (const QRect& screen : screens)
        if (screen.contains(outer.center())) {
            home = &screen;
            break;
        }
    if (!home) {
        long long best = 0;
        for (const QRect& screen : screens)
            if (const long long shared = area(screen.intersected(outer)); shared > best) {
                best = shared;
                home = &screen;
            }
    }
    QRect placed;
    if (home) {
        placed = fitInto(outer, *home);
    } else {
        // Its monitor is gone: the primary screen, centred.
        const QRect& primary = screens.front();
        placed = fitInto(outer, primary);
        placed.moveCenter(primary.center());
        placed = fitInto(placed, primary);
    }
    return placed.marginsRemoved(frame);
}

WindowPlacement placementOf(const QWidget& window)
{
    WindowPlacement placement;
    placement.maximized = window.isMaximized();
    const bool normal = !(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    placement.normal = normal || !window.normalGeometry().isValid() ? window.geometry() : window.normalGeometry();
    return placement;
}

WindowPlacement placementToSave(const QWidget& window)
{
    WindowPlacement placement = placementOf(window);
    placement.normal = placeOnScreens(window, placement.normal, frameOf(window));
    return placement;
}

void applyPlacement(QWidget& window, const WindowPlacement& placement)
{
    // Fitted at the size the window will really have: a saved size below its minimum grows to
    // the minimum after it is placed, to the right and down, past the screen's edge.
    const QRect normal = placeOnScreens(window, placement.normal, frameOf(window));
    if (window.windowState() & Qt::WindowMaximized) window.setWindowState(window.windowState() & ~Qt::WindowMaximized);
    setPlace(window, normal);
    if (placement.maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
    recheckOnceFramed(window);
}

WindowPlacement hideKeepingPlacement(QWidget& window)
{
    const WindowPlacement placement = placementOf(window);
    window.hide();
    return placement;
}

void showWithPlacement(QWidget& window, const WindowPlacement& placement)
{
    // A state set on a window while it is hidden does not always reach the window manager (openbox
    // then keeps it normal): it comes back at its normal place and is maximized once shown.
    applyPlacement(window, {placement.normal, false});
    window.show();
    if (placement.maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

}  // namespace zv
