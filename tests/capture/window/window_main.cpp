// The indicator and chooser tests run on a private Xvfb through Qt's xcb platform (the test environment
// defaults to offscreen). Listing the tests needs no display.

#include <cstdlib>

#include <QApplication>

#include <gtest/gtest.h>

#include "base/numeric_locale.h"
#include "support/private_display.h"
#include "window_test_support.h"

namespace zv::testing {

XvfbServer* display = nullptr;

}  // namespace zv::testing

int main(int argc, char** argv)
{
    const auto server = zv::testing::startPrivateDisplay(argc, argv, 1280, 720);
    zv::testing::display = server.get();

    QApplication app(argc, argv);
    zv::keepPointDecimalNumbers();  // as the programs do
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    zv::testing::display = nullptr;
    return result;
}
