// The player delivers its callbacks through the Qt event loop of the main thread.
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
