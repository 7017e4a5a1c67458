#pragma once
// The languages a project can be dubbed into. `code` names the dubbed files ("dub_" + code +
// ".m4a") and is the row's identity; `name` is the language's own name; `short_` is the short
// label for compact controls (the trailing underscore only because `short` is a C++ keyword).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct DubLanguage {
    std::string code;
    std::string name;
    std::string short_;

    // The fixed table, in menu order.
    static const std::vector<DubLanguage>& all();

    // Exact, case-sensitive lookups by code; a code no row has gives the code in upper case.
    static std::string displayName(std::string_view code);
    static std::string shortName(std::string_view code);

    bool operator==(const DubLanguage&) const = default;
};

}  // namespace zv

template <>
struct std::hash<zv::DubLanguage> {
    std::size_t operator()(const zv::DubLanguage& language) const noexcept;
};
