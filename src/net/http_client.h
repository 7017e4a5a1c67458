#pragma once
// One HTTP exchange with a speech or language service, on libcurl.
//
// Every request gets its own curl handle, so any number of threads may send at once.
// The rules are fixed, not switches: TLS peers are always verified; only https is
// spoken, plus plain http to this machine (127.0.0.1, ::1, localhost); redirects are
// not followed (a 3xx reply is returned as it is); nothing is retried. The time-out is
// the longest time the exchange may go without any byte moving either way; beside it a
// deadline bounds the whole exchange, so a peer that sends one byte now and then cannot
// hold a request for ever. A reply is never kept beyond its size limit: reading stops
// there and the request fails. A `std::stop_token` ends a request in flight.
//
// Header values are sent as given and never appear in an error text or a log line, so a
// key passed in "Authorization" stays out of both. A user name and password in the address
// are sent too (as HTTP basic authentication, by libcurl), and are masked in every failure
// text (urlCredentials).
//
// The failures a user may read (a time-out, a failed transfer, a reply too large) name the
// request's `service` and carry the English wording as their failure key, so the interface
// tells them in its own language.

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace zv::net {

inline constexpr const char* kHttpDomain = "Zorvella.HTTP";

// Codes of the transport failures (domain kHttpDomain).
enum class HttpErrorCode {
    timedOut = 1,        // no byte moved for the whole time-out
    cancelled = 2,       // the stop token was triggered
    refusedRequest = 3,  // address not allowed or not understood, or an unsafe header: nothing sent
    transport = 4,       // any other failure: refused connection, TLS, a reply cut short, ...
    replyTooLarge = 5,   // the reply grew past the request's limit; reading stopped there
};

// The limit of a reply that is JSON or text: far above any real answer of a speech or
// language service, far below what would strain the machine.
inline constexpr std::size_t kMaxTextReplyBytes = std::size_t{8} << 20;

Error httpError(HttpErrorCode code, std::string description);

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Sets `name` to `value`: replaces the value of an existing header of that name (compared
// without regard to case) in its place, else appends it.
void setHeader(HttpHeaders& headers, std::string_view name, std::string value);

struct HttpRequest {
    std::string method = "POST";
    std::string url;
    HttpHeaders headers;  // sent in this order, after the transport's own
    std::string body;
    std::chrono::milliseconds timeout{60'000};
    // The whole exchange, first byte to last; none: twice `timeout`.
    std::optional<std::chrono::milliseconds> deadline;
    // The most reply body bytes kept; a reply that states or reaches more fails.
    std::size_t maxReplyBytes = kMaxTextReplyBytes;
    // Who answers, as the user knows it (e.g. "OpenAI"); named in the failures of the two
    // limits above. Never a key or an address.
    std::string service = "the service";
};

struct HttpResponse {
    // None when the peer answered with something that is not an HTTP reply.
    std::optional<int> status;
    std::string body;
};

// Checks the address: https with a host, or http to 127.0.0.1, ::1 or localhost.
Status checkServiceURL(std::string_view url);

// The secrets an address carries in its user part ("https://user:password@host/"): the user
// name and the password, each as written and percent-decoded, "user:password", and that pair
// in base64 as a basic "Authorization" header carries it. Empty for an address without a user
// part or one that is not a URL. A text that may echo the address or its request (a reply, a
// failure) masks these as it masks keys.
std::vector<std::string> urlCredentials(std::string_view url);

// An address taken apart at its user part: `address` is the text with "user:password@" taken
// out, everything else kept as written; `userInfo` is what was taken out, without the "@"
// ("" when the address has none).
struct AddressUserInfo {
    std::string address;
    std::string userInfo;
    bool operator==(const AddressUserInfo&) const = default;
};
// None for a text that is not a URL, or whose user part is not where libcurl finds it (so what
// is kept apart is always exactly what libcurl would send).
std::optional<AddressUserInfo> splitUserInfo(std::string_view url);
// `address` with "userInfo@" put back after its "scheme://"; `address` itself when `userInfo`
// is empty or the address has no "://".
std::string withUserInfo(std::string_view address, std::string_view userInfo);
// True when `a` and `b` are URLs that reach the same origin as libcurl reads them: the same
// scheme, host (in any letter case) and port (the scheme's own where none is written). Their
// user parts, paths and queries do not count. False when either is not a URL.
bool sameOrigin(std::string_view a, std::string_view b);

// Sends the request and waits for the whole reply. Fails with a transport error (domain
// kHttpDomain); any reply that arrives whole within its limits, whatever its status, is a
// success.
Result<HttpResponse> send(const HttpRequest& request, std::stop_token stop = {});

}  // namespace zv::net
