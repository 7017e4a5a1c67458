#pragma once
// What the languages tab and the dubbing-engine rows show, worked out from plain values so the
// rules can be read (and tested) apart from the widgets.

#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"

namespace zv {

class L10n;

// One option of a picker: the text shown and the value it stands for.
struct LanguageOption {
    std::string label;
    std::string tag;
    bool operator==(const LanguageOption&) const = default;
};

// "Original", the target language by its own name (its code in upper case when unknown) and,
// with a narration, "Narration".
std::vector<LanguageOption> previewAudioOptions(const std::string& dubTargetLang, bool hasNarration, const L10n& loc);
// Every dubbing language by its own name, tagged with its code, in table order.
std::vector<LanguageOption> targetLanguageOptions();
// The index of the option whose tag is `value`; none when no option has it.
std::optional<std::size_t> chosenOption(const std::vector<LanguageOption>& options, const std::string& value);

// The dubbing row: the generate button, or the progress view while a dub runs.
struct GenerateButtonState {
    bool shown = true;  // false: the progress view instead
    std::string label;
    bool enabled = false;
    bool operator==(const GenerateButtonState&) const = default;
};
GenerateButtonState generateButtonState(bool hasProject, AppState::Phase phase, const std::string& dubStatus,
                                        bool hasCurrentDub, const L10n& loc);
// The progress view's text: the step, else "Dubbing…".
std::string dubProgressText(const std::string& dubStep, const L10n& loc);

// The review button: only while a dubbed language plays and its lines are loaded.
bool reviewButtonEnabled(const std::string& audioLanguage, bool hasDubUnits);
// "%d lines need voice regeneration" filled with the count (no singular form); none for 0.
std::optional<std::string> staleLinesText(std::size_t count, const L10n& loc);

// The dubbing engine's status text: the precise engine when the next dub takes the current
// pipeline (dubRouteStatus), else the basic one.
std::string dubEngineStatusText(bool precise, const L10n& loc);
// The key as it is stored: white space and line breaks trimmed from both ends.
std::string trimmedOpenAIKey(const std::string& input);
// Save is offered for a key that is not empty once trimmed and holds no control character.
bool openAIKeySaveEnabled(const std::string& input);

}  // namespace zv
