#pragma once
// Where each speech service is reached. The public host by default; an environment
// variable points one service elsewhere (a test server, a regional host):
// ZORVELLA_OPENAI_BASE, ZORVELLA_FISH_BASE, ZORVELLA_CARTESIA_BASE, ZORVELLA_MINIMAX_BASE,
// ZORVELLA_ELEVENLABS_BASE. An override must be https, or http to this machine; anything
// else is refused with a clear error rather than silently replaced by the public host.
// A base has no trailing "/"; request paths are appended to it.

#include <string>

#include "base/error.h"

namespace zv::DubbingEngine {

enum class SpeechService { openAI, fish, cartesia, minimax, elevenLabs };

// The service's name as its users know it, e.g. "OpenAI", "Fish Audio".
const char* serviceName(SpeechService service);

// The public base address, e.g. "https://api.openai.com".
std::string defaultServiceBase(SpeechService service);
// The environment variable that overrides it.
const char* serviceBaseVariable(SpeechService service);

// The base in force (read afresh on every call).
Result<std::string> serviceBaseURL(SpeechService service);

}  // namespace zv::DubbingEngine
