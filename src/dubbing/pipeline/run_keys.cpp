#include "dubbing/pipeline/run_keys.h"

#include "dubbing/engine/service_key_form.h"
#include "dubbing/engine/service_settings.h"
#include "dubbing/pipeline/speech_requests.h"

namespace zv::DubPipeline {
namespace {

DubbingEngine::SettingReading openAIReading()
{
    return DubbingEngine::readSettingWithSource("zorvella.openAIKey", "openai.key", "ZORVELLA_OPENAI_KEY");
}

// The key a run will send: present, sendable as it is, and when absent because its file is
// not text or cannot be read, that is told rather than taken for no key. Fails with `missing` when no key is set.
Status checkKeyToSend(const DubbingEngine::SettingReading& reading, const std::string& title, FailureText missing)
{
    if (!reading.value.empty()) {
        if (auto problem = DubbingEngine::serviceKeyProblem(title, reading.value)) return fail(v5Failure(*problem));
        return {};
    }
    if (auto problem = DubbingEngine::keyFileProblem(title, reading)) return fail(v5Failure(std::move(*problem)));
    return fail(v5Failure(std::move(missing)));
}

}  // namespace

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

Status checkSpeechProviderKey()
{
    const SpeechProviderChoice provider = chosenSpeechProvider();
    const auto reading = DubbingEngine::readSettingWithSource(provider.keySetting, provider.keyFile);
    // The relay speaks for Fish Audio without the key, which then is never sent.
    if (provider.relayCarries && usesRelay(reading.value)) return {};
    return checkKeyToSend(reading, provider.title,
                          {"Speech provider key missing: enter the %@ key under AI Dubbing Engine in the Languages tab.",
                           {provider.title}});
}

Status checkOpenAIKeyOrRelay()
{
    const auto reading = openAIReading();
    if (usesRelay(reading.value)) return {};
    return checkKeyToSend(reading, "OpenAI",
                          {"OpenAI key missing: enter it under AI Dubbing Engine in the Languages tab, or set a relay "
                           "address there.",
                           {}});
}

Status checkOpenAIKeyFile()
{
    if (auto problem = DubbingEngine::keyFileProblem("OpenAI", openAIReading())) return fail(v5Failure(std::move(*problem)));
    return {};
}

FailureText unsetKeyText(std::string_view title, const std::string& keySetting, const std::string& keyFile,
                         FailureText unset)
{
    const auto reading = keySetting == "zorvella.openAIKey"
                             ? openAIReading()
                             : DubbingEngine::readSettingWithSource(keySetting, keyFile);
    if (auto problem = DubbingEngine::keyFileProblem(title, reading)) return std::move(*problem);
    return unset;
}

}  // namespace zv::DubPipeline
