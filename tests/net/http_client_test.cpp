/*
 * Checks the HTTP client against local servers: which addresses and headers it refuses before
 * sending, how it compares origins, and how it bounds replies by size, idle time-out, overall
 * deadline and cancellation. Most cases use a fixture whose FakeSpeechServer has an /echo route
 * that returns the request body. Per-route switches make that route hold, trickle, drip, cut short
 * or inflate the reply. RawHttpServer covers replies that only a hand-written byte stream can
 * produce. Each case calls send and then reads the server's recorded requests, so the request
 * counts show whether anything reached the wire.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "net/http_client.h"
#include "support/fake_speech_server.h"
#include "support/raw_http_server.h"

namespace zv::net {
namespace {

using namespace std::chrono_literals;
using testing::FakeSpeechServer;
using testing::RawHttpServer;
using testing::RecordedRequest;
using testing::RouteReply;
using testing::RouteSwitches;

// Builds a JSON POST with a 10 s time-out, so each case changes only what it tests; the body
// defaults to an empty JSON object and is moved into the request.
HttpRequest post(const std::string& url, std::string body = "{}")
{
    HttpRequest request;
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = std::move(body);
    // Long enough that only the cases that shorten it, or hold the reply for longer, end in a
    // time-out.
    request.timeout = 10s;
    return request;
}

// gtest builds a new fixture for each test, so switches set on the server in one test never carry
// into the next.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The echo answers 200 with the request body, so a test can compare what came back with
        // what it sent.
        server.addRoute("/echo", [](const RecordedRequest& r, std::vector<std::string>&) {
            return RouteReply{200, "application/json", r.body};
        });
    }
    FakeSpeechServer server;
};

TEST(HttpAddresses, OnlyHttpsOrLoopbackHttpIsAccepted)
{
    struct Case {
        const char* url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://api.example.com/v1/x", true},
        {"HTTPS://api.example.com", true},
        {"http://127.0.0.1:8080/v1", true},
        {"http://[::1]:9/x", true},
        {"http://localhost/x", true},
        {"http://LOCALHOST:1/x", true},
        {"http://api.example.com/v1", false},
        {"http://127.0.0.2/x", false},
        {"http://localhost.example.com/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"relay.example.com/v1", false},
        {"", false},
        {"   ", false},
        {"https://", false},
        {"https://exa mple.com/", false},
    };
    // Every refusal must carry the HTTP domain and the refusedRequest code, so callers can tell it
    // apart from a transport failure.
    for (const Case& c : cases) {
        const auto status = checkServiceURL(c.url);
        EXPECT_EQ(status.has_value(), c.accepted) << c.url;
        if (!status) {
            EXPECT_EQ(status.error().domain, kHttpDomain);
            EXPECT_EQ(status.error().code, static_cast<int>(HttpErrorCode::refusedRequest));
        }
    }
}

// A password kept for one address may go only where libcurl would send the same origin.
TEST(HttpAddresses, TheSameOriginIsTheSameSchemeHostAndPort)
{
    // The cases cover letter case, user info that is ignored, a default port written out, and
    // near-miss hosts, ports, schemes and suffixes; two empty strings are not the same origin.
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"https://relay.example.com/v1", "https://relay.example.com/v2?x=1", true},
        {"https://alice:pw@relay.example.com/v1", "https://relay.example.com", true},
        {"https://Relay.Example.COM/v1", "HTTPS://relay.example.com:443/v1", true},
        {"http://127.0.0.1/x", "http://127.0.0.1:80/x", true},
        {"https://relay.example.com/v1", "https://relay.exampel.com/v1", false},
        {"https://relay.example.com/v1", "https://relay.example.com:8443/v1", false},
        {"https://relay.example.com/v1", "http://relay.example.com/v1", false},
        {"https://relay.example.com", "https://relay.example.com.evil.example/", false},
        {"https://relay.example.com", "relay.example.com", false},
        {"", "", false},
    };
    // Each pair is checked both ways round, so the comparison must give the same answer in either
    // order.
    for (const auto& c : cases) {
        EXPECT_EQ(sameOrigin(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(sameOrigin(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

TEST_F(HttpClientTest, RefusedAddressesAndUnsafeHeadersSendNothing)
{
    auto plain = send(post("http://10.0.0.1:" + std::to_string(server.port()) + "/echo"));
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().code, static_cast<int>(HttpErrorCode::refusedRequest));

    // Three values that could break a header line: a CR LF followed by an injected header, an
    // embedded NUL (the length 12 keeps the bytes after it), and a bare LF.
    for (const std::string& value :
         std::vector<std::string>{"Bearer sk-a\r\nX-Injected: 1", std::string("Bearer sk-a\0b", 12), "sk\nb"}) {
        HttpRequest request = post(server.baseURL() + "/echo");
        request.headers.emplace_back("Authorization", value);
        auto result = send(request);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, static_cast<int>(HttpErrorCode::refusedRequest));
        // The refusal names the header, never its value.
        EXPECT_EQ(result.error().description.find("sk"), std::string::npos) << result.error().description;
    }
    // A count of zero shows that every refusal happened before anything was sent.
    EXPECT_EQ(server.requestCount(), 0u);
}

// One request checks three things: the body round-trips intact, Content-Type appears exactly once,
// and no Expect header goes out even for a 200 000-byte body.
TEST_F(HttpClientTest, ReturnsStatusAndBodyAndSendsOneContentTypeWithoutExpect)
{
    const std::string big(200'000, 'x');  // large enough that curl would otherwise ask "Expect: 100-continue"
    auto result = send(post(server.baseURL() + "/echo", big));
    ASSERT_TRUE(result) << result.error().description;
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, big);
    const auto seen = server.requests("/echo");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].headerCount("Content-Type"), 1u);
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].headerCount("Expect"), 0u);

    // A POST that names no type gets none (not curl's form type).
    HttpRequest bare = post(server.baseURL() + "/echo");
    // Clearing the headers leaves a POST with no declared type, and the server must then see no
    // Content-Type at all.
    bare.headers.clear();
    ASSERT_TRUE(send(bare));
    EXPECT_EQ(server.requests("/echo").back().headerCount("Content-Type"), 0u);
}

// A 302 comes back to the caller as its own status, and a count of one shows no second request was
// made.
TEST_F(HttpClientTest, RedirectsAreNotFollowed)
{
    server.addRoute("/moved", [](const RecordedRequest&, std::vector<std::string>&) {
        return RouteReply{302, "text/plain", "moved"};
    });
    auto result = send(post(server.baseURL() + "/moved"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 302);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(HttpClientTest, AStalledReplyEndsAtTheTimeOutAfterOneRequest)
{
    RouteSwitches hold;
    // With hold set, the server takes the request and never answers, so the 300 ms idle time-out
    // is what ends the call.
    hold.hold = true;
    server.setSwitches("/echo", hold);
    HttpRequest request = post(server.baseURL() + "/echo");
    request.timeout = 300ms;
    auto result = send(request);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().domain, kHttpDomain);
    EXPECT_EQ(result.error().code, static_cast<int>(HttpErrorCode::timedOut));
    // One recorded request shows the stall came after the request reached the server, with no
    // retry.
    EXPECT_EQ(server.waitForRequests(1, "/echo"), 1u);
}

TEST_F(HttpClientTest, AReplyThatKeepsMovingIsNotCutByTheTimeOut)
{
    RouteSwitches slow;
    slow.trickle = 250ms;  // eight pieces: the whole reply takes twice the time-out
    server.setSwitches("/echo", slow);
    HttpRequest request = post(server.baseURL() + "/echo", std::string(800, 'z'));
    // The idle time-out restarts whenever bytes arrive, so a reply that takes longer than one
    // time-out in total still comes back whole.
    request.timeout = 1s;
    request.deadline = 60s;  // the idle time-out is what this case is about
    auto result = send(request);
    ASSERT_TRUE(result) << result.error().description;
    EXPECT_EQ(result->body, std::string(800, 'z'));
}

TEST_F(HttpClientTest, AReplyClosedBeforeItsLengthFails)
{
    RouteSwitches cut;
    // closeEarly drops the connection before the body reaches its stated length; a short body must
    // be a transport error, never a success.
    cut.closeEarly = true;
    server.setSwitches("/echo", cut);
    auto result = send(post(server.baseURL() + "/echo", std::string(4000, 'y')));
    ASSERT_FALSE(result) << "a short body was returned as whole: " << result->body.size();
    EXPECT_EQ(result.error().code, static_cast<int>(HttpErrorCode::transport));
}

TEST_F(HttpClientTest, AReplyIsNeverKeptBeyondItsLimit)
{
    // The limit is 262 144 bytes. The cases sit exactly at it, one byte over and sixteen times
    // over. One reply states no length at all, and one arrives with status 500.
    constexpr size_t kLimit = 256 * 1024;
    struct Case {
        const char* what;
        size_t bodyBytes;
        RouteSwitches switches;
        bool whole;
    };
    RouteSwitches endless;
    endless.endless = true;
    RouteSwitches failed;
    failed.status = 500;
    const Case cases[] = {
        {"a stated length at the limit", kLimit, {}, true},
        {"a stated length one byte over", kLimit + 1, {}, false},
        {"a stated length far over", 16 * kLimit, {}, false},
        {"an endless chunked reply", 4096, endless, false},
        {"a failure status with a body over the limit", 4 * kLimit, failed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RouteSwitches switches = c.switches;
        // Only the failure case has a non-zero status; its switches carry a body of the same size,
        // so the oversized reply comes with the 500 instead of from the echo.
        if (switches.status != 0) switches.body = std::string(c.bodyBytes, 'e');
        server.setSwitches("/echo", switches);
        HttpRequest request = post(server.baseURL() + "/echo", std::string(c.bodyBytes, 'b'));
        request.maxReplyBytes = kLimit;
        // A service name is set so the error text can be checked for it.
        request.service = "Fish Audio";
        auto result = send(request);
        if (c.whole) {
            ASSERT_TRUE(result) << result.error().description;
            EXPECT_EQ(result->body.size(), c.bodyBytes);
            continue;
        }
        ASSERT_FALSE(result) << "kept " << result->body.size() << " bytes";
        EXPECT_EQ(result.error().domain, kHttpDomain);
        EXPECT_EQ(result.error().code, static_cast<int>(HttpErrorCode::replyTooLarge));
        // The description must name the service and must not contain the loopback address the
        // request went to.
        EXPECT_NE(result.error().description.find("Fish Audio"), std::string::npos) << result.error().description;
        EXPECT_EQ(result.error().description.find("127.0.0.1"), std::string::npos) << result.error().description;
    }
}

// There are two ways to reach a deadline. With none given, the client allows twice the time-out, 1
// s here. With one given, 800 ms ends the call long before the 30 s idle time-out could.
TEST_F(HttpClientTest, AReplyThatNeverStopsMovingEndsAtItsDeadline)
{
    RouteSwitches drip;
    drip.drip = 20ms;  // far inside the idle time-out, for ever
    drip.endless = true;
    server.setSwitches("/echo", drip);
    struct Case {
        const char* what;
        std::chrono::milliseconds timeout;
        std::optional<std::chrono::milliseconds> deadline;
    };
    const Case cases[] = {
        {"no deadline given: twice the time-out", 500ms, std::nullopt},
        {"a deadline given", 30s, 800ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpRequest request = post(server.baseURL() + "/echo", "dripping");
        request.timeout = c.timeout;
        request.deadline = c.deadline;
        request.service = "OpenAI";
        auto result = send(request);
        ASSERT_FALSE(result) << "a reply that never ends came back whole: " << result->body.size();
        EXPECT_EQ(result.error().code, static_cast<int>(HttpErrorCode::timedOut));
        EXPECT_NE(result.error().description.find("OpenAI"), std::string::npos) << result.error().description;
    }
}

TEST_F(HttpClientTest, CancellingEndsARequestHeldForAMinute)
{
    // The server holds the request, so only cancellation can end it; the 60 s time-out would keep
    // the test waiting far longer.
    RouteSwitches hold;
    hold.hold = true;
    server.setSwitches("/echo", hold);
    HttpRequest request = post(server.baseURL() + "/echo");
    request.timeout = 60s;
    std::stop_source stop;
    std::jthread canceller([&] {
        while (server.requestCount("/echo") == 0) std::this_thread::sleep_for(10ms);
        stop.request_stop();
    });
    auto result = send(request, stop.get_token());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, static_cast<int>(HttpErrorCode::cancelled));

    // A token that is already stopped ends the call before it sends; the count stays at 1, the
    // held request from the first half.
    std::stop_source already;
    already.request_stop();
    auto none = send(post(server.baseURL() + "/echo"), already.get_token());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code, static_cast<int>(HttpErrorCode::cancelled));
    EXPECT_EQ(server.requestCount("/echo"), 1u);
}

TEST(HttpClient, AReplyThatIsNotHttpHasNoStatus)
{
    // The raw server writes a line with no HTTP status line; the call still succeeds, with an
    // empty status instead of an error.
    RawHttpServer raw("hello there, this is not HTTP\r\n");
    auto result = send(post(raw.baseURL() + "/x"));
    ASSERT_TRUE(result) << result.error().description;
    EXPECT_FALSE(result->status.has_value());
}

TEST(HttpClient, HeadersGoOutInTheGivenOrder)
{
    RawHttpServer raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    HttpRequest request = post(raw.baseURL() + "/x", "{\"a\":1}");
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer k"}, {"X-Empty", ""}};
    // setHeader matches the name without regard to case; the line that goes out is still spelled
    // Content-Type and stays first.
    setHeader(request.headers, "content-type", "text/plain");  // replaces in place
    auto result = send(request);
    ASSERT_TRUE(result) << result.error().description;
    EXPECT_EQ(result->body, "ok");
    std::vector<std::string> ours;
    // Only the three headers set here are compared, so headers the client adds itself do not
    // affect the order check.
    for (const std::string& line : raw.headLines(0)) {
        if (line.rfind("Content-Type", 0) == 0 || line.rfind("Authorization", 0) == 0 || line.rfind("X-Empty", 0) == 0)
            ours.push_back(line);
    }
    // An empty value goes out as the name and a colon with nothing after it.
    EXPECT_EQ(ours, (std::vector<std::string>{"Content-Type: text/plain", "Authorization: Bearer k", "X-Empty:"}));
    EXPECT_EQ(raw.body(0), "{\"a\":1}");
}

TEST(HttpClient, AServerWithASelfSignedCertificateIsRefused)
{
    // The TLS server presents a self-signed certificate; the handshake must fail, so the server
    // records no request and the error is a transport error.
    FakeSpeechServer tls({.selfSignedTls = true});
    tls.addRoute("/echo", [](const RecordedRequest& r, std::vector<std::string>&) {
        return RouteReply{200, "application/json", r.body};
    });
    HttpRequest request = post("https://127.0.0.1:" + std::to_string(tls.port()) + "/echo");
    auto result = send(request);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, static_cast<int>(HttpErrorCode::transport));
    EXPECT_EQ(tls.requestCount(), 0u);
}

TEST(HttpClient, ManyRequestsRunAtOnce)
{
    FakeSpeechServer server;
    // Each of eight threads sends its own index as the body to a route delayed by 300 ms, and
    // every reply must echo that index back.
    server.addRoute("/slow", [](const RecordedRequest& r, std::vector<std::string>&) {
        return RouteReply{200, "text/plain", r.body};
    });
    RouteSwitches slow;
    slow.latency = 300ms;
    server.setSwitches("/slow", slow);
    std::vector<std::jthread> threads;
    std::atomic<int> ok{0};
    for (int k = 0; k < 8; ++k) {
        threads.emplace_back([&, k] {
            auto result = send(post(server.baseURL() + "/slow", std::to_string(k)));
            if (result && result->body == std::to_string(k)) ++ok;
        });
    }
    // Clearing the vector joins every jthread, so the counts are read only after all sends have
    // ended.
    threads.clear();
    EXPECT_EQ(ok.load(), 8);
    // At least two requests in flight at once shows the client does not run requests one after
    // another.
    EXPECT_GE(server.peakInFlight(), 2);
}

}  // namespace
}  // namespace zv::net
