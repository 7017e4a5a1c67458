#pragma once
// Test programs with windows run on their own Xvfb through Qt's xcb platform, so they never
// touch the developer's display; without Xvfb (or when only listing the tests) they run
// offscreen.

#include <cstdlib>
#include <cstring>
#include <memory>

#include "support/x_server.h"

namespace zv::testing {

// Call before the QApplication is made. Returns the running server, or null when the tests
// run offscreen.
inline std::unique_ptr<XvfbServer> startPrivateDisplay(int argc, char** argv, int width, int height)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            return nullptr;
        }
    auto server = std::make_unique<XvfbServer>(width, height);
    if (!server->ok()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return nullptr;
    }
    server->exportDisplay();
    server->reportAtAbruptExit();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return server;
}

}  // namespace zv::testing
