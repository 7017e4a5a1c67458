#pragma once
// A bare TCP server on 127.0.0.1 (a free port) for what a real HTTP server library will
// not do: it records each request's bytes exactly as they arrived (header order, the
// whole body) and answers with fixed bytes, which need not be HTTP at all. One request
// per connection; the connection closes after the answer.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zv::testing {

class RawHttpServer {
public:
    // `reply`: the bytes sent back after the whole request (by Content-Length) arrived.
    explicit RawHttpServer(std::string reply);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Every request's bytes so far (head and body).
    std::vector<std::string> requests() const;

    // The head's lines (request line first), and the body, of request `index`.
    std::vector<std::string> headLines(size_t index) const;
    std::string body(size_t index) const;

private:
    void serve();

    std::string reply_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

// A port on 127.0.0.1 that refuses every connection, as a server that is not running does: it
// is bound (so nothing else takes it while this lives) but never listens.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace zv::testing
