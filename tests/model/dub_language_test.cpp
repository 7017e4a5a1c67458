/*
 * Checks the fixed table of twelve dub languages, name lookups for known and unknown codes, and
 * that equality and hashing cover every field.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "model/dub_language.h"

namespace zv {
namespace {

TEST(DubLanguage, TableAndLookups)
{
    const auto& all = DubLanguage::all();
    ASSERT_EQ(all.size(), 12u);
    std::string codes;
    for (const auto& l : all) codes += l.code + " ";
    EXPECT_EQ(codes, "en zh ja ko es pt fr de it ru hi ar ");
    // Entries compare by code, name and short label together.
    EXPECT_EQ(all[10], (DubLanguage{"hi", "हिन्दी", "HI"}));

    struct Case {
        const char* code;
        const char* name;
        const char* shortLabel;
    };
    // Lookup is case-sensitive: "EN" is unknown and, like "pt-br" or "straße", comes back
    // upper-cased in full; an empty code stays empty and a leading space is kept.
    const Case cases[] = {
        {"ja", "日本語", "日"},   {"en", "English", "EN"}, {"ar", "العربية", "AR"},
        {"EN", "EN", "EN"},       {"pt-br", "PT-BR", "PT-BR"}, {"", "", ""},
        {" en", " EN", " EN"},    {"straße", "STRASSE", "STRASSE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DubLanguage::displayName(c.code), c.name) << c.code;
        EXPECT_EQ(DubLanguage::shortName(c.code), c.shortLabel) << c.code;
    }
}

TEST(DubLanguage, EqualityAndHashCoverEveryField)
{
    const DubLanguage ja = DubLanguage::all()[2];
    DubLanguage copy = ja;
    EXPECT_EQ(ja, copy);
    // Only the short label changes; the code stays "ja".
    copy.short_ = "JA";
    EXPECT_NE(ja, copy);  // same code, still different
    const std::unordered_set<DubLanguage> set(DubLanguage::all().begin(), DubLanguage::all().end());
    EXPECT_EQ(set.size(), 12u);
    EXPECT_TRUE(set.contains(ja));
    // The changed copy must not be found, although it shares the code of a set member.
    EXPECT_FALSE(set.contains(copy));
}

}  // namespace
}  // namespace zv
