/*
 * Translates the dub's units with a chat model, in requests of at most 60 units each.
 * translateUnits cuts the units into batches. translateBatch builds each request from
 * translationSystemPrompt, which splices the language's name, length unit and English variant hint
 * into the fixed prompt parts, and from translationUserMessage, which gives every line its
 * duration and a length limit. It sends the request through chatContent and reads the answer with
 * parseTranslationReply. Lines still missing or blank at the end keep their source text.
 */
#include "dubbing/pipeline/translator.h"

#include <cmath>

#include "base/service_text.h"
#include "base/settings_store.h"
#include "dubbing/engine/text_utils.h"
#include "dubbing/pipeline/run_keys.h"
#include "dubbing/pipeline/speech_requests.h"
#include "model/dub_language.h"
#include "render/media_helpers.h"

namespace zv::DubTranslator {
namespace {

// Example: 130 units go out as three requests of 60, 60 and 10.
constexpr size_t kBatchSize = 60;

// The prompt parts are joined in this order: kT1, name, kT2, name, kT3, variant hint, kT4, name,
// kT5, name, kT6, unit name, kT7. Changing one part changes how the whole reads.
constexpr const char* kT1 = "You are a native-";
constexpr const char* kT2 =
    "-speaking dubbing translator for screen-recording voiceovers — think of yourself as the on-screen narrator "
    "re-recording this in their own words, not a machine translating word-for-word. Your #1 priority is that every "
    "line sounds like something a real native speaker would naturally say out loud, never a stiff or literal "
    "translation: use everyday idioms, natural word order, contractions and the rhythm of spoken ";
constexpr const char* kT3 = ", not textbook phrasing.";
constexpr const char* kT4 =
    " \n\nThe spoken source often mixes languages (e.g. Chinese with embedded English tech terms); render every "
    "segment ENTIRELY in ";
constexpr const char* kT5 = ": translate ALL non-";
constexpr const char* kT6 =
    " words and never leave any Chinese/Japanese/Korean characters in the output — keep only Latin-script product "
    "names, code identifiers, acronyms and UI labels unchanged (e.g. Zorvella, CPU, API, Xcode). \n\nTiming "
    "constraint (still required, but never sacrifice naturalness to hit it if you don't have to): each translation "
    "must be comfortably speakable within its `seconds` duration — stay within `limit` ";
constexpr const char* kT7 =
    ". Find the most natural native phrasing that fits; only trim toward terser wording if the natural version "
    "genuinely runs long. Return ONLY JSON: {\"translations\":[{\"i\":<index>,\"text\":\"<translation>\"}]}";

constexpr const char* kBritish =
    " \n\nWrite in natural British English, as a native UK tech creator would speak on screen: British spelling "
    "(colour, organise, centre, favourite); British vocabulary where it naturally differs (e.g. \"settings\" is "
    "fine, but prefer \"have a look\" over \"take a look\", \"brilliant\"/\"lovely\" as light affirmations, "
    "\"sorted\"/\"cheers\" where a Brit would say them, \"mobile\" not \"cell phone\", \"autumn\" not \"fall\"); "
    "everyday contractions (it's, we've, that'll); measured, slightly understated delivery rather than hyped-up "
    "American enthusiasm.";
constexpr const char* kAustralian =
    " \n\nWrite in natural Australian English, as a native Australian tech creator would speak on screen: "
    "Australian/British spelling (colour, organise, centre); relaxed, friendly Australian phrasing where natural "
    "(\"no worries\", \"heaps\" for \"a lot\", \"keen\" for \"interested/eager\", \"reckon\" for \"think\", \"arvo\" "
    "only if genuinely casual context calls for it — don't overdo slang); everyday contractions (it's, we've, "
    "that'll); warm, laid-back, down-to-earth delivery.";
constexpr const char* kAmerican =
    " \n\nWrite in natural American English, as a native US tech creator would speak on screen: American spelling "
    "(color, organize, center, favorite); American vocabulary (\"settings\", \"figure out\", \"check this out\", "
    "\"awesome\", \"cell phone\" not \"mobile\"); everyday contractions (it's, we've, that'll, gonna/wanna only in "
    "casual asides); upbeat, direct, conversational delivery typical of US tutorial/screencast narration.";

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

bool blankAfterTrimmingBlanksAndTabs(const std::string& text)
{
    for (char c : text)
        if (!isBlankOrTab(c)) return false;
    return true;
}

}  // namespace

const char* const kNoKeyMessage = "OpenAI API key not set (~/.zorvella/openai.key), and no relay address is set";

LengthUnit lengthUnit(const std::string& lang)
{
    // The speaking rate per second used for each line's limit: characters for Chinese, Japanese
    // and Korean, words for every other language.
    if (lang == "zh" || lang == "ja" || lang == "ko") return {"characters", 5.5};
    return {"words", 2.6};
}

std::string englishVariantHint(const std::string& lang)
{
    if (lang != "en") return {};
    // Only "UK" and "AU" choose another hint; an absent or unknown value falls back to the
    // American one.
    const std::string variant = SettingsStore::shared().stringValue("zorvella.englishLocale").value_or("US");
    if (variant == "UK") return kBritish;
    if (variant == "AU") return kAustralian;
    return kAmerican;
}

// The model comes from the settings with a fixed default. response_format asks for a JSON object,
// yet the reply parser still accepts other shapes.
OrderedJson chatBody(const std::string& systemPrompt, const std::string& userMessage)
{
    const std::string model = SettingsStore::shared().stringValue("zorvella.translateModel").value_or("gpt-5-nano");
    OrderedJson body = OrderedJson::object();
    body["model"] = model;
    body["response_format"] = OrderedJson{{"type", "json_object"}};
    body["messages"] = OrderedJson::array({OrderedJson{{"role", "system"}, {"content", systemPrompt}},
                                           OrderedJson{{"role", "user"}, {"content", userMessage}}});
    // The reasoning setting is added only for model names beginning with that prefix; other models
    // get the body without it.
    if (model.rfind("gpt-5", 0) == 0) body["reasoning_effort"] = "minimal";
    return body;
}

std::string translationSystemPrompt(const std::string& lang)
{
    const std::string L = DubLanguage::displayName(lang);
    const std::string U = lengthUnit(lang).name;
    return kT1 + L + kT2 + L + kT3 + englishVariantHint(lang) + kT4 + L + kT5 + L + kT6 + U + kT7;
}

std::string translationUserMessage(const std::vector<DubUnit>& batch, const std::string& lang)
{
    const double rate = lengthUnit(lang).rate;
    OrderedJson items = OrderedJson::array();
    for (const DubUnit& u : batch) {
        const double d = u.srcEnd - u.srcStart;
        // Example: a 3.24 s line gets seconds 3.2 and, for English, limit ceil(2.6 × 3.24) = 9
        // words; for Chinese it gets ceil(5.5 × 3.24) = 18 characters. The floor of 2 covers very
        // short lines and ones whose end precedes their start.
        const auto limit = std::max<int64_t>(2, static_cast<int64_t>(std::ceil(rate * d)));
        items.push_back(OrderedJson{
            {"i", u.i}, {"text", u.srcText}, {"seconds", std::round(d * 10) / 10}, {"limit", limit}});
    }
    try {
        return items.dump();
    } catch (const OrderedJson::exception&) {
        return "[]";  // a source line that is not UTF-8
    }
}

Result<std::string> chatContent(const OrderedJson& body, std::stop_token stop, DubPipeline::ReplyStep step)
{
    using namespace DubPipeline;
    const auto reading = DubbingEngine::readServiceKey(DubbingEngine::ServiceKey::openAI);
    const std::string& key = reading.value;
    // Same rule as for transcription: a relay address alone is enough. The key reader's own
    // problem, when it has one, is preferred over kNoKeyMessage.
    if (key.empty() && relayBaseURL().empty())
        return fail(v5Failure(reading.problem.value_or(FailureText{kNoKeyMessage, {}})));
    auto route = openAIRoute(key, "/v1/chat/completions", "/v1/openai/chat");
    if (!route) return fail(route.error());
    auto reply = postJSON(route->url, route->headers, body, requestTimeout(std::chrono::seconds(300)),
                          ReplyLimit{route->service}, stop);
    if (!reply) return fail(reply.error());
    auto decoded = decodeJsonExplained<Resp>(*reply);
    if (!decoded) return fail(v5Failure(unreadableReply(route->service, step, decoded.error())));
    return decoded->firstContent();
}

// stop ends the request in flight. The units' i values sent in the message are the keys the parsed
// map is later looked up by.
Result<TranslationMap> translateBatch(const std::vector<DubUnit>& batch, const std::string& lang,
                                      const std::filesystem::path& projectDir, std::stop_token stop)
{
    auto content =
        chatContent(chatBody(translationSystemPrompt(lang), translationUserMessage(batch, lang)), stop);
    if (!content) return fail(content.error());
    TranslationMap map = parseTranslationReply(*content, batch);
    // Only a reply with no readable line at all fails the batch; a partial map is accepted, and
    // translateUnits fills the gaps with source text.
    if (map.empty()) {
        // The log keeps the reply's start as any reply is quoted: one line, nothing a terminal
        // reading the log would act on, no key the service echoed.
        const ServiceKeys keys = DubPipeline::replyKeys(DubPipeline::openAIKey());
        PlaybackEngine::debugLog(projectDir, "⚠️ 翻译解析失败，原文片段：" + loggedServiceText(*content, keys, 200));
        return fail(DubPipeline::v5Failure("The translation reply is malformed"));
    }
    return map;
}

Result<std::vector<std::string>> translateUnits(const std::vector<DubUnit>& units, const std::string& lang,
                                                const std::filesystem::path& projectDir, std::stop_token stop)
{
    std::vector<std::string> out(units.size());
    // Batches run one after another, each waiting for its reply before the next is sent.
    for (size_t first = 0; first < units.size(); first += kBatchSize) {
        const std::vector<DubUnit> batch(units.begin() + static_cast<std::ptrdiff_t>(first),
                                         units.begin() + static_cast<std::ptrdiff_t>(std::min(units.size(), first + kBatchSize)));
        auto map = translateBatch(batch, lang, projectDir, stop);
        // One failed batch fails the whole call, and the lines of earlier batches are dropped with
        // it.
        if (!map) return fail(map.error());
        for (const DubUnit& u : batch) {
            // Positions are the units' `i`; a unit out of step is left to keep its source.
            if (u.i < 0 || static_cast<size_t>(u.i) >= out.size()) continue;
            // A reply index that matches no unit of the batch is never looked at; a unit the reply
            // skipped keeps an empty string for now.
            if (auto found = map->find(u.i); found != map->end()) out[static_cast<size_t>(u.i)] = found->second;
        }
    }
    int missing = 0;
    for (size_t k = 0; k < out.size(); ++k) {
        // Only blanks and tabs count as empty here, so an empty or all-blank translation becomes
        // the source line, while one holding a newline is kept.
        if (!blankAfterTrimmingBlanksAndTabs(out[k])) continue;
        out[k] = units[k].srcText;
        ++missing;
    }
    if (missing > 0)
        PlaybackEngine::debugLog(projectDir, "⚠️ 翻译缺 " + std::to_string(missing) + " 段,这些段保留原文");
    return out;
}

}  // namespace zv::DubTranslator
