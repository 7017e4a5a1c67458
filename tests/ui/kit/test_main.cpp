// Widgets need a QApplication; the offscreen platform draws them without a display (also while
// the tests are only being listed).

#include <QApplication>
#include <cstdlib>

#include <gtest/gtest.h>

#include "base/numeric_locale.h"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    zv::keepPointDecimalNumbers();  // as the programs do
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
