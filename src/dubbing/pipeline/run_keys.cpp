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
// not text, that is told rather than taken for no key. Fails with `missing` when no key is set.
Status checkKeyToSend(const DubbingEngine::SettingReading& reading, const std::string& title, const std::string& missing)
{
    if (!reading.value.empty()) {
        if (auto problem = DubbingEngine::serviceKeyProblem(title, reading.value)) return fail(v5Error(*problem));
        return {};
    }
    if (!reading.notTextFile.empty()) return fail(v5Error(DubbingEngine::keyFileNotText(title, reading.notTextFile)));
    return fail(v5Error(missing));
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
                          "缺少语音服务商密钥:请在“语言”标签页的“AI 配音引擎”中填写 " + provider.title + " 密钥。");
}

Status checkOpenAIKeyOrRelay()
{
    const auto reading = openAIReading();
    if (usesRelay(reading.value)) return {};
    return checkKeyToSend(reading, "OpenAI",
                          "缺少 OpenAI 密钥:请在“语言”标签页的“AI 配音引擎”中填写,或在那里设置中转地址。");
}

Status checkOpenAIKeyFile()
{
    const auto reading = openAIReading();
    if (reading.value.empty() && !reading.notTextFile.empty())
        return fail(v5Error(DubbingEngine::keyFileNotText("OpenAI", reading.notTextFile)));
    return {};
}

}  // namespace zv::DubPipeline
