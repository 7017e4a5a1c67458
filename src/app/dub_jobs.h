#pragma once
// The background work of dubbing: the engine calls the state makes (behind one set of
// functions, so tests can replace any of them), and the locks that keep two jobs from
// writing one language's files of one project at the same time.
//
// Threads: the engine functions block and run on a job's worker thread. JobLocks is
// shared by every worker of the state.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "dubbing/pipeline/silent_lines.h"
#include "model/dub_unit.h"

namespace zv {

using DubStepHandler = std::function<void(const std::string& step)>;

// The runs that send requests to outside services, each named after the member that does it.
enum class ServiceRun { transcribe, shorten, narrate, runV5, synthesize };

// The engine calls behind the dubbing commands. Unset members take the real engine's
// function.
struct DubbingServices {
    // Whether every key the run's requests need is available (a relay counts where it carries
    // the service); called on the job's worker before the run sends or writes anything. Unset:
    // the real engine's check for the runs whose member is the real engine's, none for the
    // others.
    std::function<Status(ServiceRun run)> checkKeys;
    // Writes "transcript.srt" (DubPipeline::transcribeOnly).
    std::function<Status(const std::filesystem::path& projectDir, const DubStepHandler& onStep, std::stop_token stop)>
        transcribe;
    // A shorter line for the unit (DubTranslator::shortenLongLines).
    std::function<Result<std::string>(const DubUnit& unit, const std::string& lang, std::stop_token stop)> shorten;
    // "narration.txt" and "dub_narration.m4a" (DubbingEngine::generateNarration).
    std::function<Status(const std::filesystem::path& projectDir, const std::string& script, const std::string& voice,
                         const DubStepHandler& onStep, std::stop_token stop)>
        narrate;
    // The dub of a language through the current pipeline; gives the lines it left without sound.
    std::function<Result<DubPipeline::SilentLines>(const std::filesystem::path& projectDir, const std::string& lang,
                                                   const std::string& voice, const DubStepHandler& onStep,
                                                   std::stop_token stop)>
        runV5;
    // The dub of a language through the fixed-voice pipeline; gives the lines it left without sound.
    std::function<Result<DubPipeline::SilentLines>(const std::filesystem::path& projectDir, const std::string& lang,
                                                   const std::string& voice, const DubStepHandler& onStep,
                                                   std::stop_token stop)>
        fixedLegacy;
    // Speaks changed lines again, re-times the units and writes the language's dub files; gives
    // the lines it left without sound.
    std::function<Result<DubPipeline::SilentLines>(const std::filesystem::path& projectDir, const std::string& lang,
                                                   const std::string& voice, double videoDuration,
                                                   std::vector<DubUnit>& units, bool realign,
                                                   const DubStepHandler& onStep, std::stop_token stop)>
        synthesize;
};

// `services` with every unset member filled in.
DubbingServices completeDubbingServices(DubbingServices services);

// What a job writes: the language's files ("_fx.m4a", "_fx.json", ".units.json", ".srt" of
// a language code, "transcript.srt" for "original", "dub_narration.m4a" for "narration")
// and the shared scratch folder "tts_tmp".
inline constexpr const char* kScratchResource = "tts_tmp";

// Named resources of project folders, each held by at most one job. A job asks for all of
// its resources at once and waits until none of them is held by another.
//
// Made with std::make_shared: a hold keeps its locks alive, since a job's hold can be let go
// after the state that owned the locks is gone (its result dropped, waiting for the main thread).
class JobLocks : public std::enable_shared_from_this<JobLocks> {
public:
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { release(); }
        void release();

    private:
        friend class JobLocks;
        std::shared_ptr<JobLocks> owner_;
        std::vector<std::string> keys_;
    };

    // Waits until every resource of `project` named in `resources` is free, then holds them
    // all; none when `stop` was requested first.
    std::optional<Hold> acquire(const std::filesystem::path& project, const std::vector<std::string>& resources,
                                std::stop_token stop);
    // Holds every resource of `project` in `resources` when none is held now; none otherwise.
    // Never waits: the main thread's writes use it.
    std::optional<Hold> tryAcquire(const std::filesystem::path& project, const std::vector<std::string>& resources);
    // Whether any job holds this resource now (tests).
    bool held(const std::filesystem::path& project, const std::string& resource);

private:
    static std::string key(const std::filesystem::path& project, const std::string& resource);
    void release(const std::vector<std::string>& keys);

    std::mutex mutex_;
    std::condition_variable_any freed_;
    std::set<std::string> held_;
};

}  // namespace zv
