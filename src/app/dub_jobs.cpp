/*
 * Fills in the dubbing engine calls a caller left unset, and keeps the per-project resource locks
 * that jobs take before writing. The key check made by completeDubbingServices covers only the
 * runs whose function was unset, so functions supplied by tests send no key check. JobLocks keeps
 * a set of "folder\nresource" keys under one mutex. acquire waits on a condition variable and
 * tryAcquire returns at once. Either way, the caller gets a Hold that gives its keys back when
 * released, destroyed or overwritten, and each release wakes every waiter.
 */
#include "app/dub_jobs.h"

#include "dubbing/engine/jobs/fixed_voice_pipeline.h"
#include "dubbing/engine/jobs/script_narration.h"
#include "dubbing/pipeline/pipeline_driver.h"
#include "dubbing/pipeline/run_keys.h"
#include "dubbing/pipeline/synthesis_stage.h"
#include "dubbing/pipeline/segmentation.h"
#include "dubbing/pipeline/shortener.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

// A V5 run needs both keys; the OpenAI-or-relay check goes first, and its failure is returned
// without checking the speech provider.
Status realKeysCheck(ServiceRun run)
{
    switch (run) {
    case ServiceRun::transcribe:
    case ServiceRun::shorten: return DubPipeline::checkOpenAIKeyOrRelay();
    case ServiceRun::narrate:
    case ServiceRun::synthesize: return DubPipeline::checkSpeechProviderKey();
    case ServiceRun::runV5:
        if (auto ready = DubPipeline::checkOpenAIKeyOrRelay(); !ready) return ready;
        return DubPipeline::checkSpeechProviderKey();
    }
    // Reached only for a value outside the enum, which then passes with an empty, successful
    // Status.
    return {};
}

}  // namespace

DubbingServices completeDubbingServices(DubbingServices services)
{
    // This runs before the members below are filled in, so `real` still shows which calls the
    // caller left unset. For example, a caller that sets only `transcribe` gets no check for
    // transcribe and the real check for the other four runs.
    if (!services.checkKeys) {
        std::set<ServiceRun> real;
        if (!services.transcribe) real.insert(ServiceRun::transcribe);
        if (!services.shorten) real.insert(ServiceRun::shorten);
        if (!services.narrate) real.insert(ServiceRun::narrate);
        if (!services.runV5) real.insert(ServiceRun::runV5);
        if (!services.synthesize) real.insert(ServiceRun::synthesize);
        services.checkKeys = [real](ServiceRun run) -> Status {
            if (!real.contains(run)) return {};
            return realKeysCheck(run);
        };
    }
    if (!services.transcribe) {
        services.transcribe = [](const fs::path& projectDir, const DubStepHandler& onStep, std::stop_token stop) {
            return DubPipeline::transcribeOnly(projectDir, onStep, stop);
        };
    }
    if (!services.shorten) {
        services.shorten = [](const DubUnit& unit, const std::string& lang, std::stop_token stop) {
            return DubTranslator::shortenLongLines(unit, lang, stop);
        };
    }
    if (!services.narrate) {
        services.narrate = [](const fs::path& projectDir, const std::string& script, const std::string& voice,
                              const DubStepHandler& onStep, std::stop_token stop) -> Status {
            auto made = DubbingEngine::generateNarration(projectDir, script, voice, onStep, stop);
            // The engine's value is dropped; only success or the error reaches the caller.
            if (!made) return fail(made.error());
            return {};
        };
    }
    if (!services.runV5) {
        services.runV5 = [](const fs::path& projectDir, const std::string& lang, const std::string& voice,
                            const DubStepHandler& onStep,
                            std::stop_token stop) -> Result<DubPipeline::SilentLines> {
            auto made = DubPipeline::runV5Pipeline(projectDir, lang, voice, onStep, stop);
            if (!made) return fail(made.error());
            return std::move(made->silent);
        };
    }
    if (!services.fixedLegacy) {
        services.fixedLegacy = [](const fs::path& projectDir, const std::string& lang, const std::string& voice,
                                  const DubStepHandler& onStep,
                                  std::stop_token stop) -> Result<DubPipeline::SilentLines> {
            auto made = DubbingEngine::generateFixedLegacy(projectDir, lang, voice, onStep, stop);
            if (!made) return fail(made.error());
            return std::move(made->silent);
        };
    }
    if (!services.synthesize) {
        // The engine always re-times the units it speaks (the anchored placement).
        services.synthesize = [](const fs::path& projectDir, const std::string& lang, const std::string& voice,
                                 double videoDuration, std::vector<DubUnit>& units, bool /*realign*/,
                                 const DubStepHandler& onStep,
                                 std::stop_token stop) -> Result<DubPipeline::SilentLines> {
            // The `realign` argument is ignored because this engine re-times its units on every
            // call.
            auto made = DubPipeline::synthesizeAndAssemble(projectDir, lang, voice, videoDuration, units, onStep, stop);
            if (!made) return fail(made.error());
            return std::move(made->silent);
        };
    }
    return services;
}

// The moved-from hold is left with no owner and no keys, so its destructor gives nothing back.
JobLocks::Hold::Hold(Hold&& other) noexcept : owner_(std::move(other.owner_)), keys_(std::move(other.keys_))
{
    other.keys_.clear();
}

JobLocks::Hold& JobLocks::Hold::operator=(Hold&& other) noexcept
{
    // The self-check matters: without it, release() would free the very keys about to be moved in.
    if (this != &other) {
        release();
        owner_ = std::move(other.owner_);
        keys_ = std::move(other.keys_);
        other.keys_.clear();
    }
    return *this;
}

void JobLocks::Hold::release()
{
    // A default-built or moved-from hold has no owner and returns nothing.
    if (owner_) owner_->release(keys_);
    owner_.reset();
    keys_.clear();
}

std::string JobLocks::key(const fs::path& project, const std::string& resource)
{
    // One folder reached through two spellings is still one folder.
    std::error_code ec;
    // Symlinks and ".." are resolved where the path exists. On error, a lexical cleanup is used
    // instead, so "/p/./a" and "/p/a" still share a key.
    fs::path folder = fs::weakly_canonical(project, ec);
    if (ec) folder = project.lexically_normal();
    // A project "/p/a" and resource "fr" give the key "/p/a\nfr".
    return folder.string() + '\n' + resource;
}

std::optional<JobLocks::Hold> JobLocks::acquire(const fs::path& project, const std::vector<std::string>& resources,
                                                std::stop_token stop)
{
    // Keys are built before locking, since canonicalizing touches the filesystem.
    std::vector<std::string> keys;
    for (const std::string& resource : resources) keys.push_back(key(project, resource));
    std::unique_lock lock(mutex_);
    // The job takes all of its keys or none and never holds part of them while waiting. A false
    // result means stop was requested while some key was still held.
    const bool free = freed_.wait(lock, stop, [&] {
        for (const std::string& k : keys)
            if (held_.contains(k)) return false;
        return true;
    });
    if (!free) return std::nullopt;
    // A resource named twice collapses to one set entry; erasing it twice on release is harmless.
    held_.insert(keys.begin(), keys.end());
    Hold hold;
    // Needs JobLocks to be owned by a shared_ptr, or shared_from_this throws.
    hold.owner_ = shared_from_this();
    hold.keys_ = std::move(keys);
    return hold;
}

std::optional<JobLocks::Hold> JobLocks::tryAcquire(const fs::path& project, const std::vector<std::string>& resources)
{
    std::vector<std::string> keys;
    for (const std::string& resource : resources) keys.push_back(key(project, resource));
    std::lock_guard lock(mutex_);
    for (const std::string& k : keys)
        if (held_.contains(k)) return std::nullopt;
    held_.insert(keys.begin(), keys.end());
    Hold hold;
    hold.owner_ = shared_from_this();
    hold.keys_ = std::move(keys);
    return hold;
}

bool JobLocks::held(const fs::path& project, const std::string& resource)
{
    std::lock_guard lock(mutex_);
    return held_.contains(key(project, resource));
}

void JobLocks::release(const std::vector<std::string>& keys)
{
    {
        std::lock_guard lock(mutex_);
        for (const std::string& k : keys) held_.erase(k);
    }
    // Notifying after unlocking spares woken waiters an immediate block on the mutex. notify_all
    // is used because each waiter waits for different keys.
    freed_.notify_all();
}

}  // namespace zv
