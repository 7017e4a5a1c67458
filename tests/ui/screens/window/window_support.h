#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "support/x_server.h"

namespace zv::testing {

// The private X server of this test process; null when Xvfb could not start.
extern XvfbServer* display;
// The test user's empty home folder.
extern std::filesystem::path home;

// Runs the event loop until `done` holds (two minutes at most, for a loaded machine).
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::minutes(2))
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace zv::testing
