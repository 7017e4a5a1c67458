#pragma once
// The keys a run sends with its requests, checked before the run sends or writes anything, so a
// missing key costs nothing: no paid request goes out for a run that would fail later on.
//
// Every read goes through readSetting (and the relay address through relayBaseURL), afresh on
// each call; the secret store may wait on the keyring, so call these from a worker. Any thread.

#include <string>

#include "base/error.h"

namespace zv::DubPipeline {

// The speech provider a run will speak with, as makeTTSProvider chooses it.
struct SpeechProviderChoice {
    std::string name;        // "fish", "cartesia" or "minimax"
    std::string title;       // "Fish Audio", "Cartesia" or "MiniMax"
    std::string keySetting;  // "zorvella.fishKey", ...
    std::string keyFile;     // "fish.key", ... in "~/.zorvella"
    bool relayCarries = false;  // the relay speaks for this provider without a key
    bool operator==(const SpeechProviderChoice&) const = default;
};

SpeechProviderChoice chosenSpeechProvider();
// The choice for a stored provider value ("cartesia", "minimax"; anything else is Fish Audio).
SpeechProviderChoice speechProviderFor(const std::string& value);

// Whether the provider can be reached: its key is set, or (Fish Audio) a relay carries it.
bool speechProviderReady(const SpeechProviderChoice& provider);
// Whether OpenAI requests can be made: a key, or a relay.
bool openAIReady();

// Fails with the "speech provider key missing" description naming the provider.
Status checkSpeechProviderKey();
// Fails with the "OpenAI key missing" description.
Status checkOpenAIKeyOrRelay();

}  // namespace zv::DubPipeline
