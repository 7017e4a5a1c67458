// Widgets need a QApplication; the offscreen platform draws them without a display (also while
// the tests are only being listed).

#include <QApplication>
#include <QPalette>
#include <cstdlib>

#include <gtest/gtest.h>

#include "base/numeric_locale.h"

namespace {

// The tests share one application: a test that changes its palette (a main window sets it for
// its theme) and leaves it so changes what every later test's texts are drawn on. Such a test
// fails, and the next one starts from the platform's palette again.
class ApplicationPaletteKept : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (QApplication::palette() == platform_) return;
        ADD_FAILURE() << "the test left the application's palette changed";
        QApplication::setPalette(platform_);
    }

private:
    const QPalette platform_ = QApplication::palette();
};

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    zv::keepPointDecimalNumbers();  // as the programs do
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ApplicationPaletteKept);
    return RUN_ALL_TESTS();
}
