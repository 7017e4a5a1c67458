#pragma once
// RFC 4122 identifiers, written as 36 upper-case characters, read in either case.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

struct Uuid {
    std::array<uint8_t, 16> bytes{};

    // A fresh random (version 4) identifier; thread-safe.
    static Uuid random();
    // Strict 8-4-4-4-12 hexadecimal form, either case; anything else gives none.
    static std::optional<Uuid> parse(std::string_view text);

    std::string text() const;

    auto operator<=>(const Uuid&) const = default;
};

}  // namespace zv
