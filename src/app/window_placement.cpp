#include "app/window_placement.h"

#include <algorithm>
#include <charconv>

#include <cstdlib>
#include <functional>
#include <memory>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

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

// What the X server says about the window now, with the window manager's state for it.
struct ServerView {
    bool viewable = false;
    // Maximized (in either direction), full screen or hidden, as the window manager has it.
    bool managedOutOfNormal = false;
    QRect content;
};

template <class T>
using XReply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    XReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Keeps the window's normal place: the one rectangle the window returns to from maximized, and
// that a take (hide and show) and the next start bring it back to.
//
// The toolkit's own normal geometry cannot be trusted on X11: the window manager answers a
// maximize with a configure of the whole screen and a change of _NET_WM_STATE in either order,
// and the toolkit learns both later still, so it can take the maximized rectangle for the
// normal one; and its geometry lags the server's by whatever events it has not read yet. So a
// place is only taken from the X server itself, and only while the window is viewable (managed
// and framed by the window manager, when there is one), the window manager does not hold it
// maximized, full screen or hidden, and the program has asked for no such state either (a
// change it asked for and the manager has not made yet). Looked at again at every configure,
// state change and map of the window, and whenever the place is asked for: no timers.
class PlacementKeeper final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit PlacementKeeper(QWidget& window) : QObject(&window), window_(window)
    {
        setObjectName(QStringLiteral("zvPlacementKeeper"));
        window.installEventFilter(this);
        if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
            connection_ = x11->connection();
        if (connection_) {
            netWmState_ = internAtom(connection_, "_NET_WM_STATE");
            maximizedVert_ = internAtom(connection_, "_NET_WM_STATE_MAXIMIZED_VERT");
            maximizedHorz_ = internAtom(connection_, "_NET_WM_STATE_MAXIMIZED_HORZ");
            fullScreen_ = internAtom(connection_, "_NET_WM_STATE_FULLSCREEN");
            hidden_ = internAtom(connection_, "_NET_WM_STATE_HIDDEN");
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
    }
    ~PlacementKeeper() override
    {
        if (connection_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    static PlacementKeeper* of(const QWidget& window)
    {
        return window.findChild<PlacementKeeper*>(QStringLiteral("zvPlacementKeeper"), Qt::FindDirectChildrenOnly);
    }

    // The program puts the window at `normal`: that is its place until the window manager has
    // shown it somewhere (possibly elsewhere: it may keep a window on the screen).
    void placed(const QRect& normal)
    {
        take(normal);
        maximized_ = QRect();
    }

    // The normal place as known now (the server asked once more); invalid while none is known.
    QRect normal()
    {
        look();
        return beforeTheMaximize();
    }

    // The window's rectangle on the screen now, while it is viewable and the window manager
    // holds it in the normal state (not while it maximizes it, whatever the toolkit believes).
    std::optional<QRect> shownNormalAt() const
    {
        const std::optional<ServerView> view = serverView();
        if (!view || !view->viewable || view->managedOutOfNormal) return std::nullopt;
        return view->content;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowStateChange:
            case QEvent::Show:
                look();
                break;
            default:
                break;
            }
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !window_.internalWinId()) return false;
        const auto id = static_cast<xcb_window_t>(window_.internalWinId());
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY:
            if (reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == id) look();
            break;
        case XCB_MAP_NOTIFY:
            if (reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == id) look();
            break;
        case XCB_REPARENT_NOTIFY:
            if (reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window == id) look();
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (property->window == id && property->atom == netWmState_) look();
            break;
        }
        default:
            break;
        }
        return false;  // only watched, never taken
    }

private:
    // Takes the window's place when it can be trusted as its normal one.
    void look()
    {
        if (!window_.isVisible()) return;
        const std::optional<ServerView> view = serverView();
        if (!view || !view->viewable) return;
        if (view->managedOutOfNormal) {
            maximized_ = view->content;
            return;
        }
        // A state the program asked for and the window manager has not answered yet.
        if (window_.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
        if (const QRect before = beforeTheMaximize(); before != normal_) {
            while (!taken_.empty() && taken_.back() != before) taken_.pop_back();
            normal_ = before;
            if (!taken_.empty()) taken_.pop_back();
        }
        maximized_ = QRect();
        if (!view->content.isEmpty()) take(view->content);
    }

    void take(const QRect& place)
    {
        if (place == normal_) return;
        if (normal_.isValid()) taken_.push_back(normal_);
        if (taken_.size() > kKept) taken_.erase(taken_.begin());
        normal_ = place;
    }

    // A window manager may configure the window to the whole screen before it sets the state
    // that says it is maximized, in steps (moved, then resized): the places taken last are then
    // the maximized rectangle itself and the steps towards it (its corner at the old size, or
    // its size at the old corner). The normal place is the one before them. Only when the last
    // place taken is the maximized rectangle: a window the user moved to the screen's corner
    // and then maximized keeps that corner.
    QRect beforeTheMaximize() const
    {
        if (!maximized_.isValid() || normal_ != maximized_) return normal_;
        for (auto it = taken_.rbegin(); it != taken_.rend(); ++it)
            if (it->topLeft() != maximized_.topLeft() && it->size() != maximized_.size()) return *it;
        return normal_;
    }

    std::optional<ServerView> serverView() const
    {
        if (!connection_) {
            // No X server to ask (another platform): the toolkit's word is all there is.
            ServerView view;
            view.viewable = window_.isVisible();
            view.managedOutOfNormal = false;
            view.content = window_.geometry();
            return view;
        }
        const auto id = static_cast<xcb_window_t>(window_.internalWinId());
        if (!id) return std::nullopt;
        xcb_connection_t* c = connection_;
        const xcb_window_t root = rootOf(c, id);
        if (root == XCB_WINDOW_NONE) return std::nullopt;
        // Asked together: one round trip, and one moment of the server's.
        const auto attributesCookie = xcb_get_window_attributes(c, id);
        const auto geometryCookie = xcb_get_geometry(c, id);
        const auto stateCookie = xcb_get_property(c, 0, id, netWmState_, XCB_ATOM_ATOM, 0, 64);
        const auto rootCookie = xcb_translate_coordinates(c, id, root, 0, 0);
        XReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, attributesCookie, nullptr),
                                                             &std::free);
        XReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr), &std::free);
        XReply<xcb_get_property_reply_t> state(xcb_get_property_reply(c, stateCookie, nullptr), &std::free);
        XReply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(c, rootCookie, nullptr),
                                                     &std::free);
        if (!attributes || !geometry || !at) return std::nullopt;
        ServerView view;
        view.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        view.content = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
        if (state && state->format == 32 && state->type == XCB_ATOM_ATOM) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(state.get()));
            const int count = xcb_get_property_value_length(state.get()) / 4;
            for (int i = 0; i < count; ++i)
                if (atoms[i] != XCB_ATOM_NONE && (atoms[i] == maximizedVert_ || atoms[i] == maximizedHorz_ ||
                                                  atoms[i] == fullScreen_ || atoms[i] == hidden_))
                    view.managedOutOfNormal = true;
        }
        return view;
    }

    // The root window of the window's screen (learnt once: the window never changes screens
    // of one X display with the toolkit's single-screen setup).
    xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t id) const
    {
        if (root_ == XCB_WINDOW_NONE) {
            XReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr),
                                                      &std::free);
            if (geometry) root_ = geometry->root;
        }
        return root_;
    }

    QWidget& window_;
    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t netWmState_ = XCB_ATOM_NONE;
    xcb_atom_t maximizedVert_ = XCB_ATOM_NONE;
    xcb_atom_t maximizedHorz_ = XCB_ATOM_NONE;
    xcb_atom_t fullScreen_ = XCB_ATOM_NONE;
    xcb_atom_t hidden_ = XCB_ATOM_NONE;
    mutable xcb_window_t root_ = XCB_WINDOW_NONE;
    QRect normal_;
    // The places taken before `normal_`, the latest last: for a maximized rectangle taken too early.
    static constexpr std::size_t kKept = 4;
    std::vector<QRect> taken_;
    // The window's rectangle while the window manager last held it maximized (full screen,
    // hidden); invalid once it is seen normal again.
    QRect maximized_;
};

PlacementKeeper& keeperOf(QWidget& window)
{
    if (PlacementKeeper* keeper = PlacementKeeper::of(window)) return *keeper;
    return *new PlacementKeeper(window);
}

// Runs its action once, when the window is first exposed after it is shown (framed and placed by
// the window manager), then removes itself.
class OnFirstExposure : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Show) {
            // The native window exists from here on; it is mapped after this event.
            if (QWindow* handle = window_.windowHandle(); handle && handle != watchedHandle_) {
                handle->installEventFilter(this);
                watchedHandle_ = handle;
            }
        } else if (watched == watchedHandle_ && event->type() == QEvent::Expose && watchedHandle_->isExposed()) {
            finish();
            action_();
        }
        return false;
    }

    bool finished() const { return finished_; }

    // Detached at once; the action never runs.
    void finish()
    {
        window_.removeEventFilter(this);
        if (watchedHandle_) watchedHandle_->removeEventFilter(this);
        finished_ = true;
        deleteLater();
    }

protected:
    OnFirstExposure(QWidget& window, std::function<void()> action)
        : QObject(&window), window_(window), action_(std::move(action))
    {
        window.installEventFilter(this);
    }

private:
    QWidget& window_;
    std::function<void()> action_;
    QWindow* watchedHandle_ = nullptr;
    bool finished_ = false;
};

// A place is fitted before the window manager has framed the window, with a frame assumed; a
// frame it then adds on another side (or thicker), or content that raised the window's
// minimum in the meantime, could still leave part of the window off the screen. Once the window
// is first exposed (framed and placed) its place is checked again with the real frame and the
// real size; it moves only when part of it is off the screens.
void recheckPlace(QWidget& window)
{
    if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
    const QWindow* handle = window.windowHandle();
    // No window manager, no frame: the place fitted before is the window's place.
    if (!handle || handle->frameMargins().isNull()) return;
    // Where the server shows it: the toolkit's geometry can lag behind, or be off by the
    // frame, right after the window manager framed the window. And the toolkit can report
    // the normal state for a moment while the manager is maximizing the window: a move
    // then would undo the maximize.
    QRect now = window.geometry();
    if (PlacementKeeper* keeper = PlacementKeeper::of(window)) {
        const std::optional<QRect> shown = keeper->shownNormalAt();
        if (!shown) return;
        now = *shown;
    }
    const QRect kept = placeOnScreens(window, now, handle->frameMargins());
    if (kept != now) setPlace(window, kept);
}

class RecheckOnceFramed final : public OnFirstExposure {
public:
    explicit RecheckOnceFramed(QWidget& window) : OnFirstExposure(window, [&window] { recheckPlace(window); }) {}
};

// A maximize asked of a window before the window manager has framed it can reach the manager
// before the window's normal place does: the manager then remembers the whole screen as the place
// to restore to, and un-maximizing leaves a screen-sized window. So a hidden window is maximized
// once it is first exposed, framed at its normal place.
class MaximizeOnceExposed final : public OnFirstExposure {
public:
    explicit MaximizeOnceExposed(QWidget& window)
        : OnFirstExposure(window, [&window] { window.setWindowState(window.windowState() | Qt::WindowMaximized); })
    {
    }
};

template <typename Armed>
Armed* armedOn(const QWidget& window)
{
    for (QObject* child : window.children())
        if (auto* armed = dynamic_cast<Armed*>(child); armed && !armed->finished()) return armed;
    return nullptr;
}

void maximizeOnceShown(QWidget& window)
{
    if (window.isVisible()) {
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
        return;
    }
    if (!armedOn<MaximizeOnceExposed>(window)) new MaximizeOnceExposed(window);
}

void cancelPendingMaximize(QWidget& window)
{
    if (MaximizeOnceExposed* armed = armedOn<MaximizeOnceExposed>(window)) armed->finish();
}

// Arms one RecheckOnceFramed for a window about to be shown (one at a time).
void recheckOnceFramed(QWidget& window)
{
    if (window.isVisible() || armedOn<RecheckOnceFramed>(window)) return;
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

void keepPlacement(QWidget& window) { keeperOf(window); }

WindowPlacement placementOf(const QWidget& window)
{
    WindowPlacement placement;
    placement.maximized = window.isMaximized() || armedOn<MaximizeOnceExposed>(window) != nullptr;
    if (PlacementKeeper* keeper = PlacementKeeper::of(window))
        if (const QRect normal = keeper->normal(); normal.isValid()) {
            placement.normal = normal;
            return placement;
        }
    // A window whose place nobody keeps, or that has had none yet: the toolkit's word.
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
    cancelPendingMaximize(window);
    if (window.windowState() & Qt::WindowMaximized) window.setWindowState(window.windowState() & ~Qt::WindowMaximized);
    keeperOf(window).placed(normal);
    setPlace(window, normal);
    if (placement.maximized) maximizeOnceShown(window);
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
    // then keeps it normal): it comes back at its normal place and is maximized once exposed there.
    applyPlacement(window, placement);
    window.show();
}

}  // namespace zv
