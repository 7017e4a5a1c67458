/*
 * Asks the chat model to rewrite a target line that is too long for its time. shortenBudget picks
 * the seconds the line may take, and shortenLimit turns them into a length count through the
 * language's rate. shortenSystemPrompt builds the prompt from the kS fragments around the language
 * name, the budget and the limit, and shortenUserMessage pairs the source with the current line.
 * shortenLongLines sends both through chatContent and accepts the reply only when
 * parseShortenReply leaves text.
 */
#include "dubbing/pipeline/shortener.h"

#include <cmath>
#include <cstdio>

#include "base/json_coding.h"
#include "dubbing/engine/text_utils.h"
#include "dubbing/pipeline/speech_requests.h"
#include "dubbing/pipeline/translator.h"
#include "model/dub_language.h"

namespace zv::DubTranslator {
namespace {

constexpr const char* kS1 = "You are a native-";
constexpr const char* kS2 = "-speaking dubbing script editor. Rewrite the given ";
constexpr const char* kS3 = " voiceover line so it can be spoken comfortably within ";
constexpr const char* kS4 =
    " seconds at a natural, unhurried pace (no speed-up) — but it must still sound like something a real native "
    "speaker would naturally say, never a clipped or robotic shorthand.";
constexpr const char* kS5 = " \n\nMake it SHORTER than the current line: aim for at most ";
constexpr const char* kS6 =
    ". Preserve the original meaning, tone and any technical terms, product names or on-screen UI labels exactly. "
    "Do not add new information. Keep it one natural spoken line. Return ONLY JSON: {\"text\":\"<rewritten line>\"}";
constexpr const char* kO1 = "Original (source): ";
constexpr const char* kO2 = "\nCurrent ";
constexpr const char* kO3 = " line (too long): ";

std::string trimBlanksAndTabs(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

}  // namespace

double shortenBudget(const DubUnit& unit)
{
    // A real slot wins. Otherwise a 5 s clip gives 4.1 s when flagged "tooLong" and 4.25 s when
    // not, and never less than 0.4 s.
    if (unit.slot > 0.05) return unit.slot;
    return std::max(0.4, unit.tgtDuration * (unit.flag == "tooLong" ? 0.82 : 0.85));
}

int64_t shortenLimit(const DubUnit& unit, const std::string& lang)
{
    // With a rate of 3 and a 4.1 s budget, floor(12.3) = 12; the 1e9 cap keeps the cast in range.
    const double n = std::floor(lengthUnit(lang).rate * shortenBudget(unit));
    // A budget that is not finite (a corrupt clip length) gets the smallest limit.
    if (!std::isfinite(n) || n < 2) return 2;
    return static_cast<int64_t>(std::min(n, 1e9));
}

std::string shortenSystemPrompt(const DubUnit& unit, const std::string& lang)
{
    const std::string L = DubLanguage::displayName(lang);
    char budget[64];
    // The prompt shows the budget to one decimal, e.g. "4.1", while the limit is worked from the
    // unrounded value.
    std::snprintf(budget, sizeof budget, "%.1f", shortenBudget(unit));
    return kS1 + L + kS2 + L + kS3 + budget + kS4 + englishVariantHint(lang) + kS5 +
           std::to_string(shortenLimit(unit, lang)) + " " + lengthUnit(lang).name + kS6;
}

std::string shortenUserMessage(const DubUnit& unit, const std::string& lang)
{
    return kO1 + unit.srcText + kO2 + DubLanguage::displayName(lang) + kO3 + unit.tgtText;
}

Result<std::string> shortenLongLines(const DubUnit& unit, const std::string& lang, std::stop_token stop)
{
    auto content = chatContent(chatBody(shortenSystemPrompt(unit, lang), shortenUserMessage(unit, lang)), stop,
                               DubPipeline::ReplyStep::shortening);
    if (!content) return fail(content.error());
    std::string text = parseShortenReply(*content);
    if (text.empty()) return fail(DubPipeline::v5Failure("The AI returned an empty shortened line"));
    return text;
}

std::string parseShortenReply(std::string_view content)
{
    using DubbingEngine::detail::trimWhitespaceAndNewlines;
    std::string s = trimWhitespaceAndNewlines(content);
    // A fenced reply loses its opening fence line, along with any language tag on it, and
    // everything from the last fence on.
    if (s.rfind("```", 0) == 0) {
        if (const auto lf = s.find('\n'); lf != std::string::npos) s.erase(0, lf + 1);
        if (const auto fence = s.rfind("```"); fence != std::string::npos) s.erase(fence);
        s = trimWhitespaceAndNewlines(s);
    }
    // Parsing throws no exceptions: invalid JSON yields a discarded value that is not an object,
    // so the quote-stripping fallback runs.
    const Json reply = Json::parse(s, nullptr, false);
    if (reply.is_object()) {
        for (const char* key : {"text", "translation", "line", "result", "output"}) {
            const auto found = reply.find(key);
            if (found == reply.end() || !found->is_string()) continue;
            const std::string& value = found->get_ref<const std::string&>();
            // A value of only blanks or tabs is passed over for the next key; the value returned
            // is trimmed of all white space and line ends.
            if (!trimBlanksAndTabs(value).empty()) return trimWhitespaceAndNewlines(value);
        }
    }
    // Leading and trailing " and ' characters are stripped, e.g. 'Hola' becomes Hola; a text made
    // only of quotes comes back empty, which shortenLongLines reports as a failure.
    const auto first = s.find_first_not_of("\"'");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of("\"'");
    return s.substr(first, last - first + 1);
}

}  // namespace zv::DubTranslator
