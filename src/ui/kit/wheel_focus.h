#pragma once
// Controls inside a scrolling panel that act on the mouse wheel (pop-up pickers, sliders, spin
// boxes) change with it only once the user has focused them, by a click or the Tab key. Over a
// control without focus the wheel scrolls the panel, as it does over a label: a turn to read
// further down must never choose a provider or a language as a closed picker passes under the
// pointer.
//
// Thread: main thread (widgets).

class QWidget;

namespace zv {

// Gives `control` focus by click and Tab only (the wheel no longer focuses it) and hands a wheel
// turn over it, while it has no focus, on to the widgets it lies in.
void takeWheelOnlyWhenFocused(QWidget* control);

}  // namespace zv
