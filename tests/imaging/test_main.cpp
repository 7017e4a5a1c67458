// Fonts, symbols and picture plugins need a QGuiApplication; the tests run without a display.
#include <QGuiApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "base/numeric_locale.h"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    zv::keepPointDecimalNumbers();  // as the programs do
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
