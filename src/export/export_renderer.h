#pragma once
// The export renderer: writes one finished MPEG-4 file of a project for one output aspect
// (carried by the render settings) and one audio language.
//
// It reads the project files, has the composition builder assemble the composition, makes
// a Compositor for the export and the video composition around it, and lets an
// ExportSession encode the file while a poller reports the session's progress every 0.3 s.
//
// The file is "final", then "_" and the language unless it is "original", then the file
// suffix, then ".mp4", in the project folder. It is written under a temporary name and
// renamed over an earlier file of the same name only when complete, so a failed export
// leaves the earlier file as it was.
//
// Threads: render() blocks its caller until the file is written (call it from a worker
// thread); a QGuiApplication must exist (the Compositor draws text). `onProgress` is called
// from the poller's own thread, never the caller's.

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "media/export_session.h"
#include "model/edit_list.h"
#include "model/recording_files.h"
#include "model/render_params.h"
#include "model/zoom_segment.h"

namespace zv {

class L10n;

// Errors of the export (domain "Zorvella"), each with its description only.
inline constexpr const char* kExportDomain = "Zorvella";
inline constexpr int kErrEmptyRecording = 10;   // the composed video lasts 0.1 s or less
inline constexpr int kErrNoExportSession = 16;  // no exporter for the preset
inline constexpr int kErrExportCancelled = 17;
inline constexpr int kErrExportFailed = 18;     // failed without an error of its own

// The export's own refusals: a language or file suffix that cannot be part of a file name (1),
// a picture larger than the preset's codec holds (2).
inline constexpr const char* kExportNameDomain = "Zorvella.Export";
inline constexpr int kErrUnsafeFileName = 1;
inline constexpr int kErrExportTooLarge = 2;

// The project's setting that switches burnt-in subtitles off when stored as false.
inline constexpr const char* kShowSubtitlesKey = "zorvella.showSubtitles";

using ExportProgressHandler = std::function<void(double fraction)>;

struct ExportPresetChoice {
    ExportPreset preset = ExportPreset::highestQuality;
    double scale = 1;  // render scale handed to the Compositor
    bool operator==(const ExportPresetChoice&) const = default;
};

// "hevc": HEVC at scale 1; "1080p": 1920 × 1080 at min(1920 / m, 1); anything else: the
// highest quality at min(3840 / m, 1); m is the larger pixel side of the recording (0: 1).
ExportPresetChoice exportPresetChoice(const std::string& exportPreset, const RecordingMeta& meta);

// What an export draws with: the preset of exportPresetChoice for `params.exportPreset`, its
// scale lowered where the picture would exceed the preset's own size limits (exportEncoding:
// HEVC 8192 × 4320, H.264 4096 × 2304, 1080p 1920 × 1080, either orientation). The export so
// draws the picture it encodes, never a larger one for the encoder to shrink, and a recording
// larger than the limits is exported shrunk.
ExportPresetChoice exportRenderChoice(const RenderParams& params, const RecordingMeta& meta);

// The picture an export draws: the compositor's output size for `params` and `meta` at the
// choice's render scale, before the compositor's own ceiling.
VideoSize exportPictureSize(const RenderParams& params, const RecordingMeta& meta, const ExportPresetChoice& choice);

// Refuses a picture (exportPictureSize) beyond the levels of the preset's codec, naming its size
// and the codec's limits (domain "Zorvella.Export", code 2): the encoder's guard, so that such a
// picture is never drawn or handed to the encoder (an HEVC picture of 16K would take gigabytes
// and minutes, and crash where the encoder's allocations fail). exportRenderChoice keeps every
// preset's picture within its codec.
Status checkExportPictureSize(const RenderParams& params, const RecordingMeta& meta, const ExportPresetChoice& choice);

// "final" + ("_" + language unless "original") + suffix + ".mp4".
std::string exportFileName(const std::string& audioLanguage, const std::string& fileSuffix);

// Refuses a language that is not letters, digits, "-" and "_", and a non-empty suffix of
// other characters, so the output name cannot leave the project folder or name another
// file (domain "Zorvella.Export", code 1).
Status checkExportFileNameParts(const std::string& audioLanguage, const std::string& fileSuffix);

// What an export wrote: the file and, when the audio language's dub could not be used (no file,
// an empty, cut or unreadable one, a language never dubbed), that language: the export then has
// the original voice, which the caller tells the user.
struct ExportOutcome {
    // Implicit: a file alone is an outcome without a fallback.
    ExportOutcome(std::filesystem::path written, std::optional<std::string> fellBack = std::nullopt)
        : file(std::move(written)), voiceFallback(std::move(fellBack))
    {
    }
    std::filesystem::path file;
    std::optional<std::string> voiceFallback;
};

// The warning that the exports of `languages` (codes, or "narration") have the original voice,
// naming each as the editor does (a dub language by its own name, the narration by its
// interface text), in `l10n`'s language.
std::string voiceFallbackWarning(const L10n& l10n, const std::vector<std::string>& languages);

// Writes the file and returns its path. `params`: the settings to render with, the
// aspect's layout already applied; `segments`: the zoom shots; `slices`: the edit (empty:
// the whole recording); `audioLanguage`: "original", "narration" or a dubbing language
// code; `fileSuffix`: appended to the file name (may be empty).
// Fails with the "meta.json" reading error, the composition builder's error, error 10
// before any file is touched when the composed video lasts 0.1 s or less, the size refusal
// of checkExportPictureSize (also before any file is touched), 16, 17, 18 or the exporter's
// own error. A stop request (before or while it encodes) ends it with error
// 17 and leaves no file behind.
Result<std::filesystem::path> render(const std::filesystem::path& projectDir, const RenderParams& params,
                                     const std::vector<ZoomSegment>& segments, const std::vector<ClipSlice>& slices,
                                     const std::string& audioLanguage, const std::string& fileSuffix,
                                     const ExportProgressHandler& onProgress, std::stop_token stop = {});
// The same, with the outcome's voice fallback.
Result<ExportOutcome> renderExport(const std::filesystem::path& projectDir, const RenderParams& params,
                                   const std::vector<ZoomSegment>& segments, const std::vector<ClipSlice>& slices,
                                   const std::string& audioLanguage, const std::string& fileSuffix,
                                   const ExportProgressHandler& onProgress, std::stop_token stop = {});

// Reports the exporter's progress at once and then every 0.3 s until `stop` is requested
// (a sleep cut short by the stop ends the loop at its next check).
void pollExportProgress(std::stop_token stop, const ExportProgressHandler& onProgress, const ExportSession& exporter);

// The result of a finished export: success when completed, error 17 when cancelled, else
// the exporter's own error, or error 18 carrying the status number when it has none.
Status finishExport(ExportStatus status, const std::optional<Error>& exporterError);

}  // namespace zv
