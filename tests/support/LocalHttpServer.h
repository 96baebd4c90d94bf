#pragma once
// A small HTTP server of the tests' own on 127.0.0.1: one thread accepts connections,
// each is served on a thread of its own, which records each request (method, target,
// headers, body as bytes) and answers with the reply set for it. No outside package;
// plain sockets.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace suite::test {

struct HttpExchange {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The first header of that name, ignoring case; empty when there is none.
    std::string Header(std::string_view name) const;
};

struct HttpReply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Waits this long before answering (ended early when the server stops).
    int delayMs = 0;
};

class LocalHttpServer {
public:
    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>", without a trailing slash.
    std::string BaseAddress() const;
    // The reply to every request from now on.
    void SetReply(HttpReply reply);
    // A reply chosen for each request from now on (on the server's thread, in place of
    // the one reply); an empty function goes back to it.
    void SetResponder(std::function<HttpReply(const HttpExchange&)> responder);
    std::vector<HttpExchange> Requests() const;

private:
    void Run();
    void Serve(int connection);

    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    HttpReply reply_;
    std::function<HttpReply(const HttpExchange&)> responder_;
    std::vector<HttpExchange> requests_;
    std::thread thread_;
    std::vector<std::thread> workers_; // one per connection, joined at the end
};

} // namespace suite::test
