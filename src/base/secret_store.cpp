/*
 * Keeps service keys in the desktop keyring through libsecret, falling back to a JSON file. Each
 * keyring call runs on a detached thread through callKeyring. A call that misses its time limit
 * sets keyringGaveUp_, after which read, write and remove use only the file. The file is loaded
 * and rewritten whole for each operation under mutex_, so readFile and writeFile expect that mutex
 * to be held. The process's store sits in a static slot guarded by its own mutex.
 */
#include "base/secret_store.h"

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include <libsecret/secret.h>

#include "base/file_io.h"
#include "base/iso_date.h"
#include "base/json_coding.h"

namespace zv {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSecretDomain = "Zorvella.Secrets";

// One string attribute, "setting", holds the store's key; lookup, store and clear all pass it, so
// an entry is found only under the key it was stored with.
const SecretSchema* serviceKeySchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.zorvella.ServiceKey";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "setting";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

// What one keyring call gave: `answered` is false when it did not finish in time.
struct KeyringReply {
    // Default-constructed, as on time-out, the reply reads as not answered.
    bool answered = false;
    bool ok = false;
    std::optional<std::string> value;
};

// Runs a blocking libsecret call on its own thread and waits at most `limit`. On time-out
// the call is cancelled and left to finish on its own; everything it touches is owned by
// the shared block, so an abandoned call cannot reach freed memory.
KeyringReply callKeyring(std::chrono::milliseconds limit,
                         std::function<bool(GCancellable*, std::optional<std::string>&)> call)
{
    // The waiting caller and the worker thread both hold this block, so the mutex, the result and
    // the cancellable live until the later of them lets go.
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool ok = false;
        std::optional<std::string> value;
        GCancellable* cancellable = g_cancellable_new();
        ~Shared() { g_object_unref(cancellable); }
    };
    auto shared = std::make_shared<Shared>();
    // Detached, not joined: joining would make the caller wait out a call that may hang on an
    // unlock prompt.
    std::thread([shared, call = std::move(call)] {
        std::optional<std::string> value;
        const bool ok = call(shared->cancellable, value);
        std::lock_guard lock(shared->mutex);
        shared->ok = ok;
        shared->value = std::move(value);
        shared->finished = true;
        shared->done.notify_all();
    }).detach();

    std::unique_lock lock(shared->mutex);
    // The predicate covers spurious wake-ups and a result that was set before the wait began.
    if (!shared->done.wait_for(lock, limit, [&] { return shared->finished; })) {
        // The thread may still finish afterwards and write its result into the block, which no one
        // reads.
        g_cancellable_cancel(shared->cancellable);
        return {};
    }
    return {true, shared->ok, std::move(shared->value)};
}

std::unique_ptr<SecretStore>& sharedSlot()
{
    static std::unique_ptr<SecretStore> slot;
    return slot;
}

std::mutex& sharedMutex()
{
    static std::mutex m;
    return m;
}

// A missing file counts as an empty object, so a first write creates it. A file that does not
// parse to an object is an error: readFile treats it as no value, and writeFile moves it aside.
Result<Json> loadFile(const fs::path& file)
{
    if (!fileExists(file)) return Json::object();
    auto bytes = readFileBytes(file);
    if (!bytes) return fail(bytes.error());
    auto parsed = parseJson(*bytes);
    if (!parsed || !parsed->is_object())
        return fail(kSecretDomain, 1, "The key file " + file.string() + " could not be read.");
    return std::move(*parsed);
}

}  // namespace

SecretStore::SecretStore(Options options) : options_(std::move(options))
{
    // An empty path means the default file, so Options that only switch the keyring off still have
    // a place to write.
    if (options_.file.empty()) options_.file = defaultOptions().file;
}

SecretStore::Options SecretStore::defaultOptions()
{
    fs::path base;
    // With XDG_CONFIG_HOME unset and HOME=/home/u, the file is
    // /home/u/.config/zorvella/secrets.json. An empty variable counts as unset.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".config";
    else base = fs::temp_directory_path();
    Options options;
    options.file = base / "zorvella" / "secrets.json";
    return options;
}

SecretStore& SecretStore::shared()
{
    std::lock_guard lock(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_unique<SecretStore>(defaultOptions());
    return *slot;
}

void SecretStore::useShared(Options options)
{
    std::lock_guard lock(sharedMutex());
    // The old store is destroyed here, so references taken earlier from shared() dangle
    // afterwards.
    sharedSlot() = std::make_unique<SecretStore>(std::move(options));
}

bool SecretStore::keyringUsable() const
{
    std::lock_guard lock(mutex_);
    return options_.useKeyring && !keyringGaveUp_;
}

std::optional<std::string> SecretStore::read(const std::string& key)
{
    // The keyring call runs without mutex_, so a slow keyring does not hold up other threads' file
    // access.
    if (keyringUsable()) {
        auto reply = callKeyring(options_.keyringTimeout, [key](GCancellable* c, std::optional<std::string>& out) {
            GError* error = nullptr;
            gchar* found = secret_password_lookup_sync(serviceKeySchema(), c, &error, "setting", key.c_str(), nullptr);
            if (error) {
                g_error_free(error);
                return false;
            }
            if (found) {
                out = std::string(found);
                secret_password_free(found);
            }
            return true;
        });
        // A keyring that answers with an error or no entry still falls through to the file, but
        // only a silent one is given up for good.
        if (!reply.answered) {
            std::lock_guard lock(mutex_);
            keyringGaveUp_ = true;
        } else if (reply.ok && reply.value) {
            return reply.value;
        }
    }
    std::lock_guard lock(mutex_);
    return readFile(key);
}

Result<SecretStore::Place> SecretStore::write(const std::string& key, const std::string& value)
{
    if (keyringUsable()) {
        const std::string label = "Zorvella " + key;
        auto reply = callKeyring(options_.keyringTimeout,
                                 [key, value, label](GCancellable* c, std::optional<std::string>&) {
                                     GError* error = nullptr;
                                     const gboolean stored = secret_password_store_sync(
                                         serviceKeySchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                         c, &error, "setting", key.c_str(), nullptr);
                                     if (error) g_error_free(error);
                                     return stored == TRUE;
                                 });
        if (!reply.answered) {
            std::lock_guard lock(mutex_);
            keyringGaveUp_ = true;
        } else if (reply.ok) {
            std::lock_guard lock(mutex_);
            // A copy left in the file from a time without keyring would outlive this value.
            if (readFile(key)) {
                if (auto cleared = writeFile(key, std::nullopt); !cleared) return fail(cleared.error());
            }
            return Place::keyring;
        }
    }
    std::lock_guard lock(mutex_);
    if (auto written = writeFile(key, value); !written) return fail(written.error());
    return Place::file;
}

Status SecretStore::remove(const std::string& key)
{
    // A keyring that did not answer, now or before, may still hold the value.
    bool keyringUnasked = options_.useKeyring && !keyringUsable();
    // keyringUnasked is already true when the keyring was given up earlier. A keyring that answers
    // with an error leaves it false, so remove then succeeds once the file is cleared.
    if (keyringUsable()) {
        auto reply = callKeyring(options_.keyringTimeout, [key](GCancellable* c, std::optional<std::string>&) {
            GError* error = nullptr;
            secret_password_clear_sync(serviceKeySchema(), c, &error, "setting", key.c_str(), nullptr);
            if (error) {
                g_error_free(error);
                return false;
            }
            return true;
        });
        if (!reply.answered) {
            std::lock_guard lock(mutex_);
            keyringGaveUp_ = true;
            keyringUnasked = true;
        }
    }
    std::lock_guard lock(mutex_);
    // The file is rewritten only when it holds the key, so removing an absent key leaves the file
    // untouched.
    if (readFile(key)) {
        if (auto cleared = writeFile(key, std::nullopt); !cleared) return cleared;
    }
    // The file's copy is already gone by now. The message names the key, never its value.
    if (keyringUnasked) {
        constexpr const char* kKeyringSilent =
            "The desktop keyring did not answer, so it may still hold the value that was to be removed";
        return fail(Error{kSecretDomain, 3, std::string(kKeyringSilent) + " (" + key + ").",
                          FailureText{kKeyringSilent, {}}});
    }
    return {};
}

std::optional<std::string> SecretStore::readFile(const std::string& key)
{
    // The file is read afresh on each lookup, so changes made to it since are seen.
    auto root = loadFile(options_.file);
    if (!root) return std::nullopt;
    auto it = root->find(key);
    if (it == root->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

Status SecretStore::writeFile(const std::string& key, const std::optional<std::string>& value)
{
    auto root = loadFile(options_.file);
    if (!root) {
        // Keep an unreadable file for the user rather than dropping the keys it may hold.
        fs::path aside = options_.file;
        // The date suffix keeps the bad file beside the new one. If the rename fails, the read
        // error is returned and nothing is written.
        aside += ".unreadable-" + isoDateText(dateNow());
        std::error_code ec;
        fs::rename(options_.file, aside, ec);
        if (ec) return fail(root.error());
        root = Json::object();
    }
    if (value) (*root)[key] = *value;
    else root->erase(key);

    // Keys are re-encoded in ascending order, so the same contents always give the same text.
    OrderedJson out = OrderedJson::object();
    for (auto it = root->begin(); it != root->end(); ++it) out[it.key()] = OrderedJson::parse(it.value().dump());
    auto text = encodeJson(out, JsonKeyOrder::ascending, JsonLayout::pretty);
    if (!text) return fail(kSecretDomain, 2, "The key file could not be encoded.");
    std::error_code ec;
    // A failure to make the folder is not returned here; only the write's own status is.
    fs::create_directories(options_.file.parent_path(), ec);
    return writeFileAtomically(options_.file, *text, 0600, true);
}

}  // namespace zv
