#pragma once
// The road of a dub about to run (dubbing/engine/dub_road.h), with the keys read as the run
// will send them. Reads the secret store, which may wait on the keyring: call it from a
// worker. Any thread.

#include <optional>
#include <string>

#include "base/error.h"
#include "dubbing/engine/dub_road.h"

namespace zv::DubbingEngine {

// chooseDubRoad for `storedPipeline` ("zorvella.dubPipeline" as stored) with the OpenAI key
// (secret store, environment, key file), the relay address and the ElevenLabs key read now. A road without its
// key fails here, before any request; when the fixed-voice road was not asked for and the
// OpenAI key file is there but not text or unreadable, that is why the run has no key, and
// that is what the failure says.
Result<DubRoadChoice> dubRoadForRun(const std::optional<std::string>& storedPipeline);

}  // namespace zv::DubbingEngine
