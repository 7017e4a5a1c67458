#include "dubbing/pipeline/tts_provider.h"

#include "dubbing/engine/service_settings.h"
#include "dubbing/pipeline/cartesia_tts.h"
#include "dubbing/pipeline/fish_tts.h"
#include "dubbing/pipeline/minimax_tts.h"

namespace zv {

std::unique_ptr<DubTTSProvider> makeTTSProvider()
{
    const std::string choice = DubbingEngine::readSetting("zorvella.ttsProvider", "tts_provider");
    if (choice == "cartesia") return std::make_unique<CartesiaTTS>();
    if (choice == "minimax") return std::make_unique<MiniMaxTTS>();
    return std::make_unique<FishTTS>();
}

}  // namespace zv
