#pragma once
// The raw interface-text data, one source file per language (key tables) and one for the phrase
// table. Only the localisation store reads these; everyone else goes through L10n::t and L10n::tr.
// The data is static and immutable, so the views may be read from any thread.

#include <span>
#include <string_view>

#include "l10n/l10n_key.h"

namespace zv::l10n_data {

struct KeyText {
    L10nKey key;
    std::string_view text;
};

std::span<const KeyText> enKeyTexts();
std::span<const KeyText> zhKeyTexts();
std::span<const KeyText> jaKeyTexts();
std::span<const KeyText> esKeyTexts();
std::span<const KeyText> ptKeyTexts();
std::span<const KeyText> koKeyTexts();

// One English interface phrase with its five translations.
struct PhraseRow {
    std::string_view english;
    std::string_view zh;
    std::string_view ja;
    std::string_view es;
    std::string_view pt;
    std::string_view ko;
};

std::span<const PhraseRow> phraseRows();

// Failure descriptions: each row's Chinese text is the wording the engines describe a failure
// with (debug log included); "%@" and "%d" stand for the values a description carries.
std::span<const PhraseRow> failureRows();

// Failure rows whose values include a service's own words: found only by their English text as
// a failure's key, never matched against a description.
std::span<const PhraseRow> quotingFailureRows();

// Rows of our own texts that stand inside other failure texts (a KeyedText, such as the cause a
// reply could not be read for): found only by their English text as a key, never matched.
std::span<const PhraseRow> keyedOnlyFailureRows();

// The failure row (of any of the lists) whose English text is `english`, or null.
const PhraseRow* failureRowByKey(std::string_view english);

}  // namespace zv::l10n_data
