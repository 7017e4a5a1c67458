#pragma once

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "support/x_server.h"

namespace zv::testing {

// The private X server of this test process; null when Xvfb could not start.
extern XvfbServer* display;
// Whether openbox was started on it for the whole program.
extern bool windowManagerStarted;

// Runs the event loop until `done` holds (a minute at most, for a loaded machine).
inline bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace zv::testing
