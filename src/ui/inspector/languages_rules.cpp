/*
 * Pure functions that turn dubbing state into the option lists, labels and enabled flags the
 * languages tab shows. Each takes plain values and, where text is shown, the localiser. The tab
 * calls them on every refresh and compares the results before it touches a widget.
 */
#include "ui/inspector/languages_rules.h"

#include "dubbing/engine/text_utils.h"
#include "l10n/l10n.h"
#include "model/dub_language.h"

namespace zv {

std::vector<LanguageOption> previewAudioOptions(const std::string& dubTargetLang, bool hasNarration, const L10n& loc)
{
    // Original comes first and the target second, with narration third when present. A picker's
    // segment index therefore maps straight back to its tag.
    std::vector<LanguageOption> options = {{loc.tr("Original"), "original"},
                                           {DubLanguage::displayName(dubTargetLang), dubTargetLang}};
    if (hasNarration) options.push_back({loc.t(L10nKey::narration), "narration"});
    return options;
}

std::vector<LanguageOption> targetLanguageOptions()
{
    std::vector<LanguageOption> options;
    // The labels are the table's language names and are not localised.
    for (const DubLanguage& language : DubLanguage::all()) options.push_back({language.name, language.code});
    return options;
}

std::optional<std::size_t> chosenOption(const std::vector<LanguageOption>& options, const std::string& value)
{
    // The first match wins. An empty list or an unknown value gives none.
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].tag == value) return i;
    return std::nullopt;
}

GenerateButtonState generateButtonState(bool hasProject, AppState::Phase phase, const std::string& dubStatus,
                                        bool hasCurrentDub, const L10n& loc)
{
    GenerateButtonState state;
    // Any status other than "working" shows the button; while working, the tab shows the progress
    // view instead.
    state.shown = dubStatus != "working";
    // Regenerate appears only when a project exists and its dub is current. Without a project the
    // label is Generate, even if hasCurrentDub is true.
    state.label = loc.tr(hasProject && hasCurrentDub ? "Regenerate Language" : "Generate Language");
    // Rendering disables the button but leaves it shown.
    state.enabled = hasProject && phase != AppState::Phase::rendering;
    return state;
}

std::string dubProgressText(const std::string& dubStep, const L10n& loc)
{
    return dubStep.empty() ? loc.t(L10nKey::dubGenerating) : dubStep;
}

bool reviewButtonEnabled(const std::string& audioLanguage, bool hasDubUnits)
{
    // For example, "fr" with units loaded enables review, while "original" and "narration" never
    // do.
    return audioLanguage != "original" && audioLanguage != "narration" && hasDubUnits;
}

std::optional<std::string> staleLinesText(std::size_t count, const L10n& loc)
{
    if (count == 0) return std::nullopt;
    return loc.trFormat("%d lines need voice regeneration", {static_cast<std::int64_t>(count)});
}

std::string dubEngineStatusText(bool precise, const L10n& loc)
{
    return loc.tr(precise ? "Precise sync (v5)" : "Basic sync (v4)");
}

std::string trimmedOpenAIKey(const std::string& input)
{
    // The same trim the setting reader applies, so what is saved is what is read back.
    return DubbingEngine::detail::trimWhitespaceAndNewlines(input);
}

bool openAIKeySaveEnabled(const std::string& input)
{
    const std::string key = trimmedOpenAIKey(input);
    if (key.empty()) return false;
    // The check runs byte by byte, and C0 controls and DEL reject the key. Trimming only cleans
    // the ends, so a tab inside the key still fails here.
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto byte = static_cast<unsigned char>(key[i]);
        if (byte < 0x20 || byte == 0x7F) return false;
        // C1 controls, U+0080...U+009F, are 0xC2 0x80...0x9F in UTF-8.
        if (byte == 0xC2 && i + 1 < key.size()) {
            const auto next = static_cast<unsigned char>(key[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return false;
        }
    }
    return true;
}

}  // namespace zv
