#pragma once
// Strict JSON coding on nlohmann-json.
//
// Reading: a value of the wrong type (a text where a number belongs, a fraction in an
// integer key) fails the whole read; unknown keys are ignored; null reads as absent for
// optional keys. Records provide `bool readJson(const Json&, Record&, std::string& error)`
// in namespace zv (not an inner or anonymous namespace, which would hide the
// overloads here), usually written with JsonObjectReader, and `OrderedJson toJson(const Record&)`.
//
// Writing: records encode to OrderedJson in declaration order; encodeJson writes that order
// or ascending key order, pretty or compact, and refuses non-finite numbers so that the
// caller keeps the old file instead of writing nulls.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/iso_date.h"
#include "base/uuid.h"

namespace zv {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Where and why decoding stopped, for a reader that tells it (decodeJsonExplained).
struct JsonDecodeFault {
    enum class Kind {
        notJson,             // the text is not JSON; `byte` is where the parser stopped
        notTheExpectedForm,  // the whole value is not of the form the record asks for
        missing,             // the member at `place` is absent or null
        unexpectedValue,     // the value at `place` is not one the record takes
    };
    Kind kind = Kind::notJson;
    // From the top: member names, and "[i]" for an array's items.
    std::vector<std::string> place{};
    std::size_t byte = 0;
    // The error decodeJson gives for the same text.
    Error error{};
};

namespace json_detail {

// The place of a failing read, noted step by step by the generic readers of this file as the
// failure goes up (innermost step first). Records keep their plain readJson signatures; the
// trail is kept only on the thread and for the time decodeJsonExplained reads.
struct JsonFaultTrail {
    std::vector<std::string> steps;
    bool missing = false;
};
JsonFaultTrail*& jsonFaultTrail();
inline void noteJsonStep(std::string step)
{
    if (JsonFaultTrail* trail = jsonFaultTrail()) trail->steps.push_back(std::move(step));
}
inline void noteJsonMissing()
{
    if (JsonFaultTrail* trail = jsonFaultTrail()) {
        trail->steps.clear();
        trail->missing = true;
    }
}

}  // namespace json_detail

// --- strict value reads ------------------------------------------------------

bool readJson(const Json& j, bool& out, std::string& error);
bool readJson(const Json& j, int& out, std::string& error);
bool readJson(const Json& j, int64_t& out, std::string& error);
bool readJson(const Json& j, double& out, std::string& error);
bool readJson(const Json& j, std::string& out, std::string& error);
bool readJson(const Json& j, Uuid& out, std::string& error);
// ISO 8601 text with whole seconds.
bool readJson(const Json& j, Date& out, std::string& error);

template <class T>
bool readJson(const Json& j, std::vector<T>& out, std::string& error)
{
    if (!j.is_array()) {
        error = "expected an array";
        return false;
    }
    std::vector<T> items;
    items.reserve(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        T item{};
        if (!readJson(j[i], item, error)) {
            json_detail::noteJsonStep("[" + std::to_string(i) + "]");
            error = "[" + std::to_string(i) + "]: " + error;
            return false;
        }
        items.push_back(std::move(item));
    }
    out = std::move(items);
    return true;
}

template <class T>
bool readJson(const Json& j, std::optional<T>& out, std::string& error)
{
    if (j.is_null()) {
        out.reset();
        return true;
    }
    T value{};
    if (!readJson(j, value, error)) return false;
    out = std::move(value);
    return true;
}

template <class T>
bool readJson(const Json& j, std::map<std::string, T>& out, std::string& error)
{
    if (!j.is_object()) {
        error = "expected an object";
        return false;
    }
    std::map<std::string, T> items;
    for (auto it = j.begin(); it != j.end(); ++it) {
        T item{};
        if (!readJson(it.value(), item, error)) {
            json_detail::noteJsonStep(it.key());
            error = it.key() + ": " + error;
            return false;
        }
        items.emplace(it.key(), std::move(item));
    }
    out = std::move(items);
    return true;
}

// Reads the keys of one JSON object; the first failure sticks and later reads are skipped.
class JsonObjectReader {
public:
    explicit JsonObjectReader(const Json& j);

    // The key must be present and not null.
    template <class T>
    JsonObjectReader& required(std::string_view key, T& out)
    {
        if (!ok_) return *this;
        const Json* v = find(key);
        if (!v || v->is_null()) {
            json_detail::noteJsonMissing();
            return failKey(key, "missing");
        }
        std::string error;
        if (!readJson(*v, out, error)) return failKey(key, error);
        return *this;
    }

    // Absent or null gives none.
    template <class T>
    JsonObjectReader& optional(std::string_view key, std::optional<T>& out)
    {
        if (!ok_) return *this;
        const Json* v = find(key);
        if (!v || v->is_null()) {
            out.reset();
            return *this;
        }
        T value{};
        std::string error;
        if (!readJson(*v, value, error)) return failKey(key, error);
        out = std::move(value);
        return *this;
    }

    // Absent or null keeps `out` as it is (its default); a wrong type still fails.
    template <class T>
    JsonObjectReader& lenient(std::string_view key, T& out)
    {
        if (!ok_) return *this;
        const Json* v = find(key);
        if (!v || v->is_null()) return *this;
        std::string error;
        if (!readJson(*v, out, error)) return failKey(key, error);
        return *this;
    }

    bool has(std::string_view key) const;
    bool ok() const { return ok_; }
    // Fails the read from outside (for example a text that is not one of an enumeration's cases).
    void fail(std::string message);
    const std::string& error() const { return error_; }
    // Convenience for readJson implementations.
    bool finish(std::string& error) const;

private:
    const Json* find(std::string_view key) const;
    JsonObjectReader& failKey(std::string_view key, const std::string& why);

    const Json& json_;
    bool ok_ = true;
    std::string error_;
};

Result<Json> parseJson(std::string_view text);

// Parses and reads one value; the error names what was wrong.
template <class T>
Result<T> decodeJson(std::string_view text)
{
    auto parsed = parseJson(text);
    if (!parsed) return fail(parsed.error());
    T value{};
    std::string error;
    if (!readJson(*parsed, value, error)) return fail("Zorvella.JSON", 2, error);
    return value;
}

namespace json_detail {
// The parse of decodeJsonExplained: a text that is not JSON gives the parser's place.
std::expected<Json, JsonDecodeFault> parseJsonExplained(std::string_view text);
// The fault of a read that failed with `error`, its place taken from `trail`.
JsonDecodeFault readFault(const JsonFaultTrail& trail, std::string error);

// Installs a trail on this thread for one read, and puts back the one before.
class JsonFaultTrailScope {
public:
    JsonFaultTrailScope() : previous_(std::exchange(jsonFaultTrail(), &trail_)) {}
    ~JsonFaultTrailScope() { jsonFaultTrail() = previous_; }
    JsonFaultTrailScope(const JsonFaultTrailScope&) = delete;
    JsonFaultTrailScope& operator=(const JsonFaultTrailScope&) = delete;
    const JsonFaultTrail& trail() const { return trail_; }

private:
    JsonFaultTrail trail_;
    JsonFaultTrail* previous_;
};
}  // namespace json_detail

// decodeJson, telling where and why it stopped: for a caller that tells the user what was
// wrong with a text (a service's reply) in its own words.
template <class T>
std::expected<T, JsonDecodeFault> decodeJsonExplained(std::string_view text)
{
    auto parsed = json_detail::parseJsonExplained(text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    json_detail::JsonFaultTrailScope scope;
    T value{};
    std::string error;
    if (!readJson(*parsed, value, error)) return std::unexpected(json_detail::readFault(scope.trail(), std::move(error)));
    return value;
}

// Reads a file and decodes it; a missing file and a damaged one are both errors.
template <class T>
Result<T> decodeJsonFile(const std::filesystem::path& path);

// --- writing -----------------------------------------------------------------

inline OrderedJson toJson(const Uuid& id) { return id.text(); }
inline OrderedJson toJson(const Date& date) { return isoDateText(date); }

enum class JsonKeyOrder { declaration, ascending };
enum class JsonLayout { pretty, compact };

// Fails (code 3) when the value holds a NaN or an infinity.
Result<std::string> encodeJson(const OrderedJson& value, JsonKeyOrder order, JsonLayout layout);

// Encodes, then writes atomically; on any failure the old file stays as it was.
Status writeJsonFile(const std::filesystem::path& path, const OrderedJson& value, JsonKeyOrder order,
                     JsonLayout layout = JsonLayout::pretty);

bool allNumbersFinite(const OrderedJson& value);

}  // namespace zv

#include "base/file_io.h"

template <class T>
zv::Result<T> zv::decodeJsonFile(const std::filesystem::path& path)
{
    auto bytes = readFileBytes(path);
    if (!bytes) return fail(bytes.error());
    return decodeJson<T>(*bytes);
}
