/*
 * Checks JSON coding of a DubUnit: which keys a new unit writes and in what order, round trips
 * through compact and pretty text, and which missing or mistyped keys make reading fail. kUnit is
 * a complete valid unit without the optional subtitle keys. Each strict case reparses it, changes
 * or removes one key, and calls readJson directly.
 */
#include <optional>

#include <gtest/gtest.h>

#include "model/dub_unit.h"

namespace zv {
namespace {

using zv::readJson;

constexpr const char* kUnit = R"({"i": 3, "srcStart": 1.5, "srcEnd": 4.25, "gapAfter": 0.5, "srcText": "Hello there.",
  "tgtText": "Hola.", "placedStart": 1.6, "tgtDuration": 2.0, "stretch": 1.1, "flag": "tooLong", "slot": 3.25,
  "translated": true})";

TEST(DubUnitCoding, NewUnitWritesEveryFieldButTheSubtitleOverride)
{
    const auto j = toJson(DubUnit{});
    std::vector<std::string> keys;
    // Iterating the ordered object keeps written order, so the comparison checks key order as well
    // as key names.
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"i", "srcStart", "srcEnd", "gapAfter", "srcText", "tgtText",
                                              "placedStart", "tgtDuration", "stretch", "flag", "slot",
                                              "translated"}));
    EXPECT_EQ(j["stretch"], 1.0);
    EXPECT_EQ(j["translated"], true);
    EXPECT_EQ(j["flag"], "");
    EXPECT_EQ(j["tgtText"], "");
    // i must be written as a JSON integer, not a floating-point number.
    EXPECT_TRUE(j["i"].is_number_integer());
}

TEST(DubUnitCoding, RoundTripsCompactAndPrettyAlike)
{
    auto decoded = decodeJson<DubUnit>(kUnit);
    ASSERT_TRUE(decoded);
    DubUnit unit = *decoded;
    EXPECT_EQ(unit.i, 3);
    EXPECT_EQ(unit.flag, "tooLong");
    // subStart is optional and absent from kUnit.
    EXPECT_FALSE(unit.subStart);
    unit.subStart = 1.7;
    unit.subEnd = 3.9;
    const std::vector<DubUnit> list{unit, DubUnit{}};
    OrderedJson array = OrderedJson::array();
    for (const auto& u : list) array.push_back(toJson(u));
    // Both layouts must decode to the same list, including the optional subtitle fields set just
    // above.
    for (auto layout : {JsonLayout::compact, JsonLayout::pretty}) {
        auto back = decodeJson<std::vector<DubUnit>>(*encodeJson(array, JsonKeyOrder::declaration, layout));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, list);
    }
}

TEST(DubUnitCoding, StrictAboutRequiredKeysAndTypes)
{
    struct Case {
        const char* key;
        std::optional<Json> value;  // none: remove the key
        bool ok;
    };
    const Case cases[] = {
        {"translated", std::nullopt, false}, {"slot", std::nullopt, false}, {"i", 2.5, false},
        {"i", 2.0, true},                    {"stretch", "1", false},       {"subStart", Json(nullptr), true},
        {"subEnd", Json(1.25), true},        {"flag", 0, false},            {"tgtText", Json(nullptr), false},
        {"unknown", 5, true},
    };
    for (const auto& c : cases) {
        auto j = Json::parse(kUnit);
        if (c.value)
            j[c.key] = *c.value;
        else
            j.erase(c.key);
        DubUnit unit;
        std::string error;
        EXPECT_EQ(readJson(j, unit, error), c.ok) << c.key << " " << error;
    }
    // One bad unit fails the whole list.
    EXPECT_FALSE(decodeJson<std::vector<DubUnit>>(std::string("[") + kUnit + R"(, {"i": 1}])"));
}

}  // namespace
}  // namespace zv
