#include "dubbing/engine/jobs/fixed_voice_pipeline.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "base/service_text.h"
#include "dubbing/engine/audio_export.h"
#include "dubbing/engine/dub_choice.h"
#include "dubbing/engine/dub_error.h"
#include "dubbing/engine/dub_writer.h"
#include "dubbing/engine/jobs/cloud_dubbing.h"
#include "dubbing/engine/jobs/elevenlabs_client.h"
#include "dubbing/engine/srt_parser.h"
#include "dubbing/engine/text_utils.h"
#include "dubbing/pipeline/clip_rules.h"
#include "dubbing/pipeline/reply_errors.h"
#include "dubbing/pipeline/silent_lines.h"
#include "media/composition.h"
#include "media/media_asset.h"
#include "render/media_helpers.h"

namespace zv::DubbingEngine {
namespace fs = std::filesystem;

namespace {

constexpr int32_t kTimescale = 600;

using Step = std::function<void(const std::string&)>;

__attribute__((format(printf, 1, 2))) std::string formatted(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
}

void report(const Step& onStep, const std::string& step)
{
    if (onStep) onStep(step);
}

// Removes the line folder when the run ends, whichever way it ends.
struct LineFolder {
    fs::path path;
    ~LineFolder() { removeIfExists(path); }
};

// Leaves "dub_" + lang + ".srt" in the project when it can: fetched again for an earlier
// cloud job, or made by a new one. Only the new job's own failure ends the run here.
Status obtainSubtitles(const fs::path& projectDir, const std::string& lang, const std::string& key,
                       const Step& onStep, std::stop_token stop)
{
    const fs::path srt = projectDir / ("dub_" + lang + ".srt");
    if (fileExists(srt)) return {};
    if (auto id = readFileBytes(projectDir / ("dub_" + lang + ".id")); id && detail::isValidUtf8(*id)) {
        // An identifier left blank is still tried: the client refuses it before any request.
        if (auto text = fetchDubbingTranscript(detail::trimWhitespaceAndNewlines(*id), lang, key, stop)) {
            (void)writeFileAtomically(srt, *text);
            return {};
        }
    }
    report(onStep, "translate");
    if (auto dubbed = runCloudDubbing(projectDir, lang, stop); !dubbed) return fail(dubbed.error());
    return {};
}

// A spoken cue: its clip and the clip's length; no clip when the audio was found longer than
// the cue may have (then the length known when that was seen).
struct SpokenLine {
    fs::path clip;
    double seconds = 0;
};

// Speaks cue i into "seg_" + i + ".m4a" in `lineFolder`. A clip that cannot be used fails with
// why, as a service's refusal does: too short (0.05 s or less), no audio track, or no length
// that can be read. Audio longer than `longest` seconds is judged as soon as its length is
// known and never converted whole.
Result<SpokenLine> synthesizeLegacyLine(size_t i, const std::vector<SubCue>& cues, const std::string& voiceID,
                                      const fs::path& lineFolder, double longest, std::stop_token stop)
{
    const std::optional<std::string> previous = i > 0 ? std::optional(cues[i - 1].text) : std::nullopt;
    const std::optional<std::string> next = i + 1 < cues.size() ? std::optional(cues[i + 1].text) : std::nullopt;
    auto mp3Bytes = elevenLabsTTS(cues[i].text, voiceID, previous, next, stop);
    if (!mp3Bytes) return fail(mp3Bytes.error());

    const std::string stem = "seg_" + std::to_string(i);
    const fs::path mp3 = lineFolder / (stem + ".mp3");
    const fs::path m4a = lineFolder / (stem + ".m4a");
    if (auto written = writeFileAtomically(mp3, *mp3Bytes); !written) return fail(written.error());
    removeIfExists(m4a);
    auto converted = convertToM4A(mp3, m4a, longest, stop);
    if (!converted) return fail(converted.error());
    if (*converted) return SpokenLine{{}, **converted};

    const std::string service = "ElevenLabs";
    auto asset = MediaAsset::open(m4a);
    if (!asset) return fail(dubFailure("%@ returned invalid audio (cannot be decoded)", {service}));
    const MediaTime duration = (*asset)->duration();
    if (!duration.isValid()) return fail(dubFailure("%@ returned invalid audio (cannot be decoded)", {service}));
    if (!(*asset)->firstTrack(MediaType::audio)) return fail(dubFailure("%@ returned invalid audio (no sound track)", {service}));
    if (!(duration.seconds() > 0.05))
        return fail(dubFailure("%@ returned invalid audio (too short: %.2f s)", {service, duration.seconds()}));
    return SpokenLine{m4a, duration.seconds()};
}

// The length of the screen recording in seconds; infinite when it cannot be read.
double recordingSeconds(const fs::path& projectDir)
{
    auto asset = MediaAsset::open(projectDir / "raw.mov");
    if (!asset || !(*asset)->duration().isValid()) return std::numeric_limits<double>::infinity();
    return (*asset)->duration().seconds();
}

// The longest clip cue i may have, measured as the current pipeline measures a line: the
// time its cue is shown with the pause before the next cue (or the recording's end).
double longestClipOf(size_t i, const std::vector<SubCue>& cues, double videoSeconds)
{
    const double next = i + 1 < cues.size() ? cues[i + 1].start : videoSeconds;
    return DubPipeline::longestClip(cues[i].end - cues[i].start, next - cues[i].end);
}

}  // namespace

void removeIfExists(const fs::path& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

bool squeezesToVideo(double trackSeconds, double videoSeconds)
{
    return std::isfinite(videoSeconds) && trackSeconds > videoSeconds + 0.05;
}

Result<FixedVoiceDub> generateFixedLegacy(const fs::path& projectDir, const std::string& lang,
                                          const std::string& voiceID, const Step& onStep, std::stop_token stop,
                                          const DubFileOps& fileOps)
{
    if (auto ok = checkLanguageCode(lang); !ok) return fail(ok.error());
    if (auto ok = checkFileNamePart(voiceID, "声音 ID"); !ok) return fail(ok.error());
    const std::string key = elevenLabsKey();
    // Every line sends the key: a malformed one ends the run here, not as every line failing.
    if (!key.empty())
        if (auto ok = checkElevenLabsKey(key); !ok) return fail(ok.error());
    const std::string stem = "dub_" + lang;
    removeKilledRunLeftovers(projectDir, lang);

    if (auto got = obtainSubtitles(projectDir, lang, key, onStep, stop); !got) return fail(got.error());
    auto srt = readFileBytes(projectDir / (stem + ".srt"));
    if (!srt || !detail::isValidUtf8(*srt)) return fail(dubFailure("Could not get the translated subtitles (SRT)"));
    const std::vector<SubCue> cues = parseSRT(*srt);
    if (cues.empty()) return fail(dubFailure("The translated subtitles are empty"));
    const size_t n = cues.size();

    const LineFolder lines{projectDir / "tts_tmp"};
    std::error_code ignored;
    fs::create_directories(lines.path, ignored);
    PlaybackEngine::debugLog(projectDir, "固定音色开始:voice=" + voiceID + " 共 " + std::to_string(n) + " 句");

    const double video = recordingSeconds(projectDir);
    std::vector<std::optional<fs::path>> clips;
    clips.reserve(n);
    // Why the last line that stayed silent has no sound: the service's last answer, or what
    // was wrong with the clip it sent.
    std::optional<Error> lastFailure;
    // Lines whose last clip was refused as far longer than the line, and the clip furthest
    // over its limit (its seconds and the limit's), to say by how much.
    size_t refused = 0;
    std::pair<double, double> furthestOver{0, 1};
    for (size_t i = 0; i < n; ++i) {
        report(onStep, "tts " + std::to_string(i + 1) + "/" + std::to_string(n));
        const double limit = longestClipOf(i, cues, video);
        std::optional<fs::path> clip;
        double tooLong = 0;  // the length of the last attempt's clip when it was refused for it
        for (int attempt = 0; attempt < 2 && !clip; ++attempt) {
            if (attempt == 1) PlaybackEngine::debugLog(projectDir, "第 " + std::to_string(i + 1) + " 句生成异常,重试一次");
            tooLong = 0;
            auto line = synthesizeLegacyLine(i, cues, voiceID, lines.path, limit, stop);
            // A cancelled run must end, not go on to fail every remaining line.
            if (!line && stop.stop_requested()) return fail(line.error());
            if (!line) {
                if (attempt == 1) lastFailure = line.error();
                continue;
            }
            // Laid as it came, a far longer clip would push every later line out of its
            // place and the squeeze would then shift them all: it counts as an unusable one.
            if (line->seconds > limit) {
                const DubPipeline::OverLimit figures = DubPipeline::overLimitFigures(line->seconds, limit);
                PlaybackEngine::debugLog(projectDir, formatted("⚠️ 第 %d 句合成音频 %s 秒,超过该句上限 %s 秒,已舍弃",
                                                               int(i + 1), figures.clip.c_str(), figures.limit.c_str()));
                tooLong = line->seconds;
                continue;
            }
            clip = line->clip;
        }
        if (!clip) {
            // The line's words came from the dubbing service: quoted as its replies are.
            PlaybackEngine::debugLog(projectDir, "⚠️ 第 " + std::to_string(i + 1) + " 句两次失败,该句将静音:" +
                                                     loggedServiceText(cues[i].text, ServiceKeys{key}, 50));
            if (tooLong > 0) {
                ++refused;
                if (tooLong * furthestOver.second > furthestOver.first * limit) furthestOver = {tooLong, limit};
            }
        }
        clips.push_back(std::move(clip));
    }
    // A cue left silent is told, never left to look spoken: the run says how many with the
    // service's last answer (and the clips refused as too long, as the current pipeline says
    // it), and the metadata records which, so no subtitle of it shows.
    std::vector<size_t> silent;
    for (size_t i = 0; i < n; ++i)
        if (!clips[i]) silent.push_back(i);
    if (silent.size() == n) {
        if (refused > 0)
            return fail(dubFailure(
                DubPipeline::clipsTooLong("ElevenLabs", refused, n, furthestOver.first, furthestOver.second)));
        if (lastFailure) return fail(dubFailure(DubPipeline::everyLineFailed("ElevenLabs"), *lastFailure));
        return fail(dubFailure(DubPipeline::everyLineFailed("ElevenLabs")));
    }
    report(onStep, "assemble");

    auto composition = std::make_shared<Composition>();
    CompositionTrack* track = composition->addMutableTrack(MediaType::audio);
    if (!track) return fail(dubFailure("Could not create the narration audio track"));
    MediaTime cursor = MediaTime::zero();
    for (size_t i = 0; i < n; ++i) {
        if (!clips[i]) continue;
        // The asset stays open through the export: the composition's segments hold it.
        auto asset = MediaAsset::open(*clips[i]);
        if (!asset) return fail(asset.error());
        const auto audio = (*asset)->firstTrack(MediaType::audio);
        if (!audio) {
            PlaybackEngine::debugLog(projectDir, "⚠️ 第 " + std::to_string(i + 1) + " 句拼装时读不到音轨,跳过");
            silent.insert(std::upper_bound(silent.begin(), silent.end(), i), i);
            continue;
        }
        const MediaTime duration = (*asset)->duration();
        if (!duration.isValid()) return fail(dubFailure("Could not read the length of a dub clip"));
        const MediaTime start = MediaTime::fromSeconds(std::max(cues[i].start, 0.0), kTimescale);
        const MediaTime at = cursor >= start ? cursor : start;
        if (auto inserted = track->insertTimeRange(TimeRange{MediaTime::zero(), duration}, *audio, at); !inserted)
            return fail(inserted.error());
        const MediaTime end = at + duration;
        PlaybackEngine::debugLog(projectDir, formatted("句 %d:字幕 %.2fs → 放到 %.2f→%.2fs(时长 %.2fs)", int(i + 1),
                                                       cues[i].start, at.seconds(), end.seconds(), duration.seconds()));
        cursor = end;
    }

    const double laid = cursor.seconds();
    if (!(laid > 0.1)) return fail(dubFailure("The assembled narration is empty"));
    if (squeezesToVideo(laid, video)) {
        if (auto scaled = track->scaleTimeRange(TimeRange{MediaTime::zero(), cursor}, MediaTime::fromSeconds(video, kTimescale));
            !scaled)
            return fail(scaled.error());
        PlaybackEngine::debugLog(projectDir, formatted("整条 %.2fs → 均匀压到视频 %.2fs(%.2f×)", laid, video,
                                                       laid / std::max(video, 0.01)));
    } else {
        PlaybackEngine::debugLog(projectDir, formatted("整条 %.2fs(视频 %.2fs),按原讲话节奏铺满,未压", laid, video));
    }

    // The description names the provider chosen now, the one the dubbed-audio choice compares
    // with, so the dub made is the dub that plays. The export writes beside the target and
    // renames only once complete, so the earlier dub stays playable until the new one is whole
    // (and stays after a failed run). The renderer keeps the pitch of a squeezed track.
    const auto exportTrack = [&](const fs::path& target) -> Status {
        AudioExportSession session;
        session.composition = composition;
        session.outputURL = target;
        exportAsync(session, stop);
        if (session.status != AudioExportSession::Status::completed)
            return fail(session.error.value_or(dubFailure("Exporting the assembled dub failed")));
        PlaybackEngine::debugLog(projectDir, "固定音色文件已写出:" + stem + "_fx.m4a");
        return {};
    };
    auto output = writeDub(projectDir, lang, DubDescription{voiceID, currentSpeechProvider(), cues, silent}, {},
                           exportTrack, fileOps);
    if (!output) return fail(output.error());
    FixedVoiceDub made{std::move(*output), {}};
    made.silent.count = silent.size();
    made.silent.total = n;
    made.silent.lastFailure = std::move(lastFailure);
    if (refused > 0)
        made.silent.discarded =
            DubPipeline::clipsDiscarded("ElevenLabs", refused, furthestOver.first, furthestOver.second);
    return made;
}

}  // namespace zv::DubbingEngine
