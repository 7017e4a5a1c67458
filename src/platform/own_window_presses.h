#pragma once
// The presses this process's own windows received, as the toolkit reads them from the X
// server. The pointer monitor judges a press by the windows at its position, which answers
// only while those windows are still there: the pill goes away on its stop button's click, the
// tray menu closes on its item's, and a monitor that reads the press later than the toolkit
// would find the desktop there. A press the toolkit received is known as ours in any case.

#include <cstdint>

namespace zv {

// Starts keeping the presses (once per process; later calls do nothing). `xinputOpcode` is
// the X server's major opcode of XInput, whose events the toolkit reads the pointer from. Any
// thread: the log is installed on the application's main thread; without an application it
// keeps nothing.
void watchOwnWindowPresses(uint8_t xinputOpcode);

// True when one of this process's windows received a press at server time `time` with the
// pointer at (x, y) on the root window.
bool ownWindowPressed(uint32_t time, int16_t x, int16_t y);

}  // namespace zv
