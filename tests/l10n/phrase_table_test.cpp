/*
 * Tests for the phrase table, keyed by English text, which holds one translation for each of five
 * languages. The tests check the table size and that every translation is non-empty. They also
 * check that translations keep their English placeholders and every literal '%'. Sample rows are
 * pinned exactly. One hint must name the translated wording of two other phrases. A few phrases
 * are stored identical to the English in Spanish or Portuguese.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "l10n/l10n.h"
#include "l10n/text_template.h"

namespace zv {
namespace {

const std::array<AppLanguage, 5> kTranslated = {AppLanguage::zh, AppLanguage::ja, AppLanguage::es, AppLanguage::pt,
                                                AppLanguage::ko};

TEST(PhraseTableTest, EveryPhraseHasExactlyFiveTranslations) {
    const auto& table = L10n::phraseTable();
    // 191 distinct English phrases; adding one means raising this count.
    EXPECT_EQ(table.size(), 191u);
    for (const auto& [english, translations] : table) {
        SCOPED_TRACE(std::string(english));
        // Exactly five entries per phrase, so no English entry and no `system` entry.
        EXPECT_EQ(translations.size(), 5u);
        for (AppLanguage language : kTranslated) {
            ASSERT_TRUE(translations.contains(language)) << rawValue(language);
            EXPECT_FALSE(translations.at(language).empty());
        }
    }
}

// The templates keep their placeholders; a literal percent sign (as in "Click to reset to 100%") stays
// literal, never turning into a placeholder that a formatter would consume.
TEST(PhraseTableTest, TranslationsKeepPlaceholdersAndLiteralPercentSigns) {
    std::size_t templates = 0;
    for (const auto& [english, translations] : L10n::phraseTable()) {
        const auto englishPlaceholders = templatePlaceholders(english);
        // Only phrases whose English parses and holds at least one placeholder count as templates;
        // 10 are expected.
        if (englishPlaceholders && !englishPlaceholders->empty()) ++templates;
        for (const auto& [language, text] : translations) {
            SCOPED_TRACE(std::string(english) + " in " + std::string(rawValue(language)));
            // Equal '%' counts keep the single '%' of "100%" from being dropped or doubled in a
            // translation.
            EXPECT_EQ(std::count(text.begin(), text.end(), '%'), std::count(english.begin(), english.end(), '%'));
            // When the English cannot be parsed as a template, only the '%' count above is
            // checked.
            if (englishPlaceholders) {
                EXPECT_EQ(templatePlaceholders(text), englishPlaceholders) << text;
            }
        }
    }
    EXPECT_EQ(templates, 10u);
    // Sample: one "%d" gives a one-entry list.
    EXPECT_EQ(templatePlaceholders("Export %d files"), std::vector<std::string>{"%d"});
}

TEST(PhraseTableTest, TellingRows) {
    struct Row {
        const char* english;
        std::array<const char*, 5> texts;  // zh, ja, es, pt, ko
    };
    const Row rows[] = {
        {"Cursor", {"鼠标指针", "カーソル", "Cursor", "Cursor", "커서"}},
        {"Split", {"分屏", "分割", "Dividida", "Dividida", "분할"}},
        {"Size", {"字号", "サイズ", "Tamaño", "Tamanho", "크기"}},
        {"%d lines need voice regeneration",
         {"%d 句需要重新生成配音", "%d 行の音声を再生成する必要があります", "%d líneas necesitan regenerar la voz",
          "%d linhas precisam regenerar a voz", "%d개 문장의 음성을 다시 생성해야 합니다"}},
        {"Export %d files",
         {"导出 %d 个文件", "%d 件を書き出す", "Exportar %d archivos", "Exportar %d arquivos", "파일 %d개 내보내기"}},
        {"Click to reset to 100%",
         {"点击回到 100%", "クリックで 100% に戻す", "Clic para volver al 100%", "Clique para voltar a 100%",
          "클릭하면 100%로 복원"}},
        {"Capture the screen, let Zorvella follow every click, then localize voice and captions from one timeline.",
         {"录下屏幕，让 Zorvella 自动跟随每次点击，再从同一条时间线生成多语言配音与字幕。",
          "画面を録画し、クリックを自動追跡。1本のタイムラインから多言語の吹替と字幕を作成します。",
          "Captura la pantalla, deja que Zorvella siga cada clic y localiza voz y subtítulos desde una sola línea de "
          "tiempo.",
          "Capture a tela, deixe o Zorvella seguir cada clique e localize voz e legendas em uma única linha do tempo.",
          "화면을 녹화하고 클릭을 자동 추적한 뒤 하나의 타임라인에서 다국어 더빙과 자막을 만드세요."}},
        {"Zoom", {"运镜", "ズーム", "Zoom", "Zoom", "줌"}},
        {"Export", {"导出", "書き出す", "Exportar", "Exportar", "내보내기"}},
        {"Undo", {"撤销", "取り消す", "Deshacer", "Desfazer", "실행 취소"}},
    };
    for (const Row& row : rows) {
        // The assertion stops before at() would throw for a phrase missing from the table.
        ASSERT_TRUE(L10n::phraseTable().contains(row.english)) << row.english;
        const auto& translations = L10n::phraseTable().at(row.english);
        for (std::size_t i = 0; i < kTranslated.size(); ++i) {
            EXPECT_EQ(translations.at(kTranslated[i]), row.texts[i]) << row.english << " in " << rawValue(kTranslated[i]);
        }
    }
}

// The review's hint sends the user to the place the key is set: in every language it names that
// language's own words for the dubbing-engine rows and the languages tab.
TEST(PhraseTableTest, ReviewHintNamesWhereTheKeyIsSet) {
    const std::string_view hint =
        "Editable captions need the v5 engine — set your OpenAI key under AI Dubbing Engine in the Languages tab, then "
        "dub again.";
    ASSERT_TRUE(L10n::phraseTable().contains(hint));
    // rfind with position 0 only matches at the start, so this checks that the hint begins with
    // the quoted text.
    EXPECT_EQ(hint.rfind("Editable captions need the v5 engine — set your OpenAI key", 0), 0u);
    const auto& translations = L10n::phraseTable().at(hint);
    // Each translated hint must contain that language's text for these two phrases, as well as the
    // service name and "v5". Rewording either phrase in one language therefore means rewording its
    // hint too.
    const auto& rows = L10n::phraseTable().at("AI Dubbing Engine");
    const auto& tab = L10n::phraseTable().at("Languages");
    for (AppLanguage language : kTranslated) {
        const std::string_view text = translations.at(language);
        EXPECT_NE(text.find(rows.at(language)), std::string_view::npos) << rawValue(language);
        EXPECT_NE(text.find(tab.at(language)), std::string_view::npos) << rawValue(language);
        EXPECT_NE(text.find("OpenAI"), std::string_view::npos) << rawValue(language);
        EXPECT_NE(text.find("v5"), std::string_view::npos) << rawValue(language);
    }
}

// The stored translations that equal their English phrase.
TEST(PhraseTableTest, SomeTranslationsEqualTheEnglish) {
    const auto& table = L10n::phraseTable();
    // These four phrases stay unchanged in both Spanish and Portuguese; "Audio" and "Neon" each
    // match the English in only one of the two languages.
    for (const char* phrase : {"Cursor", "Avatar", "Zoom", "Original"}) {
        EXPECT_EQ(table.at(phrase).at(AppLanguage::es), phrase);
        EXPECT_EQ(table.at(phrase).at(AppLanguage::pt), phrase);
    }
    EXPECT_EQ(table.at("Audio").at(AppLanguage::es), "Audio");
    EXPECT_EQ(table.at("Neon").at(AppLanguage::pt), "Neon");
}

}  // namespace
}  // namespace zv
