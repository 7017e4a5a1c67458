#pragma once
// Translation of the sentence units by the OpenAI chat service, 60 lines per request, one
// request after the other. A line the model leaves out or empty keeps its source text.
//
// Blocking (call from a worker); `stop` ends a request in flight.

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json_coding.h"
#include "dubbing/pipeline/reply_errors.h"
#include "dubbing/pipeline/translation_reply.h"
#include "model/dub_unit.h"

namespace zv::DubTranslator {

// The failure text (its key) when there is neither an OpenAI key nor a relay (nothing is sent).
extern const char* const kNoKeyMessage;

// The language-dependent words of the prompts: "characters" at 5.5 per second for "zh",
// "ja", "ko", "words" at 2.6 per second for every other code.
struct LengthUnit {
    const char* name;
    double rate;
};
LengthUnit lengthUnit(const std::string& lang);

// Empty unless `lang` is exactly "en"; then the British, Australian or (for any other
// value of "zorvella.englishLocale", also none) the American writing guidance.
std::string englishVariantHint(const std::string& lang);

// The chat request body of a system prompt and user message: "model" from
// "zorvella.translateModel" when present (even empty), else "gpt-5-nano"; "reasoning_effort"
// "minimal" only for a model beginning with "gpt-5".
OrderedJson chatBody(const std::string& systemPrompt, const std::string& userMessage);

// The system prompt and the user message (compact JSON of the line items) of one batch.
std::string translationSystemPrompt(const std::string& lang);
std::string translationUserMessage(const std::vector<DubUnit>& batch, const std::string& lang);

// Translates one batch; fails "翻译返回格式异常" (after logging the reply's start to the
// project's debug log) when no line can be read from the reply.
Result<TranslationMap> translateBatch(const std::vector<DubUnit>& batch, const std::string& lang,
                                      const std::filesystem::path& projectDir, std::stop_token stop = {});

// One text per unit, in unit order (the units' `i` are their positions); any failing batch
// fails the whole translation.
Result<std::vector<std::string>> translateUnits(const std::vector<DubUnit>& units, const std::string& lang,
                                                const std::filesystem::path& projectDir, std::stop_token stop = {});

// The OpenAI chat request both the translation and the shortening send; returns the
// first choice's content (empty when there is none). `step` names the request in the
// failure of a reply that cannot be read.
Result<std::string> chatContent(const OrderedJson& body, std::stop_token stop,
                                DubPipeline::ReplyStep step = DubPipeline::ReplyStep::translation);

}  // namespace zv::DubTranslator
