#pragma once
// Asking the chat model for a shorter target line that can be spoken within the unit's
// time budget. Blocking (call from a worker); changes nothing itself.

#include <stop_token>
#include <string>
#include <string_view>

#include "base/error.h"
#include "model/dub_unit.h"

namespace zv::DubTranslator {

// Seconds the line may take: the slot when above 0.05, else the clip's length × 0.82
// (flag "tooLong") or × 0.85, at least 0.4.
double shortenBudget(const DubUnit& unit);
// floor(rate × budget), at least 2.
int64_t shortenLimit(const DubUnit& unit, const std::string& lang);

std::string shortenSystemPrompt(const DubUnit& unit, const std::string& lang);
std::string shortenUserMessage(const DubUnit& unit, const std::string& lang);

// The shortened line, never empty ("AI 缩短返回为空" otherwise).
Result<std::string> shortenLongLines(const DubUnit& unit, const std::string& lang, std::stop_token stop = {});

// The model's answer: unfenced; an object's first non-blank "text", "translation", "line",
// "result" or "output"; else the whole text without surrounding quote characters.
std::string parseShortenReply(std::string_view content);

}  // namespace zv::DubTranslator
