/*
 * Keeps the interface language and turns keys, English phrases and failure texts into it. The
 * language is the stored choice, or for `system` the environment's first preferred language,
 * worked out again at each lookup. Key and phrase tables are built once from the static data and
 * only read afterwards. Failures come in two forms: a plain description, matched against the
 * failure rows' Chinese or English wording (`describeIn`), or a keyed `FailureText`, shown by its
 * row with nothing matched (`describeKeyed`). `failureError` makes both at once: a Chinese
 * description for the debug log and the key with its values for the interface.
 */
#include "l10n/l10n.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/service_text.h"
#include "l10n/key_tables.h"

namespace zv {

namespace {

// "pt_BR.UTF-8@euro" -> "pt-BR"; "C" and "POSIX" (with or without a codeset) -> "en".
std::string languageTagFromPosix(std::string_view name) {
    // Cuts the codeset and modifier at the first "." or "@"; with neither present, npos keeps the
    // whole name, so "de_AT" becomes "de-AT".
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return "en";
    std::string tag(name);
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    // Each byte goes through unsigned char before tolower, because a negative char (any UTF-8 byte
    // past ASCII) is not a valid argument to it.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

L10n::KeyTable buildKeyTable(std::span<const l10n_data::KeyText> texts) {
    L10n::KeyTable table;
    table.reserve(texts.size());
    // For a duplicate key, emplace keeps the first text in the table's order.
    for (const auto& [key, text] : texts) table.emplace(key, text);
    return table;
}

std::string_view englishText(L10nKey key) {
    const auto& english = L10n::enTable();
    const auto found = english.find(key);
    // A key missing even from English falls back to its raw name, so `t` never returns empty for a
    // known key.
    return found != english.end() ? found->second : rawValue(key);
}

}  // namespace

std::vector<std::string> preferredLanguagesFromEnvironment(
    const std::function<const char*(const char*)>& getVariable) {
    std::vector<std::string> languages;
    // A LANGUAGE that is set but empty counts as unset.
    if (const char* list = getVariable("LANGUAGE"); list && *list) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            // Empty entries are skipped, so "fr::de:" gives ["fr", "de"].
            if (!entry.empty()) languages.push_back(languageTagFromPosix(entry));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
        // A LANGUAGE made only of colons gives no entries and falls through to the locale
        // variables.
        if (!languages.empty()) return languages;
    }
    // Only the first non-empty variable of these, in this order, is used; if none is set, the list
    // stays empty.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = getVariable(variable); value && *value) {
            languages.push_back(languageTagFromPosix(value));
            break;
        }
    }
    return languages;
}

std::vector<std::string> systemPreferredLanguages() {
    return preferredLanguagesFromEnvironment([](const char* name) { return std::getenv(name); });
}

AppLanguage resolveLanguage(AppLanguage chosen, const std::vector<std::string>& preferred) {
    if (chosen != AppLanguage::system) return chosen;
    // Matching is case-insensitive and by prefix: ["ZH-Hant-TW"] becomes "zh-hant-tw" and resolves
    // to zh. An empty list is read as "en".
    const std::string first = lowerAscii(preferred.empty() ? std::string_view("en") : std::string_view(preferred.front()));
    static constexpr std::array<std::pair<std::string_view, AppLanguage>, 5> prefixes = {{
        {"zh", AppLanguage::zh},
        {"ja", AppLanguage::ja},
        {"es", AppLanguage::es},
        {"pt", AppLanguage::pt},
        {"ko", AppLanguage::ko},
    }};
    for (const auto& [prefix, language] : prefixes) {
        if (first.starts_with(prefix)) return language;
    }
    return AppLanguage::en;
}

L10n& L10n::shared() {
    // A function-local static is initialised exactly once, even under concurrent first calls.
    static L10n store(SettingsStore::shared(), systemPreferredLanguages);
    return store;
}

// A missing or unrecognised stored value leaves the choice at `system`.
L10n::L10n(SettingsStore& settings, PreferredLanguagesSource preferredLanguages)
    : settings_(settings),
      preferredLanguages_(std::move(preferredLanguages)),
      language_(appLanguageFromRawValue(settings.stringValue(languageSettingKey).value_or(""))
                    .value_or(AppLanguage::system)) {}

Status L10n::setLanguage(AppLanguage language) {
    // Stored before any observer runs, so an observer that calls `t` already gets the new
    // language.
    language_.store(language, std::memory_order_release);
    std::vector<LanguageObserver> toNotify;
    {
        std::lock_guard lock(observersMutex_);
        // Observers are copied under the lock and called after it is released, so an observer may
        // add or remove observers without deadlocking; one removed meanwhile still gets this call.
        for (const auto& [id, observer] : observers_) toNotify.push_back(observer);
    }
    for (const auto& observer : toNotify) observer(language);
    // Saving comes after the notifications, so observers run even when the save fails; its status
    // is what is returned.
    return saveLanguage();
}

Status L10n::saveLanguage() {
    return settings_.set(languageSettingKey, std::string(rawValue(language())));
}

L10n::ObserverId L10n::addLanguageObserver(LanguageObserver observer) {
    std::lock_guard lock(observersMutex_);
    // Ids start at 1 and only increase, so a removed id is never handed out again.
    const ObserverId id = nextObserverId_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void L10n::removeLanguageObserver(ObserverId id) {
    std::lock_guard lock(observersMutex_);
    observers_.erase(id);
}

AppLanguage L10n::effectiveLanguage() const {
    const AppLanguage chosen = language();
    if (chosen != AppLanguage::system) return chosen;
    // The source is called on every lookup while the choice is `system`; a null source gives an
    // empty list and so English.
    return resolveLanguage(chosen, preferredLanguages_ ? preferredLanguages_() : std::vector<std::string>{});
}

std::string L10n::t(L10nKey key) const {
    const auto& tables = keyTables();
    const auto table = tables.find(effectiveLanguage());
    // A language without a table uses the English one.
    const KeyTable& chosen = table != tables.end() ? table->second : enTable();
    if (const auto found = chosen.find(key); found != chosen.end()) return std::string(found->second);
    return std::string(englishText(key));
}

std::string L10n::tr(std::string_view english) const {
    const AppLanguage language = effectiveLanguage();
    // English returns the phrase before the phrase table is touched, so the table is first built
    // by a lookup in another language.
    if (language == AppLanguage::en) return std::string(english);
    const auto& phrases = phraseTable();
    if (const auto found = phrases.find(english); found != phrases.end()) {
        if (const auto translation = found->second.find(language); translation != found->second.end()) {
            return std::string(translation->second);
        }
    }
    return std::string(english);
}

std::string L10n::format(L10nKey key, const std::vector<TemplateArg>& args) const {
    // Passing the English text lets the filler compare placeholders: for English "%@ items" and a
    // translation with "%d", the English text is filled instead.
    return fillTranslatedTemplate(t(key), englishText(key), args);
}

std::string L10n::trFormat(std::string_view english, const std::vector<TemplateArg>& args) const {
    return fillTranslatedTemplate(tr(english), english, args);
}

namespace {

std::string_view rowText(const l10n_data::PhraseRow& row, AppLanguage language) {
    switch (language) {
    case AppLanguage::zh: return row.zh;
    case AppLanguage::ja: return row.ja;
    case AppLanguage::es: return row.es;
    case AppLanguage::pt: return row.pt;
    case AppLanguage::ko: return row.ko;
    // `system` and `en` both give the English text.
    default: return row.english;
    }
}

// Values nested this deep are shown as they are: a description holds at most a cause.
constexpr int kNestedDescriptions = 2;

// Used to wrap a service's words; it is skipped when detecting quoting rows, since it is nothing
// but quote marks around a value.
constexpr std::string_view kServiceTextQuote = "“%@”";

// The developer's wording of a service's refusal ("HTTP 500 <body>"), made before failures
// carried their keys.
constexpr std::string_view kHttpRefusal = "HTTP %d %@";

// True when `description` is worded as a failure that quotes a service's words: which part is
// the service's cannot be told apart from ours, so none of it is matched.
bool quotesServiceWords(std::string_view description) {
    // "HTTP 500 oops" matches with 500 and "oops", so the whole description is returned
    // untranslated.
    if (matchTemplate(kHttpRefusal, description)) return true;
    for (const auto& row : l10n_data::quotingFailureRows()) {
        if (row.english == kServiceTextQuote) continue;
        if (matchTemplate(row.zh, description) || matchTemplate(row.english, description)) return true;
    }
    return false;
}

std::string describeIn(std::string_view description, AppLanguage language, int depth) {
    // Checked first, so no part of a description quoting a service is translated.
    if (quotesServiceWords(description)) return std::string(description);
    // The first matching row wins, in the list's order, with its Chinese wording tried before its
    // English one.
    for (const auto& row : l10n_data::failureRows()) {
        auto values = matchTemplate(row.zh, description);
        if (!values) values = matchTemplate(row.english, description);
        if (!values) continue;
        // Text values are translated at depths 0 and 1; at depth 2 the row is still translated but
        // its values are kept as they came. Numbers are never touched.
        if (depth < kNestedDescriptions) {
            for (TemplateArg& value : *values) {
                if (auto* text = std::get_if<std::string>(&value)) *text = describeIn(*text, language, depth + 1);
            }
        }
        // Filled with the row's English as the reference shape, so a translation with different
        // placeholders falls back to the English row.
        return fillTranslatedTemplate(rowText(row, language), row.english, *values);
    }
    return std::string(description);
}

// One of our own texts inside a failure text, in `language` (Chinese: the debug log's wording).
std::string keyedTextIn(const KeyedText& text, AppLanguage language) {
    const std::vector<TemplateArg> values(text.args.begin(), text.args.end());
    const l10n_data::PhraseRow* row = l10n_data::failureRowByKey(text.key);
    // With no row, the key itself serves as the template in both roles.
    if (!row) return fillTranslatedTemplate(text.key, text.key, values);
    return fillTranslatedTemplate(rowText(*row, language), row->english, values);
}

std::string describeKeyed(const FailureText& failure, AppLanguage language) {
    const l10n_data::PhraseRow* row = l10n_data::failureRowByKey(failure.key);
    // Looked up once per call; with no quote row, a service's words are used bare.
    const l10n_data::PhraseRow* quote = l10n_data::failureRowByKey(kServiceTextQuote);
    std::vector<TemplateArg> values;
    values.reserve(failure.args.size());
    for (const FailureArg& arg : failure.args) {
        std::visit([&](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, ServiceText>) {
                // Cleaned and bounded again: a value made elsewhere may not have been.
                const std::string bounded = boundedServiceText(value.text);
                // Bounded first, then wrapped in the quote wording of the target language.
                values.emplace_back(quote ? fillTranslatedTemplate(rowText(*quote, language), quote->english, {bounded})
                                          : bounded);
            } else if constexpr (std::is_same_v<Value, KeyedText>) {
                values.emplace_back(keyedTextIn(value, language));
            } else {
                // Numbers and plain texts pass through unchanged.
                values.emplace_back(value);
            }
        }, arg);
    }
    if (!row) return fillTranslatedTemplate(failure.key, failure.key, values);
    return fillTranslatedTemplate(rowText(*row, language), row->english, values);
}

}  // namespace

std::string L10n::describe(std::string_view description) const {
    return describeIn(description, effectiveLanguage(), 0);
}

std::string L10n::describe(const FailureText& failure) const {
    return describeKeyed(failure, effectiveLanguage());
}

std::string L10n::describe(const Error& error) const {
    // The cause, as the interface tells it, is appended as the last value to fill the ": %@" that
    // the cause-taking `failureError` added to the key.
    if (error.failure && error.cause) {
        FailureText told = *error.failure;
        told.args.emplace_back(describe(*error.cause));
        return describe(told);
    }
    if (error.failure) return describe(*error.failure);
    // An error without a key falls back to matching its description.
    return describe(error.description);
}

Error failureError(std::string domain, int code, std::string key, std::vector<FailureArg> args) {
    // The description is the row's Chinese wording, as the debug log has always kept it, with a
    // service's words plain inside (cleaned and bounded) and our own texts in Chinese too.
    std::vector<TemplateArg> values;
    values.reserve(args.size());
    for (const FailureArg& arg : args) {
        std::visit([&](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            // For the log, a service's words are bounded but not quoted, and our own texts are
            // given in Chinese.
            if constexpr (std::is_same_v<Value, ServiceText>) values.emplace_back(boundedServiceText(value.text));
            else if constexpr (std::is_same_v<Value, KeyedText>) values.emplace_back(keyedTextIn(value, AppLanguage::zh));
            else values.emplace_back(value);
        }, arg);
    }
    const l10n_data::PhraseRow* row = l10n_data::failureRowByKey(key);
    std::string description = row ? fillTranslatedTemplate(row->zh, row->english, values)
                                   : fillTranslatedTemplate(key, key, values);
    // The original args are kept with their `ServiceText` and `KeyedText` kinds, so
    // `describeKeyed` can show them later in any language.
    return Error{std::move(domain), code, std::move(description), FailureText{std::move(key), std::move(args)}};
}

Error failureError(std::string domain, int code, std::string key, std::vector<FailureArg> args, Error cause) {
    // "Could not save" becomes "Could not save: %@"; the cause takes the last placeholder.
    key += ": %@";
    std::vector<FailureArg> described = args;
    // The description slot is filled with the cause's own Chinese description.
    described.emplace_back(cause.description);
    Error error = failureError(std::move(domain), code, key, std::move(described));
    // Replaces the failure so its values no longer hold the cause's log text; `describe(const
    // Error&)` appends the translated cause instead.
    error.failure = FailureText{std::move(key), std::move(args)};
    error.cause = std::make_shared<const Error>(std::move(cause));
    return error;
}

Error withFailure(Error error, std::string key, std::vector<FailureArg> args) {
    error.failure = FailureText{std::move(key), std::move(args)};
    return error;
}

const std::map<AppLanguage, L10n::KeyTable>& L10n::keyTables() {
    // A function-local static initialised by a lambda, so all six tables are built once, together,
    // on the first call from any thread.
    static const std::map<AppLanguage, KeyTable> tables = [] {
        std::map<AppLanguage, KeyTable> built;
        built.emplace(AppLanguage::en, buildKeyTable(l10n_data::enKeyTexts()));
        built.emplace(AppLanguage::zh, buildKeyTable(l10n_data::zhKeyTexts()));
        built.emplace(AppLanguage::ja, buildKeyTable(l10n_data::jaKeyTexts()));
        built.emplace(AppLanguage::es, buildKeyTable(l10n_data::esKeyTexts()));
        built.emplace(AppLanguage::pt, buildKeyTable(l10n_data::ptKeyTexts()));
        built.emplace(AppLanguage::ko, buildKeyTable(l10n_data::koKeyTexts()));
        return built;
    }();
    return tables;
}

const L10n::KeyTable& L10n::enTable() {
    // `at` finds English because it is always emplaced above.
    return keyTables().at(AppLanguage::en);
}

const L10n::PhraseTable& L10n::phraseTable() {
    static const PhraseTable table = [] {
        const auto rows = l10n_data::phraseRows();
        PhraseTable built;
        built.reserve(rows.size());
        // For a duplicate English phrase, emplace keeps the first row.
        for (const auto& row : rows) {
            // There is no English entry, because `tr` returns English phrases before consulting
            // this table.
            built.emplace(row.english, PhraseTranslations{
                                           {AppLanguage::zh, row.zh},
                                           {AppLanguage::ja, row.ja},
                                           {AppLanguage::es, row.es},
                                           {AppLanguage::pt, row.pt},
                                           {AppLanguage::ko, row.ko},
                                       });
        }
        return built;
    }();
    return table;
}

}  // namespace zv
