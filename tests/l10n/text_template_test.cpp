#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "l10n/text_template.h"

namespace zv {
namespace {

TEST(TextTemplateTest, FillsEveryAcceptedPlaceholder) {
    const struct {
        const char* text;
        std::vector<TemplateArg> args;
        const char* expected;
    } cases[] = {
        {"%d clicks captured", {12}, "12 clicks captured"},
        {"Rendering… %d%%", {42}, "Rendering… 42%"},
        {"%.1f s · %d clicks", {3.25, 7}, "3.2 s · 7 clicks"},
        {"%.1f s", {2.96}, "3.0 s"},
        {"%.0f%%", {99.6}, "100%"},
        {"%.2f", {int64_t{3}}, "3.00"},
        {"%d", {int64_t{-5}}, "-5"},
        {"Dubbing failed: %@", {std::string("50% done: %d")}, "Dubbing failed: 50% done: %d"},
        {"no placeholders", {}, "no placeholders"},
        {"%@%@", {std::string("a"), std::string("b")}, "ab"},
    };
    for (const auto& c : cases) {
        const auto filled = fillTemplate(c.text, c.args);
        ASSERT_TRUE(filled.has_value()) << c.text << ": " << filled.error().description;
        EXPECT_EQ(*filled, c.expected) << c.text;
    }
}

TEST(TextTemplateTest, RefusesWhatPrintfWouldMisread) {
    const struct {
        const char* text;
        std::vector<TemplateArg> args;
    } cases[] = {
        {"%s", {std::string("x")}},           // not an accepted placeholder
        {"%n", {12}},                         // would write through a pointer in printf
        {"100%", {}},                         // stray percent sign at the end
        {"%5d", {12}},                        // width is not accepted
        {"%d clicks", {}},                    // missing value
        {"%d clicks", {1, 2}},                // surplus value
        {"%d clicks", {std::string("1")}},    // text for an integer
        {"%d clicks", {1.5}},                 // number for an integer
        {"failed: %@", {12}},                 // integer for a text
        {"%.1f s", {std::string("1.0")}},     // text for a number
    };
    for (const auto& c : cases) {
        const auto filled = fillTemplate(c.text, c.args);
        EXPECT_FALSE(filled.has_value()) << c.text;
        if (!filled) {
            EXPECT_EQ(filled.error().domain, "Zorvella.L10n");
        }
    }
}

TEST(TextTemplateTest, NonFiniteNumbersStillGiveText) {
    EXPECT_EQ(fillTemplate("%.1f", {std::numeric_limits<double>::quiet_NaN()}).value_or("?"), "nan");
    EXPECT_EQ(fillTemplate("%.1f", {std::numeric_limits<double>::infinity()}).value_or("?"), "inf");
    EXPECT_EQ(fillTemplate("%.0f", {1e300}).value_or("?").size(), 301u);
}

TEST(TextTemplateTest, PlaceholdersAreListedInOrder) {
    EXPECT_EQ(templatePlaceholders("Rendering… %d%%"), (std::vector<std::string>{"%d", "%%"}));
    EXPECT_EQ(templatePlaceholders("%.1f s · %d clicks"), (std::vector<std::string>{"%.1f", "%d"}));
    EXPECT_EQ(templatePlaceholders("plain"), std::vector<std::string>{});
    EXPECT_FALSE(templatePlaceholders("Click to reset to 100%"));
    EXPECT_FALSE(templatePlaceholders("%x"));
}

// A faulty translation must never be trusted with the values: it is replaced by the English text.
TEST(TextTemplateTest, TranslationWithOtherPlaceholdersFallsBackToEnglish) {
    const std::string english = "%.1f s · %d clicks";
    const struct {
        const char* translated;
        std::vector<TemplateArg> args;
        const char* expected;
    } cases[] = {
        {"%.1f 秒 · 点击 %d 次", {2.0, 3}, "2.0 秒 · 点击 3 次"},      // matching: translated
        {"点击 %d 次 · %.1f 秒", {2.0, 3}, "2.0 s · 3 clicks"},        // swapped order
        {"%.1f 秒", {2.0, 3}, "2.0 s · 3 clicks"},                     // one missing
        {"%.1f 秒 · %@ %d", {2.0, 3}, "2.0 s · 3 clicks"},             // one extra
        {"%.1f 秒 · %s 次", {2.0, 3}, "2.0 s · 3 clicks"},             // printf-only directive
        {"%.1f 秒 · 点击 %d 次", {std::string("x")}, "%.1f 秒 · 点击 %d 次"},  // caller's values wrong
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fillTranslatedTemplate(c.translated, english, c.args), c.expected) << c.translated;
    }
}

}  // namespace
}  // namespace zv
