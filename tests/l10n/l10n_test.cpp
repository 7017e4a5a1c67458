/*
 * Tests for the L10n store and its helpers: parsing language names, turning a preferred-language
 * list or environment variables into a language, and saving the choice in a settings file. They
 * also cover key and phrase lookup, template formatting, and lookups made while another thread
 * changes the language. The fixture gives each store its own settings file in a temporary
 * directory. It also feeds the store a preferred-language list that a test can replace between
 * lookups.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "l10n/l10n.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

// A store over its own settings file, with a preferred-language list the test can change.
class L10nStoreTest : public ::testing::Test {
protected:
    // The store calls the lambda to get the preferred languages. The lambda copies the list under
    // the mutex, so setPreferred on one thread and a lookup on another never touch the vector at
    // once. The lambda captures `this`, so a store must not outlive the fixture.
    std::unique_ptr<L10n> makeStore() {
        return std::make_unique<L10n>(settings, [this] {
            std::lock_guard lock(mutex);
            return preferred;
        });
    }
    void setPreferred(std::vector<std::string> languages) {
        std::lock_guard lock(mutex);
        preferred = std::move(languages);
    }

    testing::TempDir dir;
    // Declared after `dir`, so the temporary directory exists before the settings store that opens
    // a file in it.
    SettingsStore settings{dir / "settings.json"};
    std::mutex mutex;
    // Resolves to English until a test calls setPreferred.
    std::vector<std::string> preferred{"en-US"};
};

TEST(AppLanguageTest, RawValuesAreExactAndCaseSensitive) {
    // allAppLanguages must list exactly these raw values in this order, with `system` first.
    const std::vector<std::string_view> expected = {"system", "en", "zh", "ja", "es", "pt", "ko"};
    ASSERT_EQ(allAppLanguages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rawValue(allAppLanguages[i]), expected[i]);
        EXPECT_EQ(appLanguageFromRawValue(expected[i]), allAppLanguages[i]);
    }
    // Parsing does no case folding, trimming or region stripping, so "en-US" and "zh-Hans" are
    // rejected.
    for (std::string_view other : {"JA", "en-US", "", "System", " zh", "zh-Hans"}) {
        EXPECT_FALSE(appLanguageFromRawValue(other)) << "'" << other << "'";
    }
}

// With `system` chosen, only the first preferred tag matters, read by its language part and
// ignoring case. For example, {"fr-FR", "ja-JP"} gives English, because French has no table and
// the later Japanese entry is not consulted. An empty list or an empty tag also gives English.
TEST(ResolveLanguageTest, FirstPreferredLanguageDecides) {
    const struct {
        std::vector<std::string> preferred;
        AppLanguage expected;
    } cases[] = {
        {{"zh-Hant-TW", "en-US"}, AppLanguage::zh},
        {{"pt-BR"}, AppLanguage::pt},
        {{"ko-KR"}, AppLanguage::ko},
        {{"ja-JP"}, AppLanguage::ja},
        {{"es-419"}, AppLanguage::es},
        {{"EN-GB"}, AppLanguage::en},
        {{"ZH-CN"}, AppLanguage::zh},
        {{"fr-FR", "ja-JP"}, AppLanguage::en},
        {{}, AppLanguage::en},
        {{""}, AppLanguage::en},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveLanguage(AppLanguage::system, c.preferred), c.expected)
            << (c.preferred.empty() ? "(empty)" : c.preferred.front());
    }
    // An explicit choice wins over the preferred list.
    EXPECT_EQ(resolveLanguage(AppLanguage::ko, {"zh-CN"}), AppLanguage::ko);
}

// Expected rules: a non-empty LANGUAGE list wins, and its empty entries are skipped. Otherwise
// LC_ALL or LC_MESSAGES beats LANG. '_' becomes '-', and text after '.' or '@' is dropped. "C" and
// "POSIX" give "en". No variables give an empty list. For example, LANGUAGE "pt_BR:en_US" yields
// {"pt-BR", "en-US"} and LANG is ignored.
TEST(PreferredLanguagesTest, ReadFromTheEnvironmentInPriorityOrder) {
    using Env = std::map<std::string, std::string>;
    const struct {
        Env env;
        std::vector<std::string> expected;
    } cases[] = {
        {{{"LANGUAGE", "pt_BR:en_US"}, {"LANG", "ja_JP.UTF-8"}}, {"pt-BR", "en-US"}},
        {{{"LANGUAGE", "::zh_TW"}}, {"zh-TW"}},
        {{{"LANGUAGE", ""}, {"LC_ALL", "ko_KR.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, {"ko-KR"}},
        {{{"LC_MESSAGES", "es_ES@euro"}, {"LANG", "ja_JP.UTF-8"}}, {"es-ES"}},
        {{{"LANG", "zh_CN.GB18030"}}, {"zh-CN"}},
        {{{"LANG", "C.UTF-8"}}, {"en"}},
        {{{"LC_ALL", "POSIX"}, {"LANG", "ja_JP.UTF-8"}}, {"en"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        // Variables are read only through the passed function; unset names return nullptr, and the
        // returned pointer stays valid while `c` lives.
        const auto languages = preferredLanguagesFromEnvironment([&](const char* name) -> const char* {
            const auto found = c.env.find(name);
            return found == c.env.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(languages, c.expected);
    }
}

// Only an exact stored raw value selects a language. Anything else, including a wrong case, a
// region tag, an empty string or a non-string value, gives `system`. The preferred list is Chinese
// here, so language() is shown to report the stored choice, not the resolved one.
TEST_F(L10nStoreTest, InitialLanguageComesFromTheStoredText) {
    const struct {
        std::optional<SettingsValue> stored;
        AppLanguage expected;
    } cases[] = {
        {std::nullopt, AppLanguage::system},
        {SettingsValue{std::string("ja")}, AppLanguage::ja},
        {SettingsValue{std::string("system")}, AppLanguage::system},
        {SettingsValue{std::string("JA")}, AppLanguage::system},
        {SettingsValue{std::string("en-US")}, AppLanguage::system},
        {SettingsValue{std::string("")}, AppLanguage::system},
        {SettingsValue{true}, AppLanguage::system},
    };
    setPreferred({"zh-CN"});
    for (const auto& c : cases) {
        if (c.stored) {
            ASSERT_TRUE(settings.set(L10n::languageSettingKey, *c.stored));
        } else {
            ASSERT_TRUE(settings.remove(L10n::languageSettingKey));
        }
        // A new store is built for each case, so each one reads the value just written.
        EXPECT_EQ(makeStore()->language(), c.expected);
        // Reading never rewrites what is stored.
        EXPECT_EQ(settings.value(L10n::languageSettingKey), c.stored);
    }
}

// setLanguage writes the raw value to settings and notifies every registered observer. Observers
// that have been removed get nothing. A store built from a reopened settings file starts with the
// last saved choice.
TEST_F(L10nStoreTest, EveryChoiceIsSavedAndReadBackByTheNextStart) {
    auto store = makeStore();
    std::vector<AppLanguage> seen;
    const auto id = store->addLanguageObserver([&](AppLanguage language) {
        // Observers see the new language already in place.
        EXPECT_EQ(store->language(), language);
        seen.push_back(language);
    });
    ASSERT_TRUE(store->setLanguage(AppLanguage::ko));
    EXPECT_EQ(settings.stringValue(L10n::languageSettingKey), "ko");
    ASSERT_TRUE(store->setLanguage(AppLanguage::system));
    EXPECT_EQ(settings.stringValue(L10n::languageSettingKey), "system");

    // Writing the same value again still notifies and saves.
    ASSERT_TRUE(settings.remove(L10n::languageSettingKey));
    ASSERT_TRUE(store->setLanguage(AppLanguage::system));
    EXPECT_EQ(settings.stringValue(L10n::languageSettingKey), "system");
    EXPECT_EQ(seen, (std::vector<AppLanguage>{AppLanguage::ko, AppLanguage::system, AppLanguage::system}));

    // The id returned by addLanguageObserver is the handle for removal; the following change must
    // leave `seen` at three.
    store->removeLanguageObserver(id);
    ASSERT_TRUE(store->setLanguage(AppLanguage::es));
    EXPECT_EQ(seen.size(), 3u);

    SettingsStore reopened(dir / "settings.json");
    // The reopened store gets an empty preferred-language function, and it still reports the
    // stored `es`.
    EXPECT_EQ(L10n(reopened, {}).language(), AppLanguage::es);
}

// effectiveLanguage() and t() resolve the preferred list on every call, so a changed list takes
// effect without calling setLanguage. Once a language is chosen explicitly, later list changes are
// ignored.
TEST_F(L10nStoreTest, EffectiveLanguageFollowsTheSystemAtEveryLookup) {
    auto store = makeStore();
    setPreferred({"zh-Hant-TW", "en-US"});
    EXPECT_EQ(store->effectiveLanguage(), AppLanguage::zh);
    EXPECT_EQ(store->t(L10nKey::languageSystem), "跟随系统");
    setPreferred({"fr-FR", "ja-JP"});
    EXPECT_EQ(store->effectiveLanguage(), AppLanguage::en);
    EXPECT_EQ(store->t(L10nKey::languageSystem), "System");

    ASSERT_TRUE(store->setLanguage(AppLanguage::ja));
    setPreferred({"ko-KR"});
    EXPECT_EQ(store->effectiveLanguage(), AppLanguage::ja);
}

// A key missing from the current language's table falls back to the English text. Chinese has its
// own inspectorToggle, and keys present in a table come back as stored, placeholders included.
TEST_F(L10nStoreTest, KeyLookupFallsBackToEnglish) {
    auto store = makeStore();
    const struct {
        AppLanguage language;
        L10nKey key;
        const char* expected;
    } cases[] = {
        {AppLanguage::ja, L10nKey::inspectorToggle, "Inspector"},
        {AppLanguage::ko, L10nKey::inspectorToggle, "Inspector"},
        {AppLanguage::es, L10nKey::inspectorToggle, "Inspector"},
        {AppLanguage::pt, L10nKey::inspectorToggle, "Inspector"},
        {AppLanguage::zh, L10nKey::inspectorToggle, "检查器"},
        {AppLanguage::en, L10nKey::inspectorToggle, "Inspector"},
        {AppLanguage::ja, L10nKey::renderingPct, "レンダリング中… %d%%"},
        {AppLanguage::zh, L10nKey::split, "分割"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(store->setLanguage(c.language));
        EXPECT_EQ(store->t(c.key), c.expected) << rawValue(c.key) << " in " << rawValue(c.language);
    }
}

// tr() looks up the whole English phrase in the phrase table. A phrase that differs in case,
// spacing or punctuation, or that is absent, comes back unchanged, and so does the empty string.
// "Split" gives 分屏 here while t(split) gives 分割, since the phrase table and the key table are
// separate.
TEST_F(L10nStoreTest, PhraseLookupMatchesWholeTextsExactly) {
    auto store = makeStore();
    const struct {
        AppLanguage language;
        const char* phrase;
        const char* expected;
    } cases[] = {
        {AppLanguage::en, "Cursor", "Cursor"},
        {AppLanguage::zh, "Cursor", "鼠标指针"},
        {AppLanguage::ja, "Cursor", "カーソル"},
        {AppLanguage::es, "Cursor", "Cursor"},
        {AppLanguage::ko, "Cursor", "커서"},
        {AppLanguage::zh, "Split", "分屏"},
        {AppLanguage::ko, "Export %d files", "파일 %d개 내보내기"},
        {AppLanguage::zh, "Subtitle moved — audio unchanged. Use cut or re-dub to move audio.",
         "字幕已移动——音频未改变。如需移动音频，请剪切或重新配音。"},
        // Near misses come back unchanged.
        {AppLanguage::zh, "cursor", "cursor"},
        {AppLanguage::zh, "Cursor ", "Cursor "},
        {AppLanguage::ja, " Cursor", " Cursor"},
        {AppLanguage::ko, "Add Image...", "Add Image..."},
        {AppLanguage::zh, "Landscape master - exports at source resolution",
         "Landscape master - exports at source resolution"},
        {AppLanguage::pt, "Not a phrase of ours", "Not a phrase of ours"},
        {AppLanguage::zh, "", ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(store->setLanguage(c.language));
        EXPECT_EQ(store->tr(c.phrase), c.expected) << "'" << c.phrase << "' in " << rawValue(c.language);
    }
}

// format() fills the current language's template with the values in order. %.1f rounds 12.345 to
// "12.3", and "%%" prints as one '%', so 42 gives "… 42%". trFormat does the same for a phrase
// template.
TEST_F(L10nStoreTest, FormatFillsTheTranslatedTemplate) {
    auto store = makeStore();
    ASSERT_TRUE(store->setLanguage(AppLanguage::ja));
    EXPECT_EQ(store->format(L10nKey::renderingPct, {42}), "レンダリング中… 42%");
    ASSERT_TRUE(store->setLanguage(AppLanguage::zh));
    EXPECT_EQ(store->format(L10nKey::projectInfo, {12.345, 7}), "12.3 秒 · 点击 7 次");
    EXPECT_EQ(store->format(L10nKey::dubFailed, {std::string("超时")}), "配音生成失败:超时");
    ASSERT_TRUE(store->setLanguage(AppLanguage::ko));
    EXPECT_EQ(store->trFormat("Export %d files", {3}), "파일 3개 내보내기");
    // Wrong values never crash: the template comes back unfilled.
    EXPECT_EQ(store->format(L10nKey::clicksCaptured, {std::string("x")}), "클릭 %d회 캡처됨");
}

// Workers look texts up while the main thread changes the language: every text read must be a
// whole text of one of the two languages.
TEST_F(L10nStoreTest, LookupsFromWorkerThreadsSeeOneLanguageOrTheOther) {
    auto store = makeStore();
    ASSERT_TRUE(store->setLanguage(AppLanguage::en));
    std::atomic<bool> stop = false;
    std::atomic<int> unexpected = 0;
    std::vector<std::thread> workers;
    // Three workers each read one key text and one phrase in a loop. Any text that is not whole
    // English or whole Korean counts as unexpected.
    for (int i = 0; i < 3; ++i) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                const std::string text = store->t(L10nKey::stopRecording);
                if (text != "Stop Recording" && text != "녹화 중지") ++unexpected;
                const std::string phrase = store->tr("Cursor");
                if (phrase != "Cursor" && phrase != "커서") ++unexpected;
            }
        });
    }
    for (int i = 0; i < 100; ++i) {
        // Even i picks Korean and odd i picks English, so the 100 switches alternate and the last
        // one (i = 99) leaves English.
        ASSERT_TRUE(store->setLanguage(i % 2 ? AppLanguage::en : AppLanguage::ko));
    }
    stop = true;
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(unexpected.load(), 0);
}

TEST(L10nSharedTest, OneStoreEvenWhenFirstUsedFromManyThreads) {
    testing::TempDir dir;
    // The shared store reads the shared settings file, which this test places in its own temporary
    // directory before first use.
    SettingsStore::useSharedFile(dir / "settings.json");
    std::vector<std::thread> threads;
    std::vector<L10n*> seen(6, nullptr);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Six threads call shared() at once; collecting the addresses into a set must leave
        // exactly one distinct pointer.
        threads.emplace_back([&seen, i] { seen[i] = &L10n::shared(); });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(std::set<L10n*>(seen.begin(), seen.end()).size(), 1u);
    // A later call from the main thread returns that same instance.
    EXPECT_EQ(seen.front(), &L10n::shared());
}

}  // namespace
}  // namespace zv
