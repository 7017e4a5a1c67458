/*
 * Runs one background thread that accepts connections on a loopback port, reads each request until
 * its head and Content-Length body are in, stores the bytes under mutex_, and sends reply_.
 * requests(), headLines() and body() read copies of that list from any thread. The destructor
 * raises stopping_ and shuts the listening socket down; the thread notices within its 100 ms poll.
 */
#include "support/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace zv::testing {
namespace {

// The Content-Length of a request head, 0 when absent.
size_t contentLength(const std::string& head)
{
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Lower-cased first so any spelling of the header name matches; the 17 skipped characters are
    // the searched text itself, and strtoull skips the spaces before the number.
    const auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    return static_cast<size_t>(std::strtoull(lower.c_str() + at + 17, nullptr, 10));
}

// A socket bound to a free port of 127.0.0.1 (not yet listening), and that port.
std::pair<int, int> boundLoopbackSocket()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back.
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return {fd, ntohs(address.sin_port)};
}

}  // namespace

RawHttpServer::RawHttpServer(std::string reply) : reply_(std::move(reply))
{
    std::tie(listenFd_, port_) = boundLoopbackSocket();
    ::listen(listenFd_, 16);
    // The socket already listens before the thread starts, so a client connecting right after
    // construction waits in the backlog.
    thread_ = std::thread([this] { serve(); });
}

RawHttpServer::~RawHttpServer()
{
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    // Joined before the socket is closed, so serve() never polls a closed descriptor.
    if (thread_.joinable()) thread_.join();
    ::close(listenFd_);
}

void RawHttpServer::serve()
{
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::string received;
        char buffer[65536];
        while (!stopping_) {
            pollfd c{fd, POLLIN, 0};
            // Five seconds of silence, or the peer closing, ends the read; whatever arrived is
            // still recorded and answered.
            if (::poll(&c, 1, 5000) <= 0) break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received.append(buffer, static_cast<size_t>(n));
            const auto end = received.find("\r\n\r\n");
            // Example: a 58-byte head, then the blank line at 58, then Content-Length 5 is
            // complete at 58 + 4 + 5 = 67 bytes.
            if (end != std::string::npos && received.size() >= end + 4 + contentLength(received.substr(0, end + 2)))
                break;
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(received);
        }
        size_t sent = 0;
        while (sent < reply_.size()) {
            // MSG_NOSIGNAL turns a client that already hung up into a failed send instead of
            // SIGPIPE.
            const ssize_t n = ::send(fd, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
}

std::vector<std::string> RawHttpServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> RawHttpServer::headLines(size_t index) const
{
    const auto all = requests();
    if (index >= all.size()) return {};
    const std::string& r = all[index];
    // With no blank line the whole request counts as head; "GET / HTTP/1.1\r\nHost: x\r\n\r\n"
    // gives the lines "GET / HTTP/1.1" and "Host: x".
    const std::string head = r.substr(0, r.find("\r\n\r\n"));
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= head.size()) {
        const auto end = head.find("\r\n", start);
        lines.push_back(head.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return lines;
}

std::string RawHttpServer::body(size_t index) const
{
    const auto all = requests();
    if (index >= all.size()) return {};
    const auto end = all[index].find("\r\n\r\n");
    return end == std::string::npos ? std::string() : all[index].substr(end + 4);
}

RefusingPort::RefusingPort()
{
    // Bound but never passed to listen, so connections to this port are refused.
    std::tie(fd_, port_) = boundLoopbackSocket();
}

RefusingPort::~RefusingPort() { ::close(fd_); }

}  // namespace zv::testing
