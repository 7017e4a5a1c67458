#pragma once
// What the dubbing engine's rows say about the keys and the route of the next dub, worked out
// from one reading of the settings so the rules can be read (and tested) apart from the widgets.

#include <optional>
#include <string>

#include "base/error.h"
#include "dubbing/engine/service_settings.h"

namespace zv {

class L10n;

// The settings a dub's route depends on, read once through the service-setting reader.
struct DubEngineReading {
    DubbingEngine::SettingReading openAI;
    std::string provider;  // the stored choice as makeTTSProvider reads it ("" for the default)
    DubbingEngine::SettingReading providerKey;  // the chosen provider's key
    DubbingEngine::SettingReading elevenLabs;
    std::string relay;            // the relay address, trimmed, without user name or password; "" when none
    std::string relayShown;       // the relay address as the field shows it: its password masked
    // Why the relay address's user name and password are still in the settings file.
    std::optional<Error> relayProblem;
    bool forceRelay = false;      // "zorvella.forceBackend": the relay carries requests with a key too
    std::optional<std::string> dubPipeline;  // "zorvella.dubPipeline" as stored
    bool operator==(const DubEngineReading&) const = default;
};

// Reads every source. Blocks on the secret store: call it from a worker.
DubEngineReading readDubEngineSettings();

// "Saved", "From environment variable", "From key file" or "Not set".
std::string keySourceText(DubbingEngine::SettingSource source, const L10n& loc);

// The route the next dub takes (the rule a dub itself follows, chooseDubRoad), whether the
// relay carries its requests, and what it still lacks.
struct DubRouteStatus {
    bool precise = false;                // the current pipeline (else the fixed-voice one)
    std::string route;                   // "Next dub: …"
    std::optional<std::string> missing;  // "Still missing: …"; none when nothing is
    bool operator==(const DubRouteStatus&) const = default;
};
DubRouteStatus dubRouteStatus(const DubEngineReading& reading, const L10n& loc);

// The relay address as it is stored: trimmed; accepted when empty (no relay) or an https
// address (plain http only to this computer). The field's masked password counts as a password.
std::string trimmedRelayAddress(const std::string& input);
bool relayAddressAccepted(const std::string& trimmed);

}  // namespace zv
