/*
 * Listens on a free loopback port and answers one HTTP request per connection. The constructor
 * opens the listener and starts Run, which accepts connections and gives each to a worker running
 * Serve. Serve reads a whole request, records it, picks the reply and sends it. The mutex guards
 * the stop flag, the reply, the responder and the recorded requests, which tests and workers
 * share. The destructor sets the flag and joins all threads before it closes the listener.
 */
#include "tests/support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace suite::test {

namespace {

// Changes ASCII letters only, whatever the locale, and keeps the length, so offsets found in
// lowered text also fit the original.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

void SendAll(int connection, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that
        // has gone away into an error return instead of a SIGPIPE that would end the test process.
        const ssize_t n =
            ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

} // namespace

std::string HttpExchange::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (EqualNoCase(key, name))
            return value;
    return {};
}

LocalHttpServer::LocalHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads back which one it was.
    address.sin_port = 0;
    // A constructor that throws gets no destructor call, so the listener is closed by hand here.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0) {
        ::close(listener_);
        throw std::runtime_error("bind or listen failed");
    }
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Started last, because Run uses the listener at once.
    thread_ = std::thread([this] { Run(); });
}

LocalHttpServer::~LocalHttpServer() {
    {
        // Set under the mutex, so that a worker about to wait out a reply's delay cannot miss the
        // notification.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_all();
    // The accepting thread is joined first: it is the one that adds to workers_, so the list no
    // longer changes while the workers are joined.
    thread_.join();
    for (std::thread& worker : workers_)
        worker.join();
    ::close(listener_);
}

std::string LocalHttpServer::BaseAddress() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void LocalHttpServer::SetReply(HttpReply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_ = std::move(reply);
}

void LocalHttpServer::SetResponder(std::function<HttpReply(const HttpExchange&)> responder) {
    std::lock_guard<std::mutex> lock(mutex_);
    responder_ = std::move(responder);
}

std::vector<HttpExchange> LocalHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void LocalHttpServer::Run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_)
                return;
        }
        pollfd waiting{listener_, POLLIN, 0};
        // The short timeout brings the loop back to the stop flag about every 20 ms when no one
        // connects.
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0)
            continue;
        // Each connection on a thread of its own: a browser opens connections it sends
        // nothing on yet, which must not hold up the ones it sends its requests on.
        workers_.emplace_back([this, connection] {
            Serve(connection);
            ::close(connection);
        });
    }
}

void LocalHttpServer::Serve(int connection) {
    std::string received;
    char buffer[4096];
    size_t headerEnd = std::string::npos;
    size_t length = 0;
    for (;;) {
        if (headerEnd == std::string::npos) {
            headerEnd = received.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                const std::string head = received.substr(0, headerEnd);
                std::string lower;
                for (char c : head)
                    lower += Lower(c);
                // The leading line break keeps a name such as X-Content-Length from matching. The
                // searched text is 17 characters long, so the number is read from there. Without
                // the header the length stays 0 and the body is empty.
                if (const size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos)
                    length = std::stoul(head.substr(at + 17));
            }
        }
        // With the blank line found at 60 and a length of 5, the request is complete at 69 bytes.
        if (headerEnd != std::string::npos && received.size() >= headerEnd + 4 + length)
            break;
        pollfd waiting{connection, POLLIN, 0};
        // Up to five seconds for the next bytes, ended early when the server stops.
        int ready = 0;
        for (int waited = 0; waited < 5000 && ready == 0; waited += 50) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stop_)
                    return;
            }
            ready = ::poll(&waiting, 1, 50);
        }
        // A timeout or a failed poll drops the connection without recording a request.
        if (ready <= 0)
            return;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        received.append(buffer, static_cast<size_t>(n));
    }

    HttpExchange exchange;
    const std::string head = received.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t first = requestLine.find(' ');
    const size_t second = requestLine.find(' ', first + 1);
    exchange.method = requestLine.substr(0, first);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the two characters from 4.
    exchange.target = requestLine.substr(first + 1, second - first - 1);
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            exchange.headers.emplace_back(Trim(line.substr(0, colon)),
                                          Trim(line.substr(colon + 1)));
    }
    exchange.body = received.substr(headerEnd + 4, length);

    HttpReply reply;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The responder runs with the mutex held, so it must not call the server's methods that
        // lock it, such as Requests or SetReply.
        reply = responder_ ? responder_(exchange) : reply_;
        requests_.push_back(std::move(exchange));
        // The request is already recorded, so Requests shows it during the delay. The wait
        // releases the mutex, and other connections go on being served. A stop ends it without an
        // answer.
        if (reply.delayMs > 0 && stopped_.wait_for(lock, std::chrono::milliseconds(reply.delayMs),
                                                   [this] { return stop_; }))
            return;
    }
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    for (const auto& [name, value] : reply.headers)
        text += name + ": " + value + "\r\n";
    // Content-Length and Connection are added here to every reply, so a reply's own headers should
    // not carry them.
    text += "Content-Length: " + std::to_string(reply.body.size()) +
            "\r\nConnection: close\r\n\r\n" + reply.body;
    SendAll(connection, text);
}

} // namespace suite::test
