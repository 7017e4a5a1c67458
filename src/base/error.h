#pragma once
// Errors are values: a domain, a numeric code and a readable description, and, for the failures
// a user reads, what the program means kept apart from anything an outside service said.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zv {

// Words that came from outside (a service's reply or status text), kept apart from our own so
// they are shown quoted and never read as one of our texts. Bounded when made (service_text.h).
struct ServiceText {
    std::string text;

    bool operator==(const ServiceText&) const = default;
};

// One of our own texts inside a failure text (the cause of a failure, the system's reason for
// it): translated by its key, a row of the failure table, like the failure text itself; its
// values are our own names, shown as they are. A key with no row is shown as it is.
struct KeyedText {
    std::string key;
    std::vector<std::string> args{};

    bool operator==(const KeyedText&) const = default;
};

// One value of a failure text: an integer ("%d"), a number ("%.Nf"), one of our own names
// ("%@"), a service's words (also "%@", shown quoted) or one of our own texts ("%@",
// translated).
using FailureArg = std::variant<std::int64_t, double, std::string, ServiceText, KeyedText>;

// What the program means by a failure: the English wording of one of its failure texts, which is
// the key its translations are found by, and the values that fill its placeholders in order.
struct FailureText {
    std::string key;
    std::vector<FailureArg> args;

    bool operator==(const FailureText&) const = default;
};

struct Error {
    std::string domain;
    int code = 0;
    // The developer's wording, as the debug log keeps it (a service's words bounded inside).
    std::string description;
    // Set where the failure was made with one of our failure texts: the interface translates by
    // it and never by the description.
    std::optional<FailureText> failure{};
    // What led to the failure, where it was made with one (l10n failureError with a cause): told
    // after the failure's own text, in the words the cause itself has.
    std::shared_ptr<const Error> cause{};

    // Errors are the same failure when their domain, code and description are: a failure's key
    // and values are what its description says, in a form the interface can translate.
    bool operator==(const Error& other) const
    {
        return domain == other.domain && code == other.code && description == other.description;
    }
};

template <class T>
using Result = std::expected<T, Error>;

using Status = Result<void>;

inline std::unexpected<Error> fail(std::string domain, int code, std::string description)
{
    return std::unexpected<Error>(Error{std::move(domain), code, std::move(description)});
}

inline std::unexpected<Error> fail(Error error)
{
    return std::unexpected<Error>(std::move(error));
}

// Domain of the project's own low-level failures (file and settings I/O).
inline constexpr const char* kIoDomain = "Zorvella.IO";

}  // namespace zv
