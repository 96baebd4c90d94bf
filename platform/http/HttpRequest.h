#pragma once
// The HTTP request object the program's outside connections use in place of the XML
// HTTP request class of the original platform: open, request headers, send, then the
// status, the status text, the response headers and the body. Only synchronous
// requests exist, and only the http and https schemes are accepted, so that an address
// taken from the settings cannot reach local files or other protocols. Redirects are
// not followed: the body is never handed to an address the caller did not name.
//
// Every failed call raises platform::com::_com_error (a description in its error
// information): calls out of order E_UNEXPECTED, bad arguments E_INVALIDARG, and the
// transport's failures the internet error codes below. A reply of any status is no
// failure of the object; the caller examines GetStatus.

#include "platform/com/ComError.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

using platform::com::HRESULT;

inline constexpr HRESULT INET_E_INVALID_URL = platform::com::MakeHResult(0x800C0002u);
inline constexpr HRESULT INET_E_CANNOT_CONNECT = platform::com::MakeHResult(0x800C0004u);
inline constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = platform::com::MakeHResult(0x800C0005u);
inline constexpr HRESULT INET_E_DOWNLOAD_FAILURE = platform::com::MakeHResult(0x800C0008u);
inline constexpr HRESULT INET_E_CONNECTION_TIMEOUT = platform::com::MakeHResult(0x800C000Bu);

class HttpRequest {
public:
    HttpRequest();
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Starts a new request; what an earlier one set or received is dropped. async must
    // be false. An address that is not http:// or https:// raises INET_E_INVALID_URL.
    // A user name (and password) is sent as basic authentication.
    void Open(const std::string& method, const std::string& url, bool async = false,
              const std::string& user = {}, const std::string& password = {});
    // After Open. A name that is empty or holds a separator, or a value holding CR or
    // LF, raises E_INVALIDARG (no header can be smuggled into the request).
    void SetRequestHeader(const std::string& name, const std::string& value);
    // The limit of the whole exchange, connecting included; 0 means none. Taken at
    // Send; it outlives Open.
    void SetTimeout(int32_t milliseconds);
    int32_t GetTimeout() const { return timeoutMs_; }
    // The largest body taken; 0 means none. A reply that announces or delivers more
    // is cut off and raises INET_E_DOWNLOAD_FAILURE. Taken at Send; it outlives Open.
    void SetMaxResponseBytes(uint64_t bytes) { maxResponseBytes_ = bytes; }
    uint64_t GetMaxResponseBytes() const { return maxResponseBytes_; }
    // Sends the bytes as the body and waits for the whole reply or the time limit.
    void Send(std::string_view body = {});

    // After a completed Send.
    int32_t GetStatus() const;
    // The reason phrase of the status line, else the standard text of the status.
    std::string GetStatusText() const;
    // The first header of that name, ignoring case; empty when there is none.
    std::string GetResponseHeader(std::string_view name) const;
    // The body as received.
    const std::string& GetResponseBody() const;
    // The body as UTF-8 text: decoded from Latin-1 when the content type names an
    // ISO-8859-1 charset, or when it names none and the bytes are not valid UTF-8.
    std::string GetResponseText() const;

    // The standard reason phrase of a status ("Not Found"); empty for unknown codes.
    static std::string StandardStatusText(int32_t status);

private:
    void RequireDone(const char* call) const;

    std::string method_;
    std::string url_;
    std::string user_;
    std::string password_;
    std::vector<std::pair<std::string, std::string>> headers_;
    int32_t timeoutMs_ = 0;
    uint64_t maxResponseBytes_ = 0;
    bool opened_ = false;
    bool done_ = false;
    int32_t status_ = 0;
    std::string statusText_;
    std::vector<std::pair<std::string, std::string>> responseHeaders_;
    std::string body_;
};

} // namespace platform::http
