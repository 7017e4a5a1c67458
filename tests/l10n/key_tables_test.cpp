/*
 * Tests for the key enum and the per-language key tables. Each key's raw name must map back to the
 * same key, and only an exact name matches. Six tables exist and `system` has none: English and
 * Chinese hold all 169 keys, while the other four lack only inspectorToggle. Every translation
 * must carry the same placeholder list as a fixed per-key list. Sample rows pin exact texts in all
 * six languages.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "l10n/app_language.h"
#include "l10n/l10n.h"
#include "l10n/l10n_key.h"
#include "l10n/text_template.h"

namespace zv {
namespace {

// The order here sets the meaning of each Row.texts index in TellingRows: texts[i] belongs to
// kTableLanguages[i].
const std::array<AppLanguage, 6> kTableLanguages = {AppLanguage::en, AppLanguage::zh, AppLanguage::ja,
                                                    AppLanguage::es, AppLanguage::pt, AppLanguage::ko};

TEST(L10nKeyTest, RawValueRoundTripsForEveryKey) {
    // A set catches two keys sharing a raw name, because insert().second is false for a name
    // already seen.
    std::set<std::string_view> names;
    for (L10nKey key : allL10nKeys) {
        const std::string_view name = rawValue(key);
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(l10nKeyFromRawValue(name), key) << name;
    }
    // 169 counts distinct names, so adding a key means raising this number and the table sizes
    // checked in the next test.
    EXPECT_EQ(names.size(), 169u);
    EXPECT_EQ(rawValue(L10nKey::inspectorToggle), "inspectorToggle");
}

TEST(L10nKeyTest, OnlyExactNamesConstructAKey) {
    EXPECT_EQ(l10nKeyFromRawValue("errRawNoVideo"), L10nKey::errRawNoVideo);
    // Matching is exact: another letter case, a leading or trailing space and the empty string all
    // return no key.
    for (std::string_view nearMiss : {"ErrRawNoVideo", "errRawNoVideo ", " errRawNoVideo", "errrawnovideo", ""}) {
        EXPECT_FALSE(l10nKeyFromRawValue(nearMiss)) << "'" << nearMiss << "'";
    }
}

TEST(L10nKeyTest, EasePresetKeysFollowOneAnother) {
    // The three preset keys must hold consecutive underlying values in the order Punchy, Standard,
    // Cinematic, so reordering the enum fails here.
    EXPECT_EQ(static_cast<int>(L10nKey::presetStandard), static_cast<int>(L10nKey::presetPunchy) + 1);
    EXPECT_EQ(static_cast<int>(L10nKey::presetCinematic), static_cast<int>(L10nKey::presetStandard) + 1);
}

TEST(KeyTablesTest, EnglishAndChineseAreCompleteOthersLackOnlyInspectorToggle) {
    const auto& tables = L10n::keyTables();
    // The `system` choice has no table of its own, which the last check of this test confirms.
    ASSERT_EQ(tables.size(), 6u);
    for (AppLanguage language : kTableLanguages) {
        SCOPED_TRACE(std::string(rawValue(language)));
        ASSERT_TRUE(tables.contains(language));
        const auto& table = tables.at(language);
        const bool complete = language == AppLanguage::en || language == AppLanguage::zh;
        // 168 is 169 less the single missing key, inspectorToggle.
        EXPECT_EQ(table.size(), complete ? 169u : 168u);
        for (L10nKey key : allL10nKeys) {
            const bool expected = complete || key != L10nKey::inspectorToggle;
            EXPECT_EQ(table.contains(key), expected) << rawValue(key);
            // Checking contains() again keeps at() from throwing after the expectation above has
            // already failed.
            if (expected && table.contains(key)) {
                EXPECT_FALSE(table.at(key).empty()) << rawValue(key);
            }
        }
    }
    EXPECT_FALSE(tables.contains(AppLanguage::system));
}

// Every translation must carry exactly its English text's placeholders, in order; only the listed
// templates carry any, and no other text holds a "%".
TEST(KeyTablesTest, TranslationsKeepTheEnglishPlaceholders) {
    // Each listed key maps to its placeholders in order, as templatePlaceholders returns them; an
    // escaped "%%" counts as one entry, e.g. renderingPct gives {"%d", "%%"}.
    const std::map<L10nKey, std::vector<std::string>> templates = {
        {L10nKey::clicksCaptured, {"%d"}},      {L10nKey::renderingPct, {"%d", "%%"}},
        {L10nKey::projectInfo, {"%.1f", "%d"}}, {L10nKey::dubFailed, {"%@"}},
        {L10nKey::errStartFailed, {"%@"}},      {L10nKey::errRenderFailed, {"%@"}},
        {L10nKey::warnFinalize, {"%@"}},         {L10nKey::warnProjectFileNotSaved, {"%@", "%@"}},
        {L10nKey::warnSaveFailingKeepsClicks, {"%@", "%@"}}, {L10nKey::warnSaveFailingKeepsCopy, {"%@", "%@"}},
        {L10nKey::warnSaveFailingNothingKept, {"%@", "%@"}},
        {L10nKey::warnDiskLow, {"%@"}},          {L10nKey::warnFinalizeNothingKept, {"%@"}},
        {L10nKey::warnEventsKeptToFragment, {"%@", "%@"}}, {L10nKey::warnEventsKeptEveryClick, {"%@", "%@"}},
        {L10nKey::errEditsWaitForRoom, {"%@"}},  {L10nKey::errRecordingFactsUnreadable, {"%@"}},
    };
    for (AppLanguage language : kTableLanguages) {
        for (const auto& [key, text] : L10n::keyTables().at(language)) {
            SCOPED_TRACE(std::string(rawValue(language)) + " " + std::string(rawValue(key)));
            const auto placeholders = templatePlaceholders(text);
            // A text that templatePlaceholders cannot parse returns no value and stops this key's
            // check.
            ASSERT_TRUE(placeholders.has_value()) << text;
            const auto expected = templates.contains(key) ? templates.at(key) : std::vector<std::string>{};
            EXPECT_EQ(*placeholders, expected) << text;
            if (!templates.contains(key)) {
                // Keys without placeholders may not hold even a literal '%', so a stray "%%" still
                // fails.
                EXPECT_EQ(text.find('%'), std::string_view::npos) << text;
            }
        }
    }
}

TEST(KeyTablesTest, TellingRows) {
    struct Row {
        L10nKey key;
        std::array<const char*, 6> texts;  // en, zh, ja, es, pt, ko
    };
    const Row rows[] = {
        {L10nKey::languageSystem, {"System", "跟随系统", "システムに従う", "Sistema", "Sistema", "시스템 설정"}},
        {L10nKey::clicksCaptured,
         {"%d clicks captured", "已捕获点击 %d 次", "クリック %d 回を記録", "%d clics capturados",
          "%d cliques capturados", "클릭 %d회 캡처됨"}},
        {L10nKey::renderingPct,
         {"Rendering… %d%%", "正在渲染… %d%%", "レンダリング中… %d%%", "Renderizando… %d%%", "Renderizando… %d%%",
          "렌더링 중… %d%%"}},
        {L10nKey::projectInfo,
         {"%.1f s · %d clicks", "%.1f 秒 · 点击 %d 次", "%.1f 秒 · クリック %d 回", "%.1f s · %d clics",
          "%.1f s · %d cliques", "%.1f초 · 클릭 %d회"}},
        {L10nKey::windowNote,
         {"Zorvella's own window won't appear in the recording — feel free to use other apps",
          "Zorvella 的窗口不会出现在录像里,放心操作其他应用",
          "Zorvella のウインドウは録画に映りません。他のアプリを自由に操作できます",
          "La ventana de Zorvella no aparecerá en la grabación: usa otras apps con libertad",
          "A janela do Zorvella não aparece na gravação — use outros apps à vontade",
          "Zorvella 창은 녹화에 나타나지 않습니다. 다른 앱을 자유롭게 사용하세요"}},
        {L10nKey::dubFailed,
         {"Dubbing failed: %@", "配音生成失败:%@", "吹き替えの生成に失敗しました:%@", "Error de doblaje: %@",
          "Falha na dublagem: %@", "더빙 생성 실패: %@"}},
        {L10nKey::split, {"Split", "分割", "分割", "Dividir", "Dividir", "분할"}},
        {L10nKey::camSize, {"Size", "大小", "サイズ", "Tamaño", "Tamanho", "크기"}},
        {L10nKey::exportSection, {"Export", "导出", "書き出し", "Exportación", "Exportação", "내보내기"}},
    };
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < kTableLanguages.size(); ++i) {
            // at() throws for a language or key that is absent, which ends the test rather than
            // just failing one expectation.
            EXPECT_EQ(L10n::keyTables().at(kTableLanguages[i]).at(row.key), row.texts[i])
                << rawValue(row.key) << " in " << rawValue(kTableLanguages[i]);
        }
    }
    // Chinese is the one non-English table that carries inspectorToggle.
    EXPECT_EQ(L10n::keyTables().at(AppLanguage::zh).at(L10nKey::inspectorToggle), "检查器");
    // enTable() returns the English table directly; zoomTrack is then compared with the Chinese
    // key table.
    EXPECT_EQ(L10n::enTable().at(L10nKey::zoomTrack), "Zoom");
    EXPECT_EQ(L10n::keyTables().at(AppLanguage::zh).at(L10nKey::zoomTrack), "缩放");
}

}  // namespace
}  // namespace zv
