// zv-export: exports a project folder headlessly, as the application's single export does
// after opening the project.
//
//   zv-export PROJECT_DIR [--aspect source|9:16|4:5|1:1] [--language original|narration|CODE]
//                         [--preset highest|1080p|hevc] [--suffix S]
//
// The project is read as the application opens it: render settings from the settings store
// (or their defaults), the aspect's stored layout from "aspect_layouts.json", the cuts of
// "edit.json" (or the whole recording), the zoom shots of "zoom.json" (or planned from the
// clicks). Nothing of the project is written back; the only file written is the export.
// Progress goes to stderr, the written path to stdout; a failure prints its description to
// stderr and exits with status 1 (2 for a usage error). An export whose language has no usable
// dub is written with the original voice and says so on stderr (status 0). FFmpeg's own messages show from
// warnings up only.

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "base/numeric_locale.h"
#include "base/file_io.h"
#include "export/export_renderer.h"
#include "l10n/l10n.h"
#include "media/media_asset.h"
#include "model/aspect_layout.h"
#include "model/edit_list.h"
#include "model/recording_files.h"
#include "model/render_params.h"
#include "model/zoom_segment.h"
#include "render/zoom_director.h"

namespace {

namespace fs = std::filesystem;

struct Options {
    fs::path projectDir;
    std::optional<std::string> aspect;
    std::string language = "original";
    std::optional<std::string> preset;
    std::string suffix;
};

int usage(const char* problem)
{
    if (problem) std::fprintf(stderr, "zv-export: %s\n", problem);
    std::fprintf(stderr,
                 "usage: zv-export PROJECT_DIR [--aspect source|9:16|4:5|1:1] "
                 "[--language original|narration|CODE] [--preset highest|1080p|hevc] [--suffix S]\n");
    return 2;
}

bool oneOf(const std::string& value, std::initializer_list<const char*> allowed)
{
    for (const char* a : allowed)
        if (value == a) return true;
    return false;
}

std::optional<Options> parse(int argc, char** argv, const char*& problem)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--aspect" || arg == "--language" || arg == "--preset" || arg == "--suffix") {
            auto v = value();
            if (!v) {
                problem = "an option is missing its value";
                return std::nullopt;
            }
            if (arg == "--aspect") {
                if (!oneOf(*v, {"source", "9:16", "4:5", "1:1"})) {
                    problem = "unknown aspect";
                    return std::nullopt;
                }
                options.aspect = *v;
            } else if (arg == "--preset") {
                if (!oneOf(*v, {"highest", "1080p", "hevc"})) {
                    problem = "unknown preset";
                    return std::nullopt;
                }
                options.preset = *v;
            } else if (arg == "--language") {
                options.language = *v;
            } else {
                options.suffix = *v;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            problem = "unknown option";
            return std::nullopt;
        } else if (options.projectDir.empty()) {
            options.projectDir = arg;
        } else {
            problem = "more than one project folder";
            return std::nullopt;
        }
    }
    if (options.projectDir.empty()) {
        problem = "no project folder";
        return std::nullopt;
    }
    return options;
}

int failWith(const std::string& description)
{
    std::fprintf(stderr, "zv-export: %s\n", description.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* problem = nullptr;
    const std::optional<Options> options = parse(argc, argv, problem);
    if (!options) return usage(problem);

    // Text is drawn through Qt's font machinery, which needs an application object but no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A user sees progress and, on failure, the error: FFmpeg's own log (the encoders'
    // statistics among it) only from warnings up.
    av_log_set_level(AV_LOG_WARNING);
    QGuiApplication app(argc, argv);
    zv::keepPointDecimalNumbers();
    zv::L10n& l10n = zv::L10n::shared();

    const fs::path dir = options->projectDir;
    if (!zv::fileExists(dir / "raw.mov")) return failWith(l10n.t(zv::L10nKey::errNoRecordingFile));
    auto raw = zv::MediaAsset::open(dir / "raw.mov");
    if (!raw) return failWith(l10n.t(zv::L10nKey::errEmptyRecording));
    const double duration = (*raw)->duration().seconds();
    if (!(duration > 0.1)) return failWith(l10n.t(zv::L10nKey::errEmptyRecording));
    // The reader's own message names the file and the key that failed: "raw.mov" is there.
    auto meta = zv::readMetaFile(dir);
    if (!meta) return failWith(l10n.describe(meta.error()));

    zv::RenderParams params = zv::RenderParams::load();
    if (options->aspect) params.canvasAspect = *options->aspect;
    if (options->preset) params.exportPreset = *options->preset;
    const zv::AspectLayoutStore layouts = zv::loadAspectLayouts(dir);
    if (auto it = layouts.layouts.find(params.canvasAspect); it != layouts.layouts.end())
        zv::applyAspectLayout(it->second, params);

    const std::vector<zv::ClipSlice> slices = zv::loadEditList(dir, duration);
    std::vector<zv::ZoomSegment> segments;
    if (auto saved = zv::readZoomFile(dir)) {
        segments = std::move(*saved);
    } else {
        const zv::ZoomDirector director{params, double(meta->pixelWidth), double(meta->pixelHeight), duration,
                                              meta->isManualZoom()};
        segments = director.autoSegments(zv::planningEvents(zv::loadEventsOrEmpty(dir), *meta));
    }

    std::mutex printing;
    int shown = -1;
    auto onProgress = [&](double fraction) {
        std::lock_guard lock(printing);
        const int percent = static_cast<int>(fraction * 100);
        if (percent == shown) return;
        shown = percent;
        std::fprintf(stderr, "\rexporting %3d%%", percent);
        std::fflush(stderr);
    };
    auto written = zv::renderExport(dir, params, segments, slices, options->language, options->suffix, onProgress);
    {
        std::lock_guard lock(printing);
        if (shown >= 0) std::fprintf(stderr, "\n");
    }
    if (!written) return failWith(l10n.describe(written.error()));
    // The file is written, with the original voice in the dub's place: a success, told.
    if (written->voiceFallback)
        std::fprintf(stderr, "zv-export: %s\n", zv::voiceFallbackWarning(l10n, {*written->voiceFallback}).c_str());
    std::printf("%s\n", written->file.string().c_str());
    return 0;
}
