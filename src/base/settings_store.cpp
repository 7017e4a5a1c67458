/*
 * Keeps typed settings in a sorted in-memory map and mirrors it to one JSON file. The constructor
 * loads the file once; each set() or remove() then changes the map under mutex_ and either writes
 * the whole map at once through persistLocked, rolling the map back if that write fails, or, after
 * setCoalescing, hands a snapshot producer to the background writer. Values travel through
 * encodeValue and decodeValue, with data bytes wrapped as {"data": base64}. A process-wide store
 * lives in a function-local slot guarded by its own mutex.
 */
#include "base/settings_store.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/file_io.h"
#include "base/iso_date.h"
#include "base/json_coding.h"

namespace zv {
namespace fs = std::filesystem;
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard base64 with "=" padding, three input bytes to four characters; for example "A" (65)
// becomes "QQ==".
std::string base64Encode(const std::string& in)
{
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t n = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out += kBase64[n >> 18];
        out += kBase64[(n >> 12) & 63];
        out += kBase64[(n >> 6) & 63];
        out += kBase64[n & 63];
    }
    // One or two bytes remain: their bits fill two or three characters and "=" pads the group to
    // four.
    if (i < in.size()) {
        uint32_t n = uint8_t(in[i]) << 16;
        if (i + 1 < in.size()) n |= uint8_t(in[i + 1]) << 8;
        out += kBase64[n >> 18];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < in.size() ? kBase64[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Reads six bits per character and emits a byte whenever eight or more are buffered. Stops at the
// first "=" and gives none for any character outside the alphabet. For example "QQ==": after two
// "Q" (16) there are 12 bits, (1040 >> 4) & 0xFF gives 65, "A", and the 4 leftover bits are
// dropped.
std::optional<std::string> base64Decode(const std::string& in)
{
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : in) {
        if (c == '=') break;
        const char* p = std::char_traits<char>::find(kBase64, 64, c);
        if (!p) return std::nullopt;
        buffer = (buffer << 6) | uint32_t(p - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

OrderedJson encodeValue(const SettingsValue& value)
{
    return std::visit(
        [](const auto& v) -> OrderedJson {
            using V = std::decay_t<decltype(v)>;
            // Data bytes become an object with a single "data" key, the one shape decodeValue
            // reads back as data rather than as text.
            if constexpr (std::is_same_v<V, SettingsData>) return OrderedJson{{"data", base64Encode(v.bytes)}};
            else return OrderedJson(v);
        },
        value);
}

// Gives none for any value that no SettingsValue can hold, and load() skips that key.
std::optional<SettingsValue> decodeValue(const Json& j)
{
    if (j.is_boolean()) return j.get<bool>();
    // Checked before floats, so a whole number in the file comes back as an integer and a number
    // with a point comes back as a double.
    if (j.is_number_integer() || j.is_number_unsigned()) return j.get<int64_t>();
    if (j.is_number_float()) return j.get<double>();
    if (j.is_string()) return j.get<std::string>();
    if (j.is_array()) {
        std::vector<std::string> list;
        for (const auto& item : j) {
            // A list with any element that is not text is rejected whole, not filtered.
            if (!item.is_string()) return std::nullopt;
            list.push_back(item.get<std::string>());
        }
        return list;
    }
    if (j.is_object() && j.size() == 1 && j.contains("data") && j["data"].is_string()) {
        auto bytes = base64Decode(j["data"].get<std::string>());
        if (!bytes) return std::nullopt;
        return SettingsData{*bytes};
    }
    return std::nullopt;
}

// Function-local statics, built on first use, so shared() works whatever order the program starts
// in.
std::unique_ptr<SettingsStore>& sharedSlot()
{
    static std::unique_ptr<SettingsStore> slot;
    return slot;
}

std::mutex& sharedMutex()
{
    static std::mutex m;
    return m;
}

}  // namespace

SettingsStore::SettingsStore(fs::path file) : file_(std::move(file)) { load(); }

SettingsStore::~SettingsStore() = default;

// After this, set() and remove() queue a write instead of writing, and they no longer roll back on
// failure.
void SettingsStore::setCoalescing(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    coalescing_ = true;
    writer_.setDelay(delay);
}

Status SettingsStore::flush() { return writer_.flush(); }

void SettingsStore::queueWriteLocked()
{
    // The producer calls snapshot(), which takes mutex_ itself, so the file reflects the values at
    // the moment the writer gets to it and not at the moment of queueing.
    writer_.write(targetFile(), BackgroundFileWriter::Producer([this] { return snapshot(); }));
}

Result<std::string> SettingsStore::snapshot() const
{
    std::lock_guard lock(mutex_);
    OrderedJson root = OrderedJson::object();
    for (const auto& [key, value] : values_) root[key] = encodeValue(value);
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    return encodeJson(root, JsonKeyOrder::ascending, JsonLayout::pretty);
}

// For example, a file_ that is a link to a file in another folder gives that file, so the write
// replaces the target and the link itself survives.
fs::path SettingsStore::targetFile() const
{
    std::error_code ec;
    if (!fs::is_symlink(file_, ec)) return file_;
    // A link that leads nowhere is replaced, as a missing file would be written.
    fs::path target = fs::canonical(file_, ec);
    return ec ? file_ : target;
}

fs::path SettingsStore::defaultFile()
{
    fs::path base;
    // The order is a non-empty XDG_CONFIG_HOME, then HOME/.config, then the temporary folder.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".config";
    else base = fs::temp_directory_path();
    return base / "zorvella" / "settings.json";
}

SettingsStore& SettingsStore::shared()
{
    std::lock_guard lock(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_unique<SettingsStore>(defaultFile());
    return *slot;
}

void SettingsStore::useSharedFile(const fs::path& file)
{
    std::lock_guard lock(sharedMutex());
    sharedSlot() = std::make_unique<SettingsStore>(file);
}

// Runs from the constructor, before any other thread can reach the store, so it takes no lock. A
// missing file means an empty store with no problem.
void SettingsStore::load()
{
    if (!fileExists(file_)) return;
    auto bytes = readFileBytes(file_);
    std::optional<Json> parsed;
    if (bytes) {
        auto j = parseJson(*bytes);
        if (j && j->is_object()) parsed = std::move(*j);
    }
    if (parsed) {
        for (auto it = parsed->begin(); it != parsed->end(); ++it) {
            // Entries that cannot be decoded are dropped one by one; the file is kept in place,
            // and the next write replaces it without them.
            if (auto v = decodeValue(it.value())) values_.emplace(it.key(), std::move(*v));
        }
        return;
    }
    // Keep the unreadable file for the user instead of replacing it with defaults.
    fs::path aside = file_;
    aside += ".unreadable-" + isoDateText(dateNow());
    std::error_code ec;
    // If the rename fails, the error is ignored and the problem is still reported.
    fs::rename(file_, aside, ec);
    loadProblem_ = Error{kIoDomain, 1,
                         "The settings file " + file_.string() + " could not be read; it was kept as " +
                             aside.string() + " and default settings are used."};
    std::fprintf(stderr, "zorvella: %s\n", loadProblem_->description.c_str());
}

std::optional<Error> SettingsStore::takeLoadProblem()
{
    std::lock_guard lock(mutex_);
    auto problem = std::move(loadProblem_);
    // A moved-from optional still holds a value, so it is reset to make a second call give none.
    loadProblem_.reset();
    return problem;
}

std::optional<SettingsValue> SettingsStore::value(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    // Returned as a copy, so the caller holds nothing that is guarded by the lock.
    return it->second;
}

template <class T>
static std::optional<T> typed(const std::optional<SettingsValue>& v)
{
    // Exact type only: for example, an int64_t 3 read with boolValue or stringValue gives none.
    if (v && std::holds_alternative<T>(*v)) return std::get<T>(*v);
    return std::nullopt;
}

std::optional<bool> SettingsStore::boolValue(const std::string& key) const { return typed<bool>(value(key)); }
std::optional<int64_t> SettingsStore::intValue(const std::string& key) const { return typed<int64_t>(value(key)); }
std::optional<std::string> SettingsStore::stringValue(const std::string& key) const
{
    return typed<std::string>(value(key));
}
std::optional<std::vector<std::string>> SettingsStore::stringListValue(const std::string& key) const
{
    return typed<std::vector<std::string>>(value(key));
}
std::optional<std::string> SettingsStore::dataValue(const std::string& key) const
{
    auto d = typed<SettingsData>(value(key));
    if (!d) return std::nullopt;
    return d->bytes;
}

std::optional<double> SettingsStore::doubleValue(const std::string& key) const
{
    auto v = value(key);
    if (!v) return std::nullopt;
    if (auto d = std::get_if<double>(&*v)) return *d;
    // Integers widen, so a stored 3 reads as 3.0; text and other types give none.
    if (auto i = std::get_if<int64_t>(&*v)) return static_cast<double>(*i);
    return std::nullopt;
}

Status SettingsStore::set(const std::string& key, SettingsValue value)
{
    // Checked before locking, since JSON has no way to write NaN or infinity.
    if (auto d = std::get_if<double>(&value); d && !std::isfinite(*d))
        return fail(kIoDomain, 2, "The setting " + key + " cannot hold a value that is not a finite number.");
    std::lock_guard lock(mutex_);
    auto old = values_.find(key);
    std::optional<SettingsValue> previous;
    if (old != values_.end()) previous = old->second;
    values_[key] = std::move(value);
    if (coalescing_) {
        queueWriteLocked();
        return {};
    }
    auto status = persistLocked();
    // A failed write restores the old value, or removes a new key, so the map keeps matching the
    // file.
    if (!status) {
        if (previous) values_[key] = std::move(*previous);
        else values_.erase(key);
    }
    return status;
}

Status SettingsStore::remove(const std::string& key)
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // Removing a key that is not there succeeds and writes nothing.
    if (it == values_.end()) return {};
    SettingsValue previous = std::move(it->second);
    values_.erase(it);
    if (coalescing_) {
        queueWriteLocked();
        return {};
    }
    auto status = persistLocked();
    if (!status) values_[key] = std::move(previous);
    return status;
}

// Writes synchronously while the caller holds mutex_, so readers wait for the disk. Errors from
// creating the folder are ignored here.
Status SettingsStore::persistLocked() const
{
    OrderedJson root = OrderedJson::object();
    for (const auto& [key, value] : values_) root[key] = encodeValue(value);
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    return writeJsonFile(targetFile(), root, JsonKeyOrder::ascending, JsonLayout::pretty);
}

}  // namespace zv
