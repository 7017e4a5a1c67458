/*
 * Tells chooseDubRoad whether each key is set now, and turns its refusal into the run's failure.
 */
#include "dubbing/engine/jobs/dub_road_keys.h"

#include "dubbing/engine/jobs/elevenlabs_client.h"
#include "dubbing/pipeline/run_keys.h"
#include "dubbing/pipeline/speech_requests.h"

namespace zv::DubbingEngine {

Result<DubRoadChoice> dubRoadForRun(const std::optional<std::string>& storedPipeline)
{
    DubRoadChoice choice = chooseDubRoad(storedPipeline, {.openAIKey = !DubPipeline::openAIKey().empty(),
                                                          .relay = !DubPipeline::relayBaseURL().empty(),
                                                          .elevenLabsKey = !elevenLabsKey().empty()});
    if (!choice.refusal) return choice;
    // When the fixed-voice road was not asked for, an unreadable OpenAI key file is reported
    // instead, since it is why no key was found.
    if (!choice.requested)
        if (auto readable = DubPipeline::checkOpenAIKeyFile(); !readable) return fail(readable.error());
    return fail(*choice.refusal);
}

}  // namespace zv::DubbingEngine
