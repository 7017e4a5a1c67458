/*
 * Checks how a refused synthesis clip and its duration limit become figures for people.
 * overLimitFigures must give two strings in which the clip reads above the limit. Both refusal
 * notices, clipsDiscarded and clipsTooLong wrapped by v5Failure, must carry those figures when
 * L10n describes them in each of six interface languages.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/settings_store.h"
#include "dubbing/pipeline/clip_rules.h"
#include "dubbing/pipeline/reply_errors.h"
#include "dubbing/pipeline/silent_lines.h"
#include "dubbing/pipeline/speech_requests.h"
#include "l10n/l10n.h"
#include "support/temp_dir.h"

namespace zv::DubPipeline {

// Lets GoogleTest print an OverLimit as "clip over limit" in a failed EXPECT_EQ instead of raw
// bytes. It sits in the type's namespace so that GoogleTest's lookup finds it.
void PrintTo(const OverLimit& figures, std::ostream* out) { *out << figures.clip << " over " << figures.limit; }

namespace {

// A refused clip is told as over its limit: its figure never reads as the limit's or below it.
TEST(ClipRules, ARefusedClipReadsAboveItsLimit)
{
    // Each row pairs raw seconds with the strings expected. Digits grow until the two figures
    // differ: at one decimal 4.05 gives no figure above 4.0, so the row expects "4.05" and "4.00".
    // Where three decimals still tie, the clip reads one unit up and the limit one unit down, as
    // 4.0004 gives "4.001" and 7.9999 gives "7.999".
    const struct {
        double clip;
        double limit;
        OverLimit shown;
    } cases[] = {
        {60.0, 8.0, {"60.0", "8.0"}},      {4.06, 4.0, {"4.1", "4.0"}},       {4.05, 4.0, {"4.05", "4.00"}},
        {4.049, 4.0, {"4.05", "4.00"}},    {4.004, 4.0, {"4.004", "4.000"}},  {4.3456, 4.3452, {"4.346", "4.345"}},
        {4.0004, 4.0, {"4.001", "4.000"}}, {8.0001, 7.9999, {"8.001", "7.999"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.clip) + " over " + std::to_string(c.limit));
        EXPECT_EQ(overLimitFigures(c.clip, c.limit), c.shown);
    }
}

// Both notices of refused clips show those figures in every interface language.
TEST(ClipRules, TheFiguresOverTheLimitAreShownInEveryLanguage)
{
    testing::TempDir dir;
    SettingsStore settings(dir / "settings.json");
    // Both notices carry the same 4.05 s against 4.0 s, so one expected phrase per language must
    // appear in each.
    const Error discarded = v5Failure(clipsDiscarded("Fish Audio", 1, 4.05, 4.0));
    const Error noneLeft = v5Failure(clipsTooLong("Fish Audio", 2, 2, 4.05, 4.0));
    const struct {
        const char* language;
        const char* figures;
    } cases[] = {
        {"en", "furthest over: 4.05 s where 4.00 s was allowed"},
        {"zh", "超出最多的一段 4.05 秒,上限 4.00 秒"},
        {"ja", "最も超過したもの：4.05 秒、上限 4.00 秒"},
        {"ko", "가장 많이 넘은 클립: 4.05초, 허용 4.00초"},
        {"es", "el que más se pasó: 4.05 s, con un máximo de 4.00 s"},
        {"pt", "o que mais passou: 4.05 s, com um máximo de 4.00 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The lambda offers only the row's language, so describe() speaks in that language.
        const L10n loc(settings, [&] { return std::vector<std::string>{c.language}; });
        for (const Error* error : {&discarded, &noneLeft}) {
            const std::string told = loc.describe(*error);
            EXPECT_NE(told.find(c.figures), std::string::npos) << told;
        }
    }
    // The stored description does not follow the interface language: it stays Chinese text with
    // the same two-decimal figures.
    EXPECT_EQ(discarded.description, "Fish Audio 语音合成:超过原句时长 4 倍的合成音频已舍弃(1 段;超出最多的一段 4.05 秒,上限 4.00 秒)");
}

}  // namespace
}  // namespace zv::DubPipeline
