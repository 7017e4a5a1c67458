#include "render/hex_color.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(HexColor, ReadsLikeTheScannerTheTextsWereWrittenFor)
{
    struct Case {
        const char* text;
        int r, g, b;
    };
    const Case cases[] = {
        {"#B385F0", 179, 133, 240},
        {"B385F0", 179, 133, 240},         // without "#"
        {" \t#3EC5FF \t", 62, 197, 255},  // spaces and tabs around
        {"#3ec5ff", 62, 197, 255},
        {"#FFF", 0, 15, 255},             // three digits are the number 0xFFF
        {"#80FF0000", 255, 0, 0},         // eight digits keep their last six
        {"#FF00GG", 0, 255, 0},           // reads up to the first non-digit: 0xFF00
        {"0x3EC5FF", 62, 197, 255},       // the scanner's optional prefix
        {"", 0, 0, 0},
        {"#", 0, 0, 0},
        {"not a colour", 0, 0, 0},
        {"##FFFFFF", 0, 0, 0},            // only one "#" is dropped
        {"#FFFFFFFFFFFFFFFFFF", 255, 255, 255},  // overflow saturates
    };
    for (const Case& c : cases) {
        const Color ci = ciColorFromHex(c.text);
        EXPECT_NEAR(ci.r * 255, c.r, 1e-9) << '"' << c.text << '"';
        EXPECT_NEAR(ci.g * 255, c.g, 1e-9) << '"' << c.text << '"';
        EXPECT_NEAR(ci.b * 255, c.b, 1e-9) << '"' << c.text << '"';
        EXPECT_EQ(ci.a, 1.0);
        const QColor ns = nsColorFromHex(c.text);
        EXPECT_EQ(ns, QColor(c.r, c.g, c.b)) << '"' << c.text << '"';
        EXPECT_EQ(ns.alpha(), 255);
    }
}

}  // namespace
}  // namespace zv
