// The state's main-thread operations are queued on the Qt event loop; the tests drain it by hand.

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "base/numeric_locale.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    zv::keepPointDecimalNumbers();  // as the programs do
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
