#pragma once
// A whole dub of a recorded project into one language: the microphone track, its words
// (from the word cache when it holds any), the sentence units, the spoken language's
// subtitles "transcript.srt", the translation, then synthesizeAndAssemble.
//
// Blocking: run it on a worker. `onStep` is called on that worker with "transcribe" (only
// when the words are not cached), "translate", "tts done/total" and "assemble". Once `stop`
// is requested the run ends with dubCancelled() and the language's earlier dub stays whole.

#include <filesystem>
#include <stop_token>
#include <string>

#include "base/error.h"
#include "dubbing/pipeline/synthesis_stage.h"

namespace zv::DubPipeline {

// Returns the dubbed track "dub_" + lang + "_fx.m4a" with the lines it left without sound.
// `lang` is refused before anything is written unless it is a safe file-name part.
Result<DubResult> runV5Pipeline(const std::filesystem::path& projectDir, const std::string& lang,
                                const std::string& voiceID, const StepCallback& onStep = {}, std::stop_token stop = {});

}  // namespace zv::DubPipeline
