// zv-dub: dubs a project folder into one language from the command line, as the application
// runs a dub: microphone track, transcription (or the cached words), sentence units,
// translation, synthesis with the sentence cache, placement, assembly and the language's files.
// The road is the application's, by the same rule: the fixed-voice dub (each subtitle of
// "dub_<code>.srt" spoken in one ElevenLabs voice) runs instead when "zorvella.dubPipeline" is
// exactly "legacy", or when there is neither an OpenAI key nor a relay address (a relay
// carries the current dub's requests without the key); a road without its key is refused
// before any request, with the message the application shows.
//
//   zv-dub PROJECT_DIR --language CODE [--voice V]
//
// Settings, keys and key files are the application's own (the settings store, the secret
// store, "~/.zorvella"); the service addresses follow the ZORVELLA_*_BASE variables, so any
// local server speaking the services' wire formats can stand in. Step keys go to stderr as
// they begin, the written track to stdout; a failure prints its description to stderr and
// exits with status 1 (2 for a usage error). A dub that left lines without sound is a dub: it
// says how many on stderr ("%d of %d lines have no sound" and the service's last answer) and
// exits with status 0. Ctrl-C stops the dub: requests in flight end and the language's
// earlier files stay.

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "base/numeric_locale.h"
#include "base/settings_store.h"
#include "dubbing/engine/jobs/dub_road_keys.h"
#include "dubbing/engine/jobs/fixed_voice_pipeline.h"
#include "dubbing/pipeline/pipeline_driver.h"
#include "dubbing/pipeline/speech_requests.h"
#include "l10n/l10n.h"

namespace {

namespace fs = std::filesystem;

struct Options {
    fs::path projectDir;
    std::string language;
    std::string voice = "auto";
};

int usage(const char* problem)
{
    if (problem) std::fprintf(stderr, "zv-dub: %s\n", problem);
    std::fprintf(stderr, "usage: zv-dub PROJECT_DIR --language CODE [--voice V]\n");
    return 2;
}

std::optional<Options> parse(int argc, char** argv, const char*& problem)
{
    Options options;
    bool haveDir = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--language" || arg == "--voice") {
            if (i + 1 >= argc) {
                problem = "an option is missing its value";
                return std::nullopt;
            }
            (arg == "--language" ? options.language : options.voice) = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            problem = "unknown option";
            return std::nullopt;
        } else if (haveDir) {
            problem = "more than one project folder";
            return std::nullopt;
        } else {
            options.projectDir = arg;
            haveDir = true;
        }
    }
    if (!haveDir || options.language.empty()) {
        problem = !haveDir ? "no project folder" : "no language";
        return std::nullopt;
    }
    return options;
}

volatile std::sig_atomic_t interrupted = 0;

// What either pipeline leaves: the track written and the lines left without sound.
struct Dub {
    fs::path track;
    zv::DubPipeline::SilentLines silent;
};

zv::Result<Dub> dub(const Options& options, const std::function<void(const std::string&)>& onStep,
                    std::stop_token stop)
{
    auto road = zv::DubbingEngine::dubRoadForRun(zv::SettingsStore::shared().stringValue("zorvella.dubPipeline"));
    if (!road) return std::unexpected(road.error());
    if (road->road == zv::DubbingEngine::DubRoad::fixedVoice) {
        auto made = zv::DubbingEngine::generateFixedLegacy(options.projectDir, options.language, options.voice, onStep,
                                                           stop);
        if (!made) return std::unexpected(made.error());
        return Dub{std::move(made->track), std::move(made->silent)};
    }
    auto made = zv::DubPipeline::runV5Pipeline(options.projectDir, options.language, options.voice, onStep, stop);
    if (!made) return std::unexpected(made.error());
    return Dub{std::move(made->track), std::move(made->silent)};
}

}  // namespace

int main(int argc, char** argv)
{
    const char* problem = nullptr;
    const std::optional<Options> options = parse(argc, argv, problem);
    if (!options) return usage(problem);

    av_log_set_level(AV_LOG_WARNING);
    QCoreApplication app(argc, argv);
    zv::keepPointDecimalNumbers();
    std::signal(SIGINT, [](int) { interrupted = 1; });
    std::signal(SIGTERM, [](int) { interrupted = 1; });

    std::stop_source stopSource;
    std::jthread watcher([&stopSource](std::stop_token done) {
        while (!done.stop_requested()) {
            if (interrupted) {
                stopSource.request_stop();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    auto onStep = [](const std::string& step) {
        std::fprintf(stderr, "%s\n", step.c_str());
        std::fflush(stderr);
    };
    auto written = dub(*options, onStep, stopSource.get_token());
    watcher.request_stop();
    if (!written) {
        // In the interface language of the settings, as the window would say it.
        std::fprintf(stderr, "zv-dub: %s\n", zv::L10n::shared().describe(written.error()).c_str());
        return 1;
    }
    if (const auto notice = zv::DubPipeline::silentLinesNotice(written->silent))
        std::fprintf(stderr, "zv-dub: %s\n", zv::L10n::shared().describe(*notice).c_str());
    std::printf("%s\n", written->track.string().c_str());
    return 0;
}
