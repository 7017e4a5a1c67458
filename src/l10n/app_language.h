#pragma once
// The interface languages a user can choose. `system` follows the first of the system's
// preferred languages; the others name a language with tables of its own. The raw value is the
// case name and is what "zorvella.language" stores.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zv {

enum class AppLanguage : std::uint8_t { system, en, zh, ja, es, pt, ko };

// Menu order.
inline constexpr std::array<AppLanguage, 7> allAppLanguages = {
    AppLanguage::system, AppLanguage::en, AppLanguage::zh, AppLanguage::ja,
    AppLanguage::es,     AppLanguage::pt, AppLanguage::ko,
};

inline constexpr std::array<std::string_view, 7> appLanguageNames = {"system", "en", "zh", "ja", "es", "pt", "ko"};

// The stored text of a language; also its identifier in lists and pickers.
constexpr std::string_view rawValue(AppLanguage language) {
    const auto index = static_cast<std::size_t>(language);
    return index < appLanguageNames.size() ? appLanguageNames[index] : std::string_view{};
}

// Exactly one of the seven raw values, compared whole and case-sensitively ("JA", "en-US"
// and "" give none).
constexpr std::optional<AppLanguage> appLanguageFromRawValue(std::string_view text) {
    for (std::size_t i = 0; i < appLanguageNames.size(); ++i) {
        if (appLanguageNames[i] == text) return static_cast<AppLanguage>(i);
    }
    return std::nullopt;
}

}  // namespace zv
