/*
 * Keeps the last 64 button presses the Qt application read from X in a ring buffer, through a
 * native event filter installed once on the main thread, and answers whether a given press is
 * among them. Core and XInput 2 presses are both kept, so a press matches in whichever form the
 * application saw it.
 */
#include "platform/own_window_presses.h"

#include <array>
#include <atomic>
#include <mutex>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace zv {
namespace {

struct Press {
    uint32_t time = 0;
    int16_t x = 0;
    int16_t y = 0;
};

class OwnPressLog final : public QAbstractNativeEventFilter {
public:
    explicit OwnPressLog(uint8_t xinputOpcode) : xinput_(xinputOpcode) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by another client; masking it treats such presses like
        // real ones.
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_BUTTON_PRESS) {
            const auto* p = reinterpret_cast<const xcb_button_press_event_t*>(event);
            keep(Press{p->time, p->root_x, p->root_y});
        } else if (kind == XCB_GE_GENERIC) {
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (ge->extension == xinput_ && ge->event_type == XCB_INPUT_BUTTON_PRESS) {
                const auto* p = reinterpret_cast<const xcb_input_button_press_event_t*>(event);
                // Root positions in 16.16 fixed point: the whole pixels are the core event's.
                keep(Press{p->time, static_cast<int16_t>(p->root_x >> 16), static_cast<int16_t>(p->root_y >> 16)});
            }
        }
        return false;  // only watched, never taken
    }

    bool pressed(uint32_t time, int16_t x, int16_t y) const
    {
        std::lock_guard lock(mutex_);
        for (const Press& p : presses_)
            if (p.time == time && p.x == x && p.y == y) return true;
        return false;
    }

private:
    void keep(Press press)
    {
        std::lock_guard lock(mutex_);
        presses_[next_] = press;
        // Wraps at 64, overwriting the oldest: after 65 presses the first one is gone.
        next_ = (next_ + 1) % presses_.size();
    }

    uint8_t xinput_;
    mutable std::mutex mutex_;
    // The latest presses: a monitor behind by more than this many clicks on our own windows
    // is not a case worth more memory.
    std::array<Press, 64> presses_{};
    size_t next_ = 0;
};

std::atomic<OwnPressLog*> theLog{nullptr};
std::once_flag made;

}  // namespace

void watchOwnWindowPresses(uint8_t xinputOpcode)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Returning before call_once leaves the flag unused, so a later call made once an application
    // exists can still install.
    if (!app) return;
    std::call_once(made, [&] {
        auto* log = new OwnPressLog(xinputOpcode);  // lives as long as the process
        auto install = [log] {
            if (QCoreApplication* a = QCoreApplication::instance()) a->installNativeEventFilter(log);
            // Published only after installation, so ownWindowPressed sees no log until the filter
            // is in place.
            theLog = log;
        };
        // From another thread the install is queued to the main thread's event loop; presses read
        // before it runs are not kept.
        if (QThread::currentThread() == app->thread()) install();
        else QMetaObject::invokeMethod(app, install, Qt::QueuedConnection);
    });
}

bool ownWindowPressed(uint32_t time, int16_t x, int16_t y)
{
    const OwnPressLog* log = theLog.load();
    return log && log->pressed(time, x, y);
}

}  // namespace zv
