#pragma once
// The localisation store: which interface language the application speaks, and the two lookups
// that turn interface texts into it. `t` takes a message key, `tr` an English interface phrase;
// both fall back to English, so a missing translation never leaves a label empty. Both return
// templates unfilled; `format` and `trFormat` fill them safely.
//
// Threads: `setLanguage` (and so the observers and the save) runs on the main thread only. The
// lookups may be called from any thread: the language is one atomic value and each table is built
// once under a once-guard and is read-only afterwards.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/settings_store.h"
#include "l10n/app_language.h"
#include "l10n/l10n_key.h"
#include "l10n/text_template.h"

namespace zv {

// The system's preferred interface languages, most preferred first, as language tags
// ("zh-Hant-TW", "pt-BR"). Must be safe to call from any thread.
using PreferredLanguagesSource = std::function<std::vector<std::string>()>;

// The preferred languages as the environment gives them: the entries of LANGUAGE (a colon list)
// or, when it is unset or empty, the first set of LC_ALL, LC_MESSAGES and LANG. POSIX names are
// turned into tags ("pt_BR.UTF-8" -> "pt-BR"); "C" and "POSIX" mean English ("en").
std::vector<std::string> preferredLanguagesFromEnvironment(
    const std::function<const char*(const char*)>& getVariable);
// The same, over this process's environment.
std::vector<std::string> systemPreferredLanguages();

// The language a choice resolves to: the choice itself, or, for `system`, the first preferred
// language lower-cased and matched by its start against "zh", "ja", "es", "pt", "ko" in this
// order; English otherwise (also for an empty list). Never `system`.
AppLanguage resolveLanguage(AppLanguage chosen, const std::vector<std::string>& preferred);

class L10n {
public:
    using KeyTable = std::unordered_map<L10nKey, std::string_view>;
    using PhraseTranslations = std::map<AppLanguage, std::string_view>;
    using PhraseTable = std::unordered_map<std::string_view, PhraseTranslations>;
    using LanguageObserver = std::function<void(AppLanguage)>;
    using ObserverId = std::uint64_t;

    static constexpr const char* languageSettingKey = "zorvella.language";

    // The process's one store, created on first use (exactly once, also when first used from
    // several threads at once) over SettingsStore::shared() and the environment's languages.
    static L10n& shared();

    // A store whose language is read from "zorvella.language" in `settings`: one of the seven
    // stored texts, else `system` (nothing is written back).
    L10n(SettingsStore& settings, PreferredLanguagesSource preferredLanguages);

    L10n(const L10n&) = delete;
    L10n& operator=(const L10n&) = delete;

    AppLanguage language() const { return language_.load(std::memory_order_acquire); }
    // Main thread. Stores the choice, tells every observer, then saves it (also when unchanged).
    Status setLanguage(AppLanguage language);
    // Writes the current choice's raw value under "zorvella.language".
    Status saveLanguage();

    // Observers run on the main thread, after the new language is in place.
    ObserverId addLanguageObserver(LanguageObserver observer);
    void removeLanguageObserver(ObserverId id);

    // Worked out afresh at every lookup; never `system`.
    AppLanguage effectiveLanguage() const;

    // The key's text in the effective language, else English, else the key's name.
    std::string t(L10nKey key) const;
    // The phrase's translation into the effective language, else the phrase itself. The phrase is
    // matched whole and exactly (case, blanks and punctuation count).
    std::string tr(std::string_view english) const;

    // `t(key)` filled with `args`. A translation whose placeholders differ from the English
    // text's is not used: the English text is filled instead. If even that cannot be filled with
    // these values, the unfilled English text is returned.
    std::string format(L10nKey key, const std::vector<TemplateArg>& args) const;
    // `tr(english)` filled with `args`, with the same fallbacks.
    std::string trFormat(std::string_view english, const std::vector<TemplateArg>& args) const;

    // A failure description in the effective language. A description worded as a failure row
    // (its Chinese or its English text) is given in that language, with the values it carries
    // kept as they came; a value that is itself such a description is translated too. Rows that
    // carry a service's words are never matched. Any other description is returned as it is.
    // Time linear in the description's length.
    std::string describe(std::string_view description) const;
    // A failure made with a key is shown by its key's row, filled with its values, a service's
    // words cleaned, bounded and quoted (base/service_text.h), our own texts inside it by their
    // keys, and its cause (when it has one) as the cause is shown; nothing is matched. Any other
    // failure by its description.
    std::string describe(const Error& error) const;
    std::string describe(const FailureText& failure) const;

    // Process-wide tables, built together on first use and never changed afterwards.
    static const std::map<AppLanguage, KeyTable>& keyTables();
    static const KeyTable& enTable();
    // Built on the first `tr` in a language other than English.
    static const PhraseTable& phraseTable();

private:
    SettingsStore& settings_;
    PreferredLanguagesSource preferredLanguages_;
    std::atomic<AppLanguage> language_;
    std::mutex observersMutex_;
    std::map<ObserverId, LanguageObserver> observers_;
    ObserverId nextObserverId_ = 1;
};

// A failure made with one of the failure texts: `key` is the text's English wording (a row of
// the failure table), `args` fill its placeholders in order (a ServiceText for a service's own
// words, a KeyedText for one of our own texts). The description is the row's Chinese wording filled with the same values, as the
// debug log keeps failures; the interface shows the failure by its key (L10n::describe).
Error failureError(std::string domain, int code, std::string key, std::vector<FailureArg> args = {});

// A failure followed by what led to it: made with the row `key` + ": %@", whose last "%@" is
// `cause`. The description fills it with the cause's description; the interface fills it with
// the cause as the interface tells it (a service's words quoted), in the same language.
Error failureError(std::string domain, int code, std::string key, std::vector<FailureArg> args, Error cause);

// `error` with the key and values of what it means attached; its description is kept.
Error withFailure(Error error, std::string key, std::vector<FailureArg> args);

}  // namespace zv
