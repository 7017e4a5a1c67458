#pragma once
// The keys a run sends with its requests, checked before the run sends or writes anything, so a
// missing or malformed key costs nothing: no paid request goes out for a run that would fail
// later on.
//
// Every read goes through readServiceKey (and the relay address through relayBaseURL), afresh on
// each call; the secret store may wait on the keyring, so call these from a worker. Any thread.

#include <string>
#include <string_view>

#include "base/error.h"
#include "dubbing/engine/service_key_form.h"

namespace zv::DubPipeline {

// The speech provider a run will speak with, as makeTTSProvider chooses it.
struct SpeechProviderChoice {
    std::string name;        // "fish", "cartesia" or "minimax"
    std::string title;       // "Fish Audio", "Cartesia" or "MiniMax"
    std::string keySetting;  // "zorvella.fishKey", ...
    std::string keyFile;     // "fish.key", ... in "~/.zorvella"
    bool relayCarries = false;  // the relay speaks for this provider without a key
    DubbingEngine::ServiceKey key = DubbingEngine::ServiceKey::fish;  // read with readServiceKey
    bool operator==(const SpeechProviderChoice&) const = default;
};

SpeechProviderChoice chosenSpeechProvider();
// The choice for a stored provider value ("cartesia", "minimax"; anything else is Fish Audio).
SpeechProviderChoice speechProviderFor(const std::string& value);

// Fails, before anything is sent, when the key the chosen provider's requests would carry is
// missing (the "speech provider key missing" description naming the provider), malformed (a
// line break or NUL inside, longer than kMaxServiceKeyBytes, not UTF-8: the description names
// the provider and the fault, never the key), or unread because its key file is not text or
// cannot be read (naming the file, and the system's reason). A key the relay makes unneeded is
// not looked at.
Status checkSpeechProviderKey();
// The same for the OpenAI key; with a relay in use, nothing is needed. Missing: the "OpenAI
// key missing" description.
Status checkOpenAIKeyOrRelay();
// Fails only when no OpenAI key is set because "~/.zorvella/openai.key" is not text or cannot
// be read, naming the file: for a road that does without the key but would otherwise ask for it.
Status checkOpenAIKeyFile();

}  // namespace zv::DubPipeline
