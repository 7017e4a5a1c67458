#pragma once
// The voice clone of each speech provider (the providers' cloneVoice): once per provider
// the project's reference audio is uploaded and the identifier the service returns is
// saved in the settings ("zorvella.fishVoiceID", "zorvella.minimaxVoiceID",
// "zorvella.cartesiaVoiceID"); a saved non-empty identifier answers every later call
// without a key, a file or the network. A failed clone saves nothing and logs nothing.
//
// The reference audio goes only to the chosen service, or, for Fish Audio by the relay
// rule, to the configured relay.

#include <string>

namespace zv::DubPipeline {

// The saved identifier of a provider ("fish", "minimax", "cartesia"), empty when none.
std::string savedVoiceID(const std::string& settingKey);

// "zorvella_" + the first 12 characters of a new upper-case UUID.
std::string newMiniMaxVoiceID();

}  // namespace zv::DubPipeline
