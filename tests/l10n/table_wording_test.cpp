#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "l10n/l10n.h"

// Checks over the wording of every table at once: no text sends a Linux user to another desktop's
// places or keys, and each language spells its recurring terms one way, so that a row added later
// cannot bring a clash back.

namespace zv {
namespace {

const std::array<AppLanguage, 6> kLanguages = {AppLanguage::en, AppLanguage::zh, AppLanguage::ja,
                                               AppLanguage::es, AppLanguage::pt, AppLanguage::ko};

// One interface text with the English it translates (the same text for English itself).
struct TableText {
    std::string where;  // key name or English phrase, for failure messages
    std::string_view english;
    std::string_view text;
};

std::vector<TableText> textsOf(AppLanguage language) {
    std::vector<TableText> texts;
    const auto& english = L10n::enTable();
    for (const auto& [key, text] : L10n::keyTables().at(language)) {
        texts.push_back({std::string(rawValue(key)), english.at(key), text});
    }
    for (const auto& [phrase, translations] : L10n::phraseTable()) {
        const std::string_view text = language == AppLanguage::en ? phrase : translations.at(language);
        texts.push_back({"\"" + std::string(phrase) + "\"", phrase, text});
    }
    return texts;
}

std::string asciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return lower;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether `word` (lower case) starts a word of `text`, letter case ignored.
bool namesWord(std::string_view text, std::string_view word) {
    const std::string lower = asciiLower(text);
    for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
        if (at == 0 || !isAsciiLetter(lower[at - 1])) return true;
    }
    return false;
}

// "Mac" as a word of its own ("this Mac", "neste Mac", "이 Mac에만"), not inside a longer Latin word.
bool namesMac(std::string_view text) {
    for (std::size_t at = text.find("Mac"); at != std::string_view::npos; at = text.find("Mac", at + 1)) {
        const bool startsWord = at == 0 || !isAsciiLetter(text[at - 1]);
        const bool endsWord = at + 3 == text.size() || !isAsciiLetter(text[at + 3]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

TEST(TableWordingTest, NoTextNamesAnotherDesktopsPlacesOrKeys) {
    // The English names and the places' names as the other desktop spells them in each language.
    const std::vector<std::string_view> foreign = {
        "Finder", "this Mac", "System Settings", "⌘", "⌥", "iPhone", "Memoji", "Animoji",
        "访达", "系统设置", "システム設定", "Ajustes del Sistema", "Ajustes do Sistema",
    };
    for (AppLanguage language : kLanguages) {
        for (const TableText& entry : textsOf(language)) {
            SCOPED_TRACE(std::string(rawValue(language)) + " " + entry.where);
            for (std::string_view name : foreign) {
                EXPECT_EQ(entry.text.find(name), std::string_view::npos) << name << " in: " << entry.text;
            }
            EXPECT_FALSE(namesMac(entry.text)) << entry.text;
        }
    }
}

// The keys the application really binds here, spelled the same in every language.
TEST(TableWordingTest, KeyRowsNameTheBoundKeysInEveryLanguage) {
    const std::vector<std::pair<L10nKey, std::string_view>> rows = {
        {L10nKey::zoomManual, "Alt+Z"},
        {L10nKey::manualHint, "Alt+Z"},
        {L10nKey::undoEdit, "Ctrl+Z"},
    };
    for (AppLanguage language : kLanguages) {
        for (const auto& [key, keys] : rows) {
            const std::string_view text = L10n::keyTables().at(language).at(key);
            EXPECT_NE(text.find(keys), std::string_view::npos) << rawValue(key) << " in " << rawValue(language) << ": " << text;
        }
    }
}

// A term of one language: every text whose English names `englishWord` uses `spelling` (when
// given) and none of the `clashes`, letter case ignored.
struct TermRule {
    AppLanguage language;
    std::string_view englishWord;
    std::string_view spelling;
    std::vector<std::string_view> clashes;
};

TEST(TableWordingTest, EachLanguageSpellsItsTermsOneWay) {
    using L = AppLanguage;
    const std::vector<TermRule> rules = {
        {L::zh, "cursor", "指针", {"光标"}},
        {L::zh, "canvas", "画布", {"画面"}},
        {L::zh, "voice", "", {"音色"}},
        {L::zh, "motion", "动效", {"运动"}},
        {L::ja, "cursor", "カーソル", {"ポインタ"}},
        {L::ja, "canvas", "キャンバス", {}},
        {L::ja, "voice", "", {"ボイス"}},
        {L::es, "cursor", "cursor", {"puntero"}},
        {L::es, "canvas", "lienzo", {}},
        {L::es, "voice", "voz", {}},
        {L::es, "source", "origen", {"fuente"}},
        {L::pt, "cursor", "cursor", {"ponteiro"}},
        {L::pt, "canvas", "canvas", {"quadro"}},
        {L::pt, "voice", "voz", {}},
        {L::pt, "burn", "incorpora", {"grav"}},
        {L::pt, "playhead", "", {"cursor"}},
        {L::ko, "cursor", "커서", {"포인터"}},
        {L::ko, "canvas", "캔버스", {}},
        {L::ko, "voice", "", {"보이스"}},
    };
    for (const TermRule& rule : rules) {
        std::size_t matched = 0;
        for (const TableText& entry : textsOf(rule.language)) {
            if (!namesWord(entry.english, rule.englishWord)) continue;
            ++matched;
            SCOPED_TRACE(std::string(rawValue(rule.language)) + " '" + std::string(rule.englishWord) + "' " + entry.where);
            const std::string text = asciiLower(entry.text);
            if (!rule.spelling.empty()) {
                EXPECT_NE(text.find(rule.spelling), std::string::npos) << entry.text;
            }
            for (std::string_view clash : rule.clashes) {
                EXPECT_EQ(text.find(clash), std::string::npos) << clash << " in: " << entry.text;
            }
        }
        EXPECT_GT(matched, 0u) << "no row names '" << rule.englishWord << "'";
    }
}

// Spellings a language never uses, whatever the row.
TEST(TableWordingTest, EachLanguageAvoidsItsRejectedSpellings) {
    const std::vector<std::pair<AppLanguage, std::vector<std::string_view>>> rejected = {
        {AppLanguage::zh, {"光标"}},
        // Japanese sentences end in 。 or continue after ：, never around an English dash; a video is 動画.
        {AppLanguage::ja, {"—", "ビデオ"}},
        {AppLanguage::ko, {"비디오"}},
    };
    for (const auto& [language, spellings] : rejected) {
        for (const TableText& entry : textsOf(language)) {
            for (std::string_view spelling : spellings) {
                EXPECT_EQ(entry.text.find(spelling), std::string_view::npos)
                    << rawValue(language) << " " << entry.where << ": " << entry.text;
            }
        }
    }
}

// Japanese katakana loanwords take the long-vowel mark throughout (フォルダー, not フォルダ).
TEST(TableWordingTest, JapaneseKatakanaKeepsTheLongVowelMark) {
    const std::vector<std::string_view> stems = {"フォルダ", "プロバイダ", "エディタ", "フィルタ", "コンピュータ"};
    const std::string_view mark = "ー";
    std::size_t seen = 0;
    for (const TableText& entry : textsOf(AppLanguage::ja)) {
        for (std::string_view stem : stems) {
            for (std::size_t at = entry.text.find(stem); at != std::string_view::npos;
                 at = entry.text.find(stem, at + 1)) {
                ++seen;
                EXPECT_EQ(entry.text.substr(at + stem.size(), mark.size()), mark) << entry.where << ": " << entry.text;
            }
        }
    }
    EXPECT_GT(seen, 0u);
}

}  // namespace
}  // namespace zv
