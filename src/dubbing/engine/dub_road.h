#pragma once
// Which of the two dubbing pipelines the next dub of a language takes: the current one
// (transcription, translation and the chosen speech provider) or the fixed-voice one (the
// language's subtitles spoken line by line in one ElevenLabs voice). The application, the
// dub tool and the engine's status rows all ask this one rule, so what the status says is
// the road a dub then takes. Pure; any thread.

#include <optional>
#include <string>

#include "base/error.h"

namespace zv::DubbingEngine {

enum class DubRoad { precise, fixedVoice };

struct DubRoadChoice {
    DubRoad road = DubRoad::precise;
    // The fixed-voice road was asked for by the setting (else it is taken for want of both an
    // OpenAI key and a relay address).
    bool requested = false;
    // Set when the road lacks the key its requests carry: the dub is refused before any
    // request or file is made. The ElevenLabs key when the road was asked for, else "enter
    // your OpenAI key first, or set a relay address" (either would have chosen the current road).
    std::optional<Error> refusal;
    bool operator==(const DubRoadChoice&) const = default;
};

// What the road depends on besides the setting.
struct DubRoadKeys {
    bool openAIKey = false;      // an OpenAI key is set
    bool relay = false;          // a relay address is set: it carries the OpenAI requests without the key
    bool elevenLabsKey = false;  // an ElevenLabs key is set
};

// `storedPipeline` is "zorvella.dubPipeline" as stored (untrimmed; none when absent): only
// the exact "legacy" asks for the fixed-voice road. Otherwise an OpenAI key or a relay
// address takes the current road, and with neither the fixed-voice road is taken. The current
// road's own keys (the speech provider's) are its run's to check.
DubRoadChoice chooseDubRoad(const std::optional<std::string>& storedPipeline, const DubRoadKeys& keys);

}  // namespace zv::DubbingEngine
