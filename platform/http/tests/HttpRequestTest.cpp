/*
 * Runs HttpRequest against a small local server and checks what reaches the wire, what comes back
 * and which error code a refusal carries. A test that expects an answer follows one order: set the
 * server's reply, open, add headers or a time limit, send, then read the status, headers and body.
 * The server's record of requests shows what was received, apart from what the client reports.
 * Failures arrive as _com_error exceptions, which ErrorOf turns into plain codes for comparison.
 */
#include "platform/http/HttpRequest.h"

#include "tests/support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

using platform::com::_com_error;
using platform::com::HRESULT;
using platform::http::HttpRequest;
using suite::test::HttpReply;
using suite::test::LocalHttpServer;

namespace {

// A call that throws nothing yields S_OK, so a refusal that fails to happen shows up as a mismatch
// of codes. Exceptions of other types pass through to the test framework.
HRESULT ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const _com_error& e) {
        return e.Error();
    }
    return platform::com::S_OK;
}

// A port on which nothing listens: bound, then closed again.
int UnusedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // sin_port stays zero from the initialisation, which lets the system choose a free port;
    // getsockname then reads back the one it chose.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(s);
    return ntohs(address.sin_port);
}

TEST(HttpRequest, PostSendsTheBodyBytesAndHeadersAndReadsTheReply) {
    LocalHttpServer server;
    server.SetReply({200, "OK", {{"Content-Type", "text/xml"}, {"X-Row", "42"}}, "<result/>", 0});
    HttpRequest request;
    request.Open("POST", server.BaseAddress() + "/extensions/insert.dll?MSData");
    request.SetRequestHeader("Content-Type", "text/xml");
    request.SetTimeout(5000);
    // The explicit length carries the string past its zero byte, where a plain char pointer would
    // end. The lone E9 byte is not valid UTF-8, so re-encoding on the way would show in the
    // comparison.
    const std::string body = std::string("<a>caf\xE9</a>\0tail", 15);
    request.Send(body);

    // An ASSERT, because the next line indexes the first request and must not run on an empty
    // list.
    ASSERT_EQ(server.Requests().size(), 1u);
    const auto sent = server.Requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/extensions/insert.dll?MSData");
    // Looked up in lower case although it was set as Content-Type: header names compare without
    // regard to case.
    EXPECT_EQ(sent.Header("content-type"), "text/xml");
    EXPECT_EQ(sent.body, body) << "the bytes go as they are, a zero byte included";
    // An Expect header would make the client wait for an interim answer before it sends the body.
    EXPECT_EQ(sent.Header("Expect"), "");

    EXPECT_EQ(request.GetStatus(), 200);
    EXPECT_EQ(request.GetStatusText(), "OK");
    EXPECT_EQ(request.GetResponseHeader("x-row"), "42");
    // A header the reply lacks reads as an empty string and raises no error.
    EXPECT_EQ(request.GetResponseHeader("X-None"), "");
    EXPECT_EQ(request.GetResponseText(), "<result/>");
}

TEST(HttpRequest, AnyStatusIsAnAnswerAndRedirectsAreNotFollowed) {
    LocalHttpServer server;
    HttpRequest request;
    server.SetReply({404, "Nothing Here", {}, "gone", 0});
    request.Open("POST", server.BaseAddress() + "/x");
    request.Send("a");
    EXPECT_EQ(request.GetStatus(), 404);
    EXPECT_EQ(request.GetStatusText(), "Nothing Here");
    EXPECT_EQ(request.GetResponseBody(), "gone");

    // An empty body is an empty body (never read from anywhere else).
    request.Open("POST", server.BaseAddress() + "/empty");
    // The same object is opened again after a request with the body "a"; nothing of that body may
    // be left over.
    request.Send();
    EXPECT_EQ(server.Requests().back().body, "");
    EXPECT_EQ(server.Requests().back().Header("Content-Length"), "0");

    server.SetReply({302, "Found", {{"Location", server.BaseAddress() + "/elsewhere"}}, "", 0});
    request.Open("POST", server.BaseAddress() + "/x");
    request.Send("b");
    EXPECT_EQ(request.GetStatus(), 302);
    // Three requests are /x, /empty and /x again; a followed redirect would have made a fourth.
    EXPECT_EQ(server.Requests().size(), 3u) << "the body is not sent on to the other address";
}

TEST(HttpRequest, TheTimeLimitEndsAnUnansweredRequest) {
    LocalHttpServer server;
    // The reply is held back for 10000 against a limit of 200, so the limit must strike first.
    server.SetReply({200, "OK", {}, "late", 10000});
    HttpRequest request;
    request.Open("POST", server.BaseAddress() + "/slow");
    request.SetTimeout(200);
    EXPECT_EQ(ErrorOf([&] { request.Send("x"); }), platform::http::INET_E_CONNECTION_TIMEOUT);
    // After a failed Send the object holds no reply, and reading the status is an error instead of
    // an old or zero value.
    EXPECT_EQ(ErrorOf([&] { request.GetStatus(); }), platform::com::E_UNEXPECTED)
        << "no reply to read";
}

TEST(HttpRequest, RefusalsAndTransportFailures) {
    using platform::com::E_INVALIDARG;
    using platform::com::E_UNEXPECTED;
    // The last case captures this string by reference, so it has to outlive the table.
    const std::string unused = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/x";
    struct Case {
        const char* what;
        std::function<void(HttpRequest&)> call;
        HRESULT expected;
    };
    const Case cases[] = {
        {"file scheme", [](HttpRequest& r) { r.Open("POST", "file:///etc/passwd"); },
         platform::http::INET_E_INVALID_URL},
        {"no scheme", [](HttpRequest& r) { r.Open("POST", "127.0.0.1/x"); },
         platform::http::INET_E_INVALID_URL},
        {"line end in address", [](HttpRequest& r) { r.Open("POST", "http://h/x\r\nX: y"); },
         platform::http::INET_E_INVALID_URL},
        {"asynchronous", [](HttpRequest& r) { r.Open("POST", "http://h/", true); }, E_INVALIDARG},
        {"header before open", [](HttpRequest& r) { r.SetRequestHeader("A", "b"); }, E_UNEXPECTED},
        {"send before open", [](HttpRequest& r) { r.Send("x"); }, E_UNEXPECTED},
        {"header value with line end",
         [](HttpRequest& r) {
             r.Open("POST", "http://h/");
             // A line end inside the value would start a header line of its own.
             r.SetRequestHeader("A", "b\r\nInjected: 1");
         },
         E_INVALIDARG},
        {"header name with colon",
         [](HttpRequest& r) {
             r.Open("POST", "http://h/");
             r.SetRequestHeader("A:B", "c");
         },
         E_INVALIDARG},
        {"negative time limit", [](HttpRequest& r) { r.SetTimeout(-1); }, E_INVALIDARG},
        {"nothing listens",
         [&](HttpRequest& r) {
             r.Open("POST", unused);
             // The limit only bounds the wait: a refused connection must be reported as such and
             // not as a timeout.
             r.SetTimeout(5000);
             r.Send("x");
         },
         platform::http::INET_E_CANNOT_CONNECT},
    };
    for (const Case& c : cases) {
        // A fresh request for each case, so that an Open from one case cannot satisfy the "before
        // open" checks of another.
        HttpRequest request;
        EXPECT_EQ(ErrorOf([&] { c.call(request); }), c.expected) << c.what;
    }
}

TEST(HttpRequest, ResponseTextFollowsTheCharset) {
    LocalHttpServer server;
    struct Case {
        const char* contentType;
        std::string body;
        std::string text;
    };
    // The expected text is UTF-8 whatever the reply's encoding: Latin-1 E9 is U+00E9 and becomes
    // C3 A9. A charset in quotes counts like a bare one, and a leading byte order mark is dropped.
    const Case cases[] = {
        {"text/xml; charset=ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
        {"text/xml; charset=\"utf-8\"", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"text/xml", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"text/xml", "caf\xE9", "caf\xC3\xA9"}, // not UTF-8 and no charset: Latin-1
        {"text/xml", "\xEF\xBB\xBF<a/>", "<a/>"},
    };
    for (const Case& c : cases) {
        server.SetReply({200, "OK", {{"Content-Type", c.contentType}}, c.body, 0});
        HttpRequest request;
        request.Open("POST", server.BaseAddress() + "/");
        request.Send("");
        EXPECT_EQ(request.GetResponseText(), c.text) << c.contentType;
    }
}

} // namespace
