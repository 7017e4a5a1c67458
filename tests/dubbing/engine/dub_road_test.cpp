#include <gtest/gtest.h>

#include "dubbing/engine/dub_road.h"

namespace zv {
namespace {
using namespace DubbingEngine;

// One rule for the application, the dub tool and the status rows: the exact "legacy" asks for
// the fixed-voice road; else an OpenAI key or a relay address takes the current road; a road
// without its key is refused, and says which key it needs.
TEST(DubRoadRule, ChoosesTheRoadAndRefusesOneWithoutItsKey)
{
    struct Case {
        std::optional<std::string> stored;
        bool openAI;
        bool relay;
        bool elevenLabs;
        DubRoad road;
        bool requested;
        const char* refusal;  // the key named by the refusal; none: taken
    };
    const Case cases[] = {
        {std::nullopt, true, false, false, DubRoad::precise, false, nullptr},
        {"", true, false, true, DubRoad::precise, false, nullptr},
        {" legacy", true, false, false, DubRoad::precise, false, nullptr},
        {"Legacy", true, false, false, DubRoad::precise, false, nullptr},
        {"legacy", true, false, true, DubRoad::fixedVoice, true, nullptr},
        {"legacy", false, false, true, DubRoad::fixedVoice, true, nullptr},
        {std::nullopt, false, false, true, DubRoad::fixedVoice, false, nullptr},
        {"legacy", true, false, false, DubRoad::fixedVoice, true, "ElevenLabs key missing"},
        {"legacy", false, false, false, DubRoad::fixedVoice, true, "ElevenLabs key missing"},
        {std::nullopt, false, false, false, DubRoad::fixedVoice, false,
         "Enter your OpenAI key first under AI Dubbing Engine, or set a relay address there"},
        // A relay carries the current road without the OpenAI key, before the ElevenLabs key
        // would take the fixed-voice one; "legacy" still asks for the fixed-voice road.
        {std::nullopt, false, true, false, DubRoad::precise, false, nullptr},
        {"", false, true, true, DubRoad::precise, false, nullptr},
        {"legacy", false, true, true, DubRoad::fixedVoice, true, nullptr},
        {"legacy", false, true, false, DubRoad::fixedVoice, true, "ElevenLabs key missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<absent>") + (c.openAI ? " openai" : "") + (c.relay ? " relay" : "") +
                     (c.elevenLabs ? " elevenlabs" : ""));
        const DubRoadChoice choice =
            chooseDubRoad(c.stored, {.openAIKey = c.openAI, .relay = c.relay, .elevenLabsKey = c.elevenLabs});
        EXPECT_EQ(choice.road, c.road);
        EXPECT_EQ(choice.requested, c.requested);
        ASSERT_EQ(choice.refusal.has_value(), c.refusal != nullptr);
        if (!c.refusal) continue;
        EXPECT_EQ(choice.refusal->domain, "Zorvella.Dubbing");
        EXPECT_EQ(choice.refusal->code, 60);
        ASSERT_TRUE(choice.refusal->failure);
        EXPECT_EQ(choice.refusal->failure->key.rfind(c.refusal, 0), 0u) << choice.refusal->failure->key;
    }
}

}  // namespace
}  // namespace zv
