#pragma once
// Wheel turns as a mouse gives them, and the value controls a turn could change.
//
// Thread: main thread, with a QApplication.

#include <functional>
#include <string>
#include <vector>

#include <QPoint>
#include <QString>

class QWidget;

namespace zv::testing {

// One notch (positive: away from the user, up) at `at` in `over`'s coordinates, delivered to the
// deepest shown widget there and marked as coming from the device: the application then applies
// the focus policies and offers an unaccepted turn to the parents, as for a real wheel.
void turnWheel(QWidget* over, QPoint at, int notches);

// A control a wheel turn could change, and what it shows now.
struct ValueControl {
    QWidget* widget = nullptr;
    std::function<QString()> value;
};

// The shown pop-up pickers, sliders (scroll bars left out), spin boxes and segmented pickers of
// the kit under `root`.
std::vector<ValueControl> valueControls(QWidget* root);

// The controls' values in one line ("value | value | ..."), to compare before and after a turn.
std::string valuesOf(const std::vector<ValueControl>& controls);

// Class, object name and accessible name, for a failure message.
std::string controlName(const QWidget* widget);

}  // namespace zv::testing
