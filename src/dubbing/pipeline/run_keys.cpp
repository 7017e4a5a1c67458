#include "dubbing/pipeline/run_keys.h"

#include "dubbing/engine/service_settings.h"
#include "dubbing/pipeline/speech_requests.h"

namespace zv::DubPipeline {

SpeechProviderChoice speechProviderFor(const std::string& value)
{
    if (value == "cartesia") return {"cartesia", "Cartesia", "zorvella.cartesiaKey", "cartesia.key", false};
    if (value == "minimax") return {"minimax", "MiniMax", "zorvella.minimaxKey", "minimax.key", false};
    return {"fish", "Fish Audio", "zorvella.fishKey", "fish.key", true};
}

SpeechProviderChoice chosenSpeechProvider()
{
    return speechProviderFor(DubbingEngine::readSetting("zorvella.ttsProvider", "tts_provider"));
}

bool speechProviderReady(const SpeechProviderChoice& provider)
{
    if (provider.relayCarries && !relayBaseURL().empty()) return true;
    return !DubbingEngine::readSetting(provider.keySetting, provider.keyFile).empty();
}

bool openAIReady() { return !openAIKey().empty() || !relayBaseURL().empty(); }

Status checkSpeechProviderKey()
{
    const SpeechProviderChoice provider = chosenSpeechProvider();
    if (speechProviderReady(provider)) return {};
    return fail(v5Failure("Speech provider key missing: enter the %@ key under AI Dubbing Engine in the Languages tab.", {provider.title}));
}

Status checkOpenAIKeyOrRelay()
{
    if (openAIReady()) return {};
    return fail(v5Failure("OpenAI key missing: enter it under AI Dubbing Engine in the Languages tab, or set a relay address there."));
}

}  // namespace zv::DubPipeline
