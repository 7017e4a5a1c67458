#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/numeric_locale.h"

namespace zv {
namespace {

// What Qt's application object does on a Portuguese desktop, then what every program does
// after it: numbers are written and read with the point again, messages keep the desktop's
// language.
TEST(NumericLocale, NumbersKeepThePointOnADecimalCommaDesktop)
{
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "pt_BR.UTF-8"), nullptr) << "the dependency script makes this locale";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 2.35);
    EXPECT_STREQ(text, "2,35") << "the desktop's own notation";

    keepPointDecimalNumbers();
    std::snprintf(text, sizeof text, "%.2f", 2.35);
    EXPECT_STREQ(text, "2.35");
    EXPECT_DOUBLE_EQ(std::strtod("2.35", nullptr), 2.35);
    EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "pt_BR.UTF-8");
    std::setlocale(LC_ALL, before.c_str());
}

}  // namespace
}  // namespace zv
