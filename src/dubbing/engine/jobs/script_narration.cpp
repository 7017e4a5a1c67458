/*
 * Turns a typed script into one narration audio file. The script is trimmed and saved, then cut
 * into sentence pieces line by line, and the pieces are packed into chunks counted in grapheme
 * clusters. Each chunk is spoken by the speech provider with a cloned voice, with its neighbouring
 * chunks passed along, and the clips are laid end to end on one audio track that is then exported.
 * A guard object removes the temporary clip folder on every return. A failure in cloning,
 * synthesis, opening a clip or the export ends the run with that error.
 */
#include "dubbing/engine/jobs/script_narration.h"

#include <memory>
#include <system_error>

#include "base/file_io.h"
#include "dubbing/engine/audio_export.h"
#include "dubbing/engine/dub_error.h"
#include "dubbing/engine/jobs/graphemes.h"
#include "dubbing/engine/text_utils.h"
#include "dubbing/pipeline/tts_provider.h"
#include "media/composition.h"
#include "media/media_asset.h"

namespace zv::DubbingEngine {
namespace fs = std::filesystem;

namespace {

// Counted in grapheme clusters, not bytes. One piece longer than this is never cut and forms a
// chunk of its own.
constexpr size_t kChunkLimit = 2400;

using detail::graphemes;

size_t characterCount(const std::string& text) { return graphemes(text).size(); }

bool isTerminator(const std::string& character)
{
    // The comparison is against whole clusters, so the multi-byte "。" matches as a single
    // character.
    return character == "。" || character == "!" || character == "?" || character == "." || character == ";";
}

// Removes the clip folder when the run ends, whichever way it ends.
struct ClipFolder {
    fs::path path;
    ~ClipFolder()
    {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing, and a failed removal is
        // silently dropped.
        fs::remove_all(path, ignored);
    }
};

}  // namespace

std::vector<std::string> splitScriptSentences(const std::string& line)
{
    std::vector<std::string> pieces;
    std::string current;
    for (const std::string& character : graphemes(line)) {
        current += character;
        if (isTerminator(character)) {
            pieces.push_back(std::move(current));
            current.clear();
        }
    }
    // Text after the last terminator becomes the final piece. An empty line gives no pieces at
    // all.
    if (!current.empty()) pieces.push_back(std::move(current));
    return pieces;
}

Result<fs::path> generateNarration(const fs::path& projectDir, const std::string& script, const std::string& voiceID,
                                   const std::function<void(const std::string&)>& onStep, std::stop_token stop)
{
    const std::string trimmed = detail::trimWhitespaceAndNewlines(script);
    // The emptiness check comes after trimming, so a script of only white space fails before
    // anything is written.
    if (trimmed.empty()) return fail(dubFailure("The narration script is empty"));
    (void)writeFileAtomically(projectDir / "narration.txt", trimmed);

    std::vector<std::string> pieces;
    size_t from = 0;
    // The <= bound lets the last line be read, including when the text has no newline. For "a\nb"
    // (size 3): from 0 finds 1 and gives "a"; from 2 gets npos, so to is 3 and gives "b"; from
    // then becomes 4 and the loop ends. The newlines themselves are dropped.
    while (from <= trimmed.size()) {
        size_t to = trimmed.find('\n', from);
        if (to == std::string::npos) to = trimmed.size();
        for (std::string& piece : splitScriptSentences(trimmed.substr(from, to - from))) pieces.push_back(std::move(piece));
        from = to + 1;
    }

    std::vector<std::string> chunks;
    std::string current;
    size_t currentLength = 0;
    for (const std::string& piece : pieces) {
        const size_t length = characterCount(piece);
        // A chunk is closed only when it already holds text, so an oversized piece is never split.
        // Pieces of 2000 and 400 share one chunk (2400 is not over the limit). Pieces of 2000 and
        // 500 give two chunks.
        if (!current.empty() && currentLength + length > kChunkLimit) {
            chunks.push_back(std::move(current));
            current.clear();
            currentLength = 0;
        }
        current += piece;
        currentLength += length;
    }
    if (!current.empty()) chunks.push_back(std::move(current));

    // Declared before any of the later returns, so the clips are removed after a failed synthesis
    // and after the export alike.
    const ClipFolder clips{projectDir / "tts_tmp"};
    std::error_code ignored;
    // A failure to create the folder is not reported here.
    fs::create_directories(clips.path, ignored);

    auto composition = std::make_shared<Composition>();
    CompositionTrack* track = composition->addMutableTrack(MediaType::audio);
    if (!track) return fail(dubFailure("Could not create the narration audio track"));

    const std::unique_ptr<DubTTSProvider> provider = makeTTSProvider();
    auto voice = provider->cloneVoice(projectDir, voiceID, stop);
    if (!voice) return fail(voice.error());

    MediaTime position = MediaTime::zero();
    const size_t n = chunks.size();
    for (size_t i = 0; i < n; ++i) {
        if (onStep) onStep("tts " + std::to_string(i + 1) + "/" + std::to_string(n));
        // The neighbouring chunks are passed as context. The first chunk has no previous one and
        // the last has no next one.
        const std::optional<std::string> prev = i > 0 ? std::optional(chunks[i - 1]) : std::nullopt;
        const std::optional<std::string> next = i + 1 < n ? std::optional(chunks[i + 1]) : std::nullopt;
        auto clip = provider->synthesize(chunks[i], *voice, prev, next, "", clips.path, int64_t(i), stop);
        if (!clip) return fail(clip.error());
        auto asset = MediaAsset::open(clip->url);
        if (!asset) return fail(asset.error());
        const auto audio = (*asset)->firstTrack(MediaType::audio);
        // A clip without an audio track is skipped and position does not advance, so it leaves no
        // gap.
        if (!audio) continue;
        const MediaTime duration = (*asset)->duration();
        if (!duration.isValid()) return fail(dubFailure("Could not read the length of a narration clip"));
        if (auto inserted = track->insertTimeRange(TimeRange{MediaTime::zero(), duration}, *audio, position); !inserted)
            return fail(inserted.error());
        // Each clip starts exactly where the previous one ended, with no pause between them.
        position = position + duration;
    }

    // The export replaces the earlier narration only once it is complete, so a failed run
    // keeps the last good one.
    const fs::path output = projectDir / "dub_narration.m4a";
    AudioExportSession session;
    session.composition = composition;
    session.outputURL = output;
    // The outcome is read from the session's status once exportAsync returns. A failure that
    // carries no error of its own gets a generic one.
    exportAsync(session, stop);
    if (session.status != AudioExportSession::Status::completed)
        return fail(session.error.value_or(dubFailure("Exporting the narration failed")));
    return output;
}

}  // namespace zv::DubbingEngine
