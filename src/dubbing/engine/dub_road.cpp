#include "dubbing/engine/dub_road.h"

#include "dubbing/engine/dub_error.h"

namespace zv::DubbingEngine {
namespace {

// Either an OpenAI key or a relay address carries the precise road: the refusal offers both.
constexpr const char* kNeedsOpenAIKey = "Enter your OpenAI key first under AI Dubbing Engine, or set a relay address "
                                        "there: precise translation and lip-sync alignment need one of them.";
constexpr const char* kNeedsElevenLabsKey = "ElevenLabs key missing: enter it under AI Dubbing Engine in the Languages tab.";

}  // namespace

DubRoadChoice chooseDubRoad(const std::optional<std::string>& storedPipeline, const DubRoadKeys& keys)
{
    DubRoadChoice choice;
    choice.requested = storedPipeline == "legacy";
    if (!choice.requested && (keys.openAIKey || keys.relay)) return choice;
    choice.road = DubRoad::fixedVoice;
    // Every line of the fixed-voice road is an ElevenLabs request: without the key each would
    // be refused in turn, so none is sent.
    if (!keys.elevenLabsKey) choice.refusal = dubFailure(choice.requested ? kNeedsElevenLabsKey : kNeedsOpenAIKey);
    return choice;
}

}  // namespace zv::DubbingEngine
