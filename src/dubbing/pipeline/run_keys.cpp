#include "dubbing/pipeline/run_keys.h"

#include "dubbing/engine/service_settings.h"
#include "dubbing/pipeline/speech_requests.h"

namespace zv::DubPipeline {
namespace {

using DubbingEngine::readServiceKey;
using DubbingEngine::ServiceKey;

// The key a run will send: present, sendable as it is, and when absent because its file is
// not text or cannot be read, that is told rather than taken for no key. Fails with `missing` when no key is set.
Status checkKeyToSend(const DubbingEngine::ServiceKeyReading& reading, const std::string& title, FailureText missing)
{
    if (!reading.value.empty()) {
        if (auto problem = DubbingEngine::serviceKeyProblem(title, reading.value)) return fail(v5Failure(*problem));
        return {};
    }
    if (reading.problem) return fail(v5Failure(*reading.problem));
    return fail(v5Failure(std::move(missing)));
}

SpeechProviderChoice choice(std::string name, bool relayCarries, ServiceKey key)
{
    const DubbingEngine::ServiceKeyPlace place = DubbingEngine::serviceKeyPlace(key);
    return {std::move(name), place.title, place.setting, place.file, relayCarries, key};
}

}  // namespace

SpeechProviderChoice speechProviderFor(const std::string& value)
{
    if (value == "cartesia") return choice("cartesia", false, ServiceKey::cartesia);
    if (value == "minimax") return choice("minimax", false, ServiceKey::minimax);
    return choice("fish", true, ServiceKey::fish);
}

SpeechProviderChoice chosenSpeechProvider()
{
    return speechProviderFor(DubbingEngine::readSetting("zorvella.ttsProvider", "tts_provider"));
}

Status checkSpeechProviderKey()
{
    const SpeechProviderChoice provider = chosenSpeechProvider();
    const auto reading = readServiceKey(provider.key);
    // The relay speaks for Fish Audio without the key, which then is never sent.
    if (provider.relayCarries && usesRelay(reading.value)) return {};
    return checkKeyToSend(reading, provider.title,
                          {"Speech provider key missing: enter the %@ key under AI Dubbing Engine in the Languages tab.",
                           {provider.title}});
}

Status checkOpenAIKeyOrRelay()
{
    const auto reading = readServiceKey(ServiceKey::openAI);
    if (usesRelay(reading.value)) return {};
    return checkKeyToSend(reading, "OpenAI",
                          {"OpenAI key missing: enter it under AI Dubbing Engine in the Languages tab, or set a relay "
                           "address there.",
                           {}});
}

Status checkOpenAIKeyFile()
{
    if (auto reading = readServiceKey(ServiceKey::openAI); reading.problem) return fail(v5Failure(std::move(*reading.problem)));
    return {};
}

}  // namespace zv::DubPipeline
