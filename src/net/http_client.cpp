#include "net/http_client.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/service_text.h"

namespace zv::net {
namespace {

using Clock = std::chrono::steady_clock;

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool hasLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// `url` as libcurl reads it with `flags`; null for a text that is not a URL (a NUL inside it
// would cut it short there).
std::unique_ptr<CURLU, UrlDeleter> parseURL(std::string_view url, unsigned int flags)
{
    initialiseCurlOnce();
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    const std::string text(url);
    if (!parsed || text.find('\0') != std::string::npos ||
        curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), flags) != CURLUE_OK)
        return nullptr;
    return parsed;
}

std::string urlPart(CURLU* url, CURLUPart part, unsigned int flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return {};
    std::string out(text);
    curl_free(text);
    return out;
}

// The reply body as it arrives, never beyond its limit.
struct ReplyBody {
    std::string bytes;
    size_t limit = 0;
    bool overLimit = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* target)
{
    auto* body = static_cast<ReplyBody*>(target);
    const size_t n = size * count;
    if (n > body->limit - body->bytes.size()) {
        // Returning less than was handed over makes curl end the transfer at once.
        body->overLimit = true;
        return 0;
    }
    body->bytes.append(data, n);
    return n;
}

std::string sizeText(size_t bytes)
{
    if (bytes >= (size_t{1} << 20)) return std::to_string(bytes >> 20) + " MB";
    if (bytes >= 1024) return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

// A failure the user reads: the English wording is its description and its failure key.
Error namedFailure(HttpErrorCode code, std::string description, std::string key, std::vector<FailureArg> args)
{
    Error error = httpError(code, std::move(description));
    error.failure = FailureText{std::move(key), std::move(args)};
    return error;
}

Error tooLarge(const HttpRequest& request)
{
    const std::string size = sizeText(request.maxReplyBytes);
    return namedFailure(HttpErrorCode::replyTooLarge,
                        "The reply of " + request.service + " is larger than " + size + "; reading stopped there.",
                        "The reply of %@ is larger than %@; reading stopped there.", {request.service, size});
}

std::string secondsText(std::chrono::milliseconds span)
{
    const auto tenths = (span.count() + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : std::string()) + " s";
}

Error timedOut(const HttpRequest& request)
{
    return namedFailure(HttpErrorCode::timedOut, "The request to " + request.service + " timed out.",
                        "The request to %@ timed out.", {request.service});
}

Error pastDeadline(const HttpRequest& request, std::chrono::milliseconds deadline)
{
    const std::string span = secondsText(deadline);
    return namedFailure(HttpErrorCode::timedOut,
                        "The request to " + request.service + " took longer than " + span + " in all; it was stopped.",
                        "The request to %@ took longer than %@ in all; it was stopped.", {request.service, span});
}

// libcurl's own words for a failed transfer, with the address's credentials masked should
// they ever be quoted.
Error transferFailed(const HttpRequest& request, std::string why)
{
    ServiceKeys credentials;
    for (const std::string& secret : urlCredentials(request.url)) credentials.add(secret);
    credentials.mask(why);
    return namedFailure(HttpErrorCode::transport, "The request to " + request.service + " failed: " + why,
                        "The request to %@ failed: %@", {request.service, why});
}

std::string base64(const std::string& bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(std::max(n, 0)));
    return out;
}

// A reply curl could not read as HTTP at all (HTTP/0.9 style bytes, a garbled status line).
bool isNotHttpReply(CURLcode code)
{
    return code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_UNSUPPORTED_PROTOCOL;
}

}  // namespace

Error httpError(HttpErrorCode code, std::string description)
{
    return Error{kHttpDomain, static_cast<int>(code), std::move(description)};
}

void setHeader(HttpHeaders& headers, std::string_view name, std::string value)
{
    for (auto& [n, v] : headers) {
        if (equalsIgnoringCase(n, name)) {
            v = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::string(name), std::move(value));
}

Status checkServiceURL(std::string_view url)
{
    const auto parsed = parseURL(url, 0);
    if (!parsed)
        return fail(httpError(HttpErrorCode::refusedRequest, "The service address is not a valid URL."));
    const std::string scheme = urlPart(parsed.get(), CURLUPART_SCHEME);
    const std::string host = urlPart(parsed.get(), CURLUPART_HOST);
    if (host.empty())
        return fail(httpError(HttpErrorCode::refusedRequest, "The service address has no host."));
    if (equalsIgnoringCase(scheme, "https")) return {};
    if (equalsIgnoringCase(scheme, "http") &&
        (host == "127.0.0.1" || host == "[::1]" || equalsIgnoringCase(host, "localhost")))
        return {};
    return fail(httpError(HttpErrorCode::refusedRequest,
                          "The service address must use https (plain http only to this machine)."));
}

std::vector<std::string> urlCredentials(std::string_view url)
{
    const auto parsed = parseURL(url, CURLU_NON_SUPPORT_SCHEME);
    if (!parsed) return {};
    // As written, and decoded as libcurl sends them.
    const std::string user = urlPart(parsed.get(), CURLUPART_USER);
    const std::string password = urlPart(parsed.get(), CURLUPART_PASSWORD);
    if (user.empty() && password.empty()) return {};
    std::vector<std::string> out;
    const auto add = [&out](std::string secret) {
        if (!secret.empty() && std::find(out.begin(), out.end(), secret) == out.end()) out.push_back(std::move(secret));
    };
    const std::string plainUser = urlPart(parsed.get(), CURLUPART_USER, CURLU_URLDECODE);
    const std::string plainPassword = urlPart(parsed.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    add(user);
    add(plainUser);
    add(password);
    add(plainPassword);
    add(user + ":" + password);
    add(plainUser + ":" + plainPassword);
    add(base64(plainUser + ":" + plainPassword));
    return out;
}

std::optional<AddressUserInfo> splitUserInfo(std::string_view url)
{
    const auto parsed = parseURL(url, CURLU_NON_SUPPORT_SCHEME);
    if (!parsed) return std::nullopt;
    const std::string text(url);
    const std::string user = urlPart(parsed.get(), CURLUPART_USER);
    const std::string password = urlPart(parsed.get(), CURLUPART_PASSWORD);
    const size_t start = text.find("://");
    if (start == std::string::npos) return std::nullopt;
    const size_t authority = start + 3;
    const size_t end = std::min(text.find_first_of("/?#", authority), text.size());
    const size_t at = text.find('@', authority);
    if (at == std::string::npos || at >= end) {
        if (!user.empty() || !password.empty()) return std::nullopt;
        return AddressUserInfo{text, {}};
    }
    std::string userInfo = text.substr(authority, at - authority);
    // What is taken out must be what libcurl takes for the user name and password, no more.
    const bool same = userInfo == user + (password.empty() ? "" : ":" + password) ||
                      (password.empty() && userInfo == user + ":");
    if (!same) return std::nullopt;
    std::string address = text.substr(0, authority) + text.substr(at + 1);
    if (auto rest = splitUserInfo(address); !rest || !rest->userInfo.empty()) return std::nullopt;
    return AddressUserInfo{std::move(address), std::move(userInfo)};
}

bool sameOrigin(std::string_view a, std::string_view b)
{
    struct Origin {
        std::string scheme, host, port;
    };
    const auto originOf = [](std::string_view url) -> std::optional<Origin> {
        const auto parsed = parseURL(url, CURLU_NON_SUPPORT_SCHEME);
        if (!parsed) return std::nullopt;
        Origin origin{urlPart(parsed.get(), CURLUPART_SCHEME), urlPart(parsed.get(), CURLUPART_HOST),
                      urlPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
        if (origin.scheme.empty() || origin.host.empty()) return std::nullopt;
        return origin;
    };
    const auto first = originOf(a);
    const auto second = originOf(b);
    return first && second && equalsIgnoringCase(first->scheme, second->scheme) &&
           equalsIgnoringCase(first->host, second->host) && first->port == second->port;
}

std::string withUserInfo(std::string_view address, std::string_view userInfo)
{
    const size_t start = address.find("://");
    if (userInfo.empty() || start == std::string_view::npos) return std::string(address);
    std::string out(address.substr(0, start + 3));
    out += userInfo;
    out += '@';
    out += address.substr(start + 3);
    return out;
}

Result<HttpResponse> send(const HttpRequest& request, std::stop_token stop)
{
    if (auto ok = checkServiceURL(request.url); !ok) return fail(ok.error());
    bool hasContentType = false;
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || hasLineBreakOrNul(name) || name.find(':') != std::string::npos ||
            hasLineBreakOrNul(value))
            return fail(httpError(HttpErrorCode::refusedRequest,
                                  "The request header \"" + (hasLineBreakOrNul(name) ? std::string("?") : name) +
                                      "\" holds a line break or NUL; nothing was sent."));
        if (equalsIgnoringCase(name, "Content-Type")) hasContentType = true;
    }
    if (stop.stop_requested()) return fail(httpError(HttpErrorCode::cancelled, "The request was cancelled."));

    initialiseCurlOnce();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) return fail(httpError(HttpErrorCode::transport, "The HTTP client could not start."));

    // curl adds "Expect: 100-continue" to large bodies and a form Content-Type to POSTs
    // that name none; both are switched off so the service sees exactly what we send.
    curl_slist* lines = nullptr;
    bool listComplete = true;
    auto append = [&](const std::string& line) {
        if (curl_slist* longer = curl_slist_append(lines, line.c_str())) lines = longer;
        else listComplete = false;
    };
    append("Expect:");
    if (!hasContentType) append("Content-Type:");
    // "Name:" would remove the header; "Name;" sends it with an empty value.
    for (const auto& [name, value] : request.headers) append(value.empty() ? name + ";" : name + ": " + value);
    std::unique_ptr<curl_slist, ListDeleter> list(lines);
    if (!listComplete) return fail(httpError(HttpErrorCode::transport, "The HTTP client ran out of memory."));

    ReplyBody body;
    body.limit = request.maxReplyBytes;
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, "127.0.0.1,::1,localhost");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    // A reply whose stated length is over the limit is refused before its body is read.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<size_t>(request.maxReplyBytes, INT64_MAX)));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
    if (request.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    } else if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (!request.body.empty()) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        }
    }
    curl_multi_add_handle(multi.get(), h);

    // Wakes the wait below at once when the caller cancels.
    std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });

    const auto timeout = std::max(request.timeout, std::chrono::milliseconds(1));
    const auto deadline = std::max(request.deadline.value_or(2 * timeout), std::chrono::milliseconds(1));
    const auto started = Clock::now();
    auto lastProgress = started;
    curl_off_t lastUp = -1, lastDown = -1;
    long lastHeaderBytes = -1;
    int running = 1;
    std::optional<Error> abortReason;
    while (true) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            abortReason = httpError(HttpErrorCode::transport, "The HTTP client failed.");
            break;
        }
        if (!running) break;
        if (stop.stop_requested()) {
            abortReason = httpError(HttpErrorCode::cancelled, "The request was cancelled.");
            break;
        }
        curl_off_t up = 0, down = 0;
        long headerBytes = 0;
        curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &up);
        curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &down);
        curl_easy_getinfo(h, CURLINFO_HEADER_SIZE, &headerBytes);
        const auto now = Clock::now();
        if (up != lastUp || down != lastDown || headerBytes != lastHeaderBytes) {
            lastUp = up;
            lastDown = down;
            lastHeaderBytes = headerBytes;
            lastProgress = now;
        }
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastProgress);
        if (idle >= timeout) {
            abortReason = timedOut(request);
            break;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - started);
        if (elapsed >= deadline) {
            abortReason = pastDeadline(request, deadline);
            break;
        }
        const auto wait = std::min<long long>({(timeout - idle).count(), (deadline - elapsed).count(), 100});
        curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::max<long long>(wait, 1)), nullptr);
    }

    CURLcode result = CURLE_OK;
    if (!abortReason) {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == h) result = message->data.result;
        }
    }
    curl_multi_remove_handle(multi.get(), h);
    if (abortReason) return fail(*abortReason);

    if (body.overLimit || result == CURLE_FILESIZE_EXCEEDED) return fail(tooLarge(request));
    if (isNotHttpReply(result)) return HttpResponse{std::nullopt, {}};
    if (result != CURLE_OK) {
        std::string why = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(result));
        if (result == CURLE_OPERATION_TIMEDOUT) return fail(timedOut(request));
        return fail(transferFailed(request, std::move(why)));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status <= 0) return HttpResponse{std::nullopt, {}};
    return HttpResponse{static_cast<int>(status), std::move(body.bytes)};
}

}  // namespace zv::net
