#pragma once
// Cutting the transcribed words into sentence units, and the transcript-only run that
// writes the spoken language's subtitles "transcript.srt".
//
// Characters here are user-perceived characters (extended grapheme clusters), compared
// by canonical equivalence: "." followed by a combining mark is not a full stop.

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/dub_unit.h"
#include "model/dub_word.h"

namespace zv::DubPipeline {

// "。" "!" "?" "." "…" ";" (the full-width ！？； are not among them).
bool isSentenceTerminator(std::string_view character);
// "，" "、" "," "：" ":".
bool isClauseBreak(std::string_view character);
// The characters of `text` (grapheme clusters, UTF-8).
std::vector<std::string> characters(std::string_view text);

// Trims `text` of white space and line ends; when it is not empty and end > start + 0.05,
// appends a new unit (i = the list's size). `text` is emptied in every case.
void closeUnit(std::string& text, double start, double end, std::vector<DubUnit>& units);

// A + B, with one blank between them unless either is empty, A's last or B's first
// character is of a wide script (first scalar in U+2E80–U+9FFF or U+F900–U+FAFF).
std::string joinWords(std::string_view a, std::string_view b);

// Sentence units from the words; `videoDuration` bounds the last unit's gapAfter.
std::vector<DubUnit> segmentWords(const std::vector<DubWord>& words, double videoDuration);

// "transcript.srt" text: one cue per unit with a source text, numbered over written cues.
std::string sourceSRTCues(const std::vector<DubUnit>& units);
// Writes sourceSRTCues(units) to `file`, replacing it; a failed write is ignored.
void sourceSRTText(const std::vector<DubUnit>& units, const std::filesystem::path& file);

// The transcript-only run: exports the microphone track, transcribes it (through the word
// cache), cuts the words into units and writes "transcript.srt" (with its record, see
// writeGeneratedTranscript). Blocks its thread.
Status transcribeOnly(const std::filesystem::path& projectDir,
                      const std::function<void(const std::string&)>& onStep = {}, std::stop_token stop = {});

}  // namespace zv::DubPipeline
