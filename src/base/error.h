#pragma once
// Errors are values: a domain, a numeric code and a readable description.

#include <expected>
#include <string>
#include <utility>

namespace zv {

struct Error {
    std::string domain;
    int code = 0;
    std::string description;

    bool operator==(const Error&) const = default;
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
