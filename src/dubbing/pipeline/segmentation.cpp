/*
 * Turns transcribed words into timed sentence units and writes them as source subtitles.
 * transcribeOnly exports the microphone track, gets the cached transcribed words, takes the video
 * length from raw.mov when it can, and hands the words to segmentWords. segmentWords cuts at
 * pauses and sentence terminators, and in longer spans also at clause breaks, closing each unit
 * through closeUnit. It then folds short units into the one before and numbers them again.
 * Punctuation tests split text into grapheme clusters with characters and match each cluster
 * against small sets.
 */
#include "dubbing/pipeline/segmentation.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/file_io.h"
#include "dubbing/engine/audio_export.h"
#include "dubbing/engine/srt_parser.h"
#include "dubbing/engine/text_utils.h"
#include "dubbing/pipeline/speech_requests.h"
#include "dubbing/pipeline/transcriber.h"
#include "dubbing/pipeline/transcript_file.h"
#include "dubbing/pipeline/units_files.h"
#include "media/media_asset.h"
#include "render/media_helpers.h"

namespace zv::DubPipeline {
namespace fs = std::filesystem;
namespace {

using CharacterSet = std::unordered_set<std::string>;

const CharacterSet& sentenceTerminators()
{
    static const CharacterSet set = {"。", "!", "?", ".", "…", ";"};
    return set;
}

const CharacterSet& clauseBreaks()
{
    static const CharacterSet set = {"，", "、", ",", "：", ":"};
    return set;
}

bool isMember(const CharacterSet& set, std::string_view character)
{
    // The exact spelling is tried first, so NFC normalisation is paid for only on a miss.
    if (set.contains(std::string(character))) return true;
    // Canonically equivalent spellings count as the member.
    const QString composed =
        QString::fromUtf8(character.data(), static_cast<qsizetype>(character.size())).normalized(QString::NormalizationForm_C);
    return set.contains(composed.toStdString());
}

bool containsMember(const CharacterSet& set, std::string_view word)
{
    // A member anywhere in the word counts, so a word such as "Mr." ends a sentence just as a lone
    // "." would.
    for (const std::string& c : characters(word))
        if (isMember(set, c)) return true;
    return false;
}

bool isWide(char32_t scalar) { return (scalar >= 0x2E80 && scalar <= 0x9FFF) || (scalar >= 0xF900 && scalar <= 0xFAFF); }

char32_t firstScalar(std::string_view character)
{
    const QString s = QString::fromUtf8(character.data(), static_cast<qsizetype>(character.size()));
    if (s.isEmpty()) return 0;
    // A character outside the Basic Multilingual Plane arrives as a surrogate pair and is put back
    // together; an empty cluster gives 0, which isWide rejects.
    return s.at(0).isHighSurrogate() && s.size() > 1 ? QChar::surrogateToUcs4(s.at(0), s.at(1)) : s.at(0).unicode();
}

std::string trim(std::string_view text) { return DubbingEngine::detail::trimWhitespaceAndNewlines(text); }

}  // namespace

std::vector<std::string> characters(std::string_view text)
{
    std::vector<std::string> out;
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    // Each pair of consecutive boundaries bounds one cluster; toNextBoundary returns -1 once the
    // text is exhausted.
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start) out.push_back(s.mid(start, end - start).toStdString());
        start = end;
    }
    return out;
}

bool isSentenceTerminator(std::string_view character) { return isMember(sentenceTerminators(), character); }
bool isClauseBreak(std::string_view character) { return isMember(clauseBreaks(), character); }

void closeUnit(std::string& text, double start, double end, std::vector<DubUnit>& units)
{
    std::string trimmed = trim(text);
    // Text that trims to nothing and spans of 0.05 s or less are dropped, but the buffer is still
    // cleared so the next word opens a fresh unit.
    if (!trimmed.empty() && end > start + 0.05) {
        DubUnit unit;
        unit.i = static_cast<int64_t>(units.size());
        unit.srcStart = start;
        unit.srcEnd = end;
        unit.srcText = std::move(trimmed);
        units.push_back(std::move(unit));
    }
    text.clear();
}

std::string joinWords(std::string_view a, std::string_view b)
{
    if (a.empty() || b.empty()) return std::string(a) + std::string(b);
    const auto lastOfA = characters(a);
    // Only A's last cluster and B's first scalar decide: "你好" + "世界" gives "你好世界", while "Hi" +
    // "there" gives "Hi there".
    const bool wide = (!lastOfA.empty() && isWide(firstScalar(lastOfA.back()))) || isWide(firstScalar(b));
    return std::string(a) + (wide ? "" : " ") + std::string(b);
}

std::vector<DubUnit> segmentWords(const std::vector<DubWord>& words, double videoDuration)
{
    std::vector<DubUnit> closed;
    if (words.empty()) return closed;
    std::string text;
    double start = 0, end = 0;
    for (size_t k = 0; k < words.size(); ++k) {
        const DubWord& w = words[k];
        // An empty buffer means this word opens a unit, so start and end reset to the word's own
        // start.
        if (text.empty()) start = end = w.t0;
        text += w.text;
        end = std::max(end, w.t1);
        // The last word always counts as a pause; otherwise the gap to the next word must exceed
        // 0.35 s, and overlapping words count as a gap of 0.
        const bool pause = k + 1 == words.size() || std::max(words[k + 1].t0 - w.t1, 0.0) > 0.35;
        const bool strong = pause || containsMember(sentenceTerminators(), w.text);
        const double span = end - start;
        // Under 1 s a unit closes only at a pause or terminator; from 1 s on it also closes at a
        // clause break, and past 6 s at any word. E.g. a 0.0–2.3 s span whose word holds ","
        // closes, while a 0.0–0.8 s span does not.
        const bool close = span >= 1.0 ? (strong || span > 6.0 || containsMember(clauseBreaks(), w.text)) : strong;
        if (close) closeUnit(text, start, end, closed);
    }
    closeUnit(text, start, end, closed);

    std::vector<DubUnit> merged;
    for (DubUnit& u : closed) {
        const bool isShort = u.srcEnd - u.srcStart < 0.5;
        if (isShort && !merged.empty() && u.srcStart - merged.back().srcEnd < 1.0) {
            DubUnit& last = merged.back();
            last.srcText = joinWords(last.srcText, u.srcText);
            last.srcEnd = std::max(last.srcEnd, u.srcEnd);
            continue;
        }
        merged.push_back(std::move(u));
    }
    for (size_t k = 0; k < merged.size(); ++k) {
        // Merging leaves holes in i, so units are numbered again. gapAfter runs to the next unit's
        // start, or for the last unit to videoDuration, and is never negative.
        merged[k].i = static_cast<int64_t>(k);
        const double next = k + 1 < merged.size() ? merged[k + 1].srcStart : videoDuration;
        merged[k].gapAfter = std::max(next - merged[k].srcEnd, 0.0);
    }
    return merged;
}

std::string sourceSRTCues(const std::vector<DubUnit>& units)
{
    std::string out;
    int n = 0;
    for (const DubUnit& u : units) {
        // Transcribed words are outside text: a blank line among them would end the cue early.
        const std::string text = DubbingEngine::srtCueText(u.srcText);
        // Skipped units take no number, so cue numbers stay consecutive.
        if (text.empty()) continue;
        ++n;
        out += std::to_string(n) + "\n" + srtTimestamp(u.srcStart) + " --> " + srtTimestamp(u.srcEnd) + "\n" + text +
               "\n\n";
    }
    return out;
}

void sourceSRTText(const std::vector<DubUnit>& units, const fs::path& file)
{
    (void)writeFileAtomically(file, sourceSRTCues(units));
}

Status transcribeOnly(const fs::path& projectDir, const std::function<void(const std::string&)>& onStep,
                      std::stop_token stop)
{
    auto mic = DubbingEngine::exportMicTrack(projectDir, stop);
    if (!mic) return fail(mic.error());
    auto words = DubTranscriber::transcribeCached(*mic, projectDir, onStep, stop);
    if (!words) return fail(words.error());
    if (words->empty()) return fail(v5Failure("No speech was recognised"));

    // One second past the last word is used when raw.mov cannot be opened or gives no valid,
    // finite duration.
    double duration = words->back().t1 + 1;
    if (auto raw = MediaAsset::open(projectDir / "raw.mov"); raw && (*raw)->duration().isValid()) {
        const double seconds = (*raw)->duration().seconds();
        if (std::isfinite(seconds)) duration = seconds;
    }
    const auto units = segmentWords(*words, duration);
    (void)writeGeneratedTranscript(projectDir, units);
    PlaybackEngine::debugLog(projectDir,
                             "纯转写完成:源字幕 transcript.srt(" + std::to_string(units.size()) + " 段)");
    return {};
}

}  // namespace zv::DubPipeline
