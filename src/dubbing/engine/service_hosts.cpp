/*
 * Maps each speech service to its display name, its public base address and the environment
 * variable that overrides it. It also resolves the base in force: the variable's trimmed value
 * when one is set, otherwise the default. An override loses its trailing slashes and must pass the
 * network layer's URL check. Otherwise the call fails, naming the variable.
 */
#include "dubbing/engine/service_hosts.h"

#include <cstdlib>

#include "dubbing/engine/dub_error.h"
#include "dubbing/engine/text_utils.h"
#include "net/http_client.h"

namespace zv::DubbingEngine {

const char* serviceName(SpeechService service)
{
    switch (service) {
    case SpeechService::openAI: return "OpenAI";
    case SpeechService::fish: return "Fish Audio";
    case SpeechService::cartesia: return "Cartesia";
    case SpeechService::minimax: return "MiniMax";
    case SpeechService::elevenLabs: return "ElevenLabs";
    }
    // Reached only for a value outside the listed enum cases.
    return "the service";
}

std::string defaultServiceBase(SpeechService service)
{
    switch (service) {
    case SpeechService::openAI: return "https://api.openai.com";
    case SpeechService::fish: return "https://api.fish.audio";
    case SpeechService::cartesia: return "https://api.cartesia.ai";
    case SpeechService::minimax: return "https://api.minimax.io";
    case SpeechService::elevenLabs: return "https://api.elevenlabs.io";
    }
    return {};
}

const char* serviceBaseVariable(SpeechService service)
{
    switch (service) {
    case SpeechService::openAI: return "ZORVELLA_OPENAI_BASE";
    case SpeechService::fish: return "ZORVELLA_FISH_BASE";
    case SpeechService::cartesia: return "ZORVELLA_CARTESIA_BASE";
    case SpeechService::minimax: return "ZORVELLA_MINIMAX_BASE";
    case SpeechService::elevenLabs: return "ZORVELLA_ELEVENLABS_BASE";
    }
    return "";
}

Result<std::string> serviceBaseURL(SpeechService service)
{
    const char* variable = serviceBaseVariable(service);
    const char* value = std::getenv(variable);
    std::string base = value ? detail::trimWhitespaceAndNewlines(value) : std::string();
    // An unset or blank variable falls back to the default, which skips the URL check.
    if (base.empty()) return defaultServiceBase(service);
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (!net::checkServiceURL(base))
        return fail(dubFailure("%@ is not an https address (plain http is allowed only to this computer)",
                               {std::string(variable)}));
    return base;
}

}  // namespace zv::DubbingEngine
