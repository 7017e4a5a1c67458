// What a speech service's bad reply costs the client: the peak memory of refusing a reply far
// above its limit (one that states its huge length and one that never ends), and how long a
// reply that trickles one byte a second holds a request before the deadline ends it.
//
// The service runs in a child process started before any thread, so the figures are the
// client's own. Usage: reply_limits_bench [trickle interval in seconds, default 5]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "net/http_client.h"
#include "support/fake_speech_server.h"

namespace {

using namespace std::chrono_literals;
using zv::net::HttpRequest;
using zv::testing::FakeSpeechServer;
using zv::testing::RecordedRequest;
using zv::testing::RouteReply;
using zv::testing::RouteSwitches;

long peakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

[[noreturn]] void serve(int portPipe)
{
    FakeSpeechServer server;
    const std::string huge(size_t{200} << 20, 'x');
    server.addRoute("/huge", [&huge](const RecordedRequest&, std::vector<std::string>&) {
        return RouteReply{200, "application/json", huge};
    });
    server.addRoute("/endless", [](const RecordedRequest&, std::vector<std::string>&) {
        return RouteReply{200, "application/json", std::string(64 * 1024, 'y')};
    });
    RouteSwitches endless;
    endless.endless = true;
    server.setSwitches("/endless", endless);
    server.addRoute("/trickle", [](const RecordedRequest&, std::vector<std::string>&) {
        return RouteReply{200, "application/json", "{\"words\":[]}"};
    });
    RouteSwitches drip;
    drip.endless = true;
    drip.drip = 1s;
    server.setSwitches("/trickle", drip);
    const int port = server.port();
    (void)!::write(portPipe, &port, sizeof port);
    ::close(portPipe);
    for (;;) ::pause();
}

void measure(const std::string& base, const char* path, std::chrono::milliseconds timeout, const char* what)
{
    HttpRequest request;
    request.url = base + path;
    request.body = "{}";
    request.timeout = timeout;
    request.service = "the bench service";
    const long before = peakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    auto result = zv::net::send(request);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-46s %7.2f s  peak RSS %6.1f MB (before %5.1f MB)  %s\n", what, seconds, peakKilobytes() / 1024.0,
                before / 1024.0, result ? "came back WHOLE" : result.error().description.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    const int interval = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    int fds[2];
    if (::pipe(fds) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        serve(fds[1]);
    }
    ::close(fds[1]);
    int port = 0;
    if (::read(fds[0], &port, sizeof port) != sizeof port) return 1;
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    std::printf("reply limit %zu MB (text/JSON); deadline twice the time-out\n", zv::net::kMaxTextReplyBytes >> 20);
    measure(base, "/huge", 60s, "200 MB reply with its length stated");
    measure(base, "/endless", 60s, "endless chunked reply");
    const std::string label = "1 byte/s trickle, time-out " + std::to_string(interval) + " s";
    measure(base, "/trickle", std::chrono::seconds(interval), label.c_str());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return 0;
}
