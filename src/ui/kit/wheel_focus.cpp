#include "ui/kit/wheel_focus.h"

#include <QEvent>
#include <QWidget>

namespace zv {

namespace {

class WheelNeedsFocus final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel) return false;
        const auto* control = qobject_cast<QWidget*>(watched);
        if (!control || control->hasFocus()) return false;
        // Kept from the control but left unaccepted: the application offers a wheel turn from
        // the device to the parents in turn, up to the scroll area that holds the control.
        event->ignore();
        return true;
    }
};

}  // namespace

void takeWheelOnlyWhenFocused(QWidget* control)
{
    static WheelNeedsFocus filter;
    // A wheel-focus policy would focus the control before any filter sees the turn.
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(&filter);
}

}  // namespace zv
