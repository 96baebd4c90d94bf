/*
 * Carries out blocking HTTP exchanges with libcurl, one request at a time. Open checks and stores
 * the target and clears the former result, SetRequestHeader adds to the stored list, and Send
 * turns it all into a fresh curl handle whose callbacks fill a local Exchange. Only after a
 * successful transfer are the results moved into the members and done_ set, which the response
 * getters insist on. Failures leave through IssueError, which raises an exception, so the code
 * after such a call relies on the check having passed.
 */
#include "platform/http/HttpRequest.h"

#include "platform/crt/Format.h"
#include "platform/crt/Utf8.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace platform::http {

using platform::com::E_INVALIDARG;
using platform::com::E_OUTOFMEMORY;
using platform::com::E_UNEXPECTED;
using platform::com::IssueError;

namespace {

constexpr const char* kSource = "HttpRequest";

// libcurl's global setup should run once, before any handle is made; call_once keeps that true
// when several threads create their first request together.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Changes ASCII letters only and ignores the locale, so header names compare the same everywhere
// and bytes above 127 stay as they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// Line ends are stripped at the back only, because libcurl delivers header lines with their CR LF
// still attached.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Token characters of a header name (RFC 9110).
bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // Searching a string_view does not match a NUL character, whereas strchr would find the
    // terminator and accept it.
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Each Latin-1 byte is the code point of the same number, so 0xE9 becomes the two bytes 0xC3 0xA9.
// The reserved size is therefore only a lower bound.
std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes)
        platform::crt::AppendUtf8(out, c);
    return out;
}

// Collects what one transfer delivers. The callbacks hold a raw pointer to it, so it must live
// until curl_easy_perform returns; being separate from the request object, it lets a failed
// transfer leave the members untouched.
struct Exchange {
    int32_t status = 0;
    std::string statusText;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    uint64_t maxBody = 0; // 0: no limit
    bool tooLarge = false;
};

// Called repeatedly with pieces of the body, so the limit is tested against the sum. With a limit
// of 100 and 90 bytes held, a piece of 20 gives 110: it is not appended and the transfer stops.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    const size_t n = size * count;
    if (exchange->maxBody != 0 && exchange->body.size() + n > exchange->maxBody) {
        // libcurl reports the abort as a plain write error; this flag lets Send tell it from other
        // failures.
        exchange->tooLarge = true;
        return 0; // ends the transfer
    }
    exchange->body.append(data, n);
    return n;
}

// Receives one header line per call, without a terminating NUL, hence the view with an explicit
// length. The full length must be returned even for ignored lines, as any other number aborts the
// transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    const std::string_view line(data, size * count);
    if (StartsWithNoCase(line, "HTTP/")) {
        // A new status line (after an interim 1xx reply) starts the headers again.
        exchange->headers.clear();
        exchange->statusText.clear();
        const size_t space = line.find(' ');
        if (space != std::string_view::npos) {
            // For "HTTP/1.1 404 Not Found" the rest is "404 Not Found" and the text kept is "Not
            // Found". An HTTP/2 reply has no reason phrase, which leaves the text empty for Send
            // to fill.
            std::string_view rest = line.substr(space + 1);
            const size_t reason = rest.find(' ');
            if (reason != std::string_view::npos)
                exchange->statusText = std::string(Trim(rest.substr(reason + 1)));
        }
        return line.size();
    }
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos)
        exchange->headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                       std::string(Trim(line.substr(colon + 1))));
    return line.size();
}

HRESULT ErrorOf(CURLcode code) {
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return INET_E_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return INET_E_RESOURCE_NOT_FOUND;
    case CURLE_COULDNT_CONNECT:
        return INET_E_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return INET_E_CONNECTION_TIMEOUT;
    case CURLE_OUT_OF_MEMORY:
        return E_OUTOFMEMORY;
    default:
        // Whatever is not listed above, TLS failures included, is reported as a general download
        // failure.
        return INET_E_DOWNLOAD_FAILURE;
    }
}

// Frees the handle and the header list on every way out of Send, the exceptions of IssueError
// included. libcurl does not copy the list, so it has to stay alive through the transfer.
struct EasyHandle {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle() {
        curl_slist_free_all(headers);
        if (curl)
            curl_easy_cleanup(curl);
    }
};

} // namespace

HttpRequest::HttpRequest() {
    GlobalInit();
}

HttpRequest::~HttpRequest() = default;

// All checks come before the first assignment, so a refused Open leaves the earlier request and
// its reply as they were.
void HttpRequest::Open(const std::string& method, const std::string& url, bool async,
                       const std::string& user, const std::string& password) {
    if (async)
        IssueError(E_INVALIDARG, "Only synchronous requests are supported.", kSource);
    // The method is written into the request line as given, so it is held to the same characters
    // as a header name.
    if (method.empty() || !std::all_of(method.begin(), method.end(), IsTokenChar))
        IssueError(E_INVALIDARG, "The request method is not valid.", kSource);
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://"))
        IssueError(INET_E_INVALID_URL, "Only http and https addresses can be requested: " + url,
                   kSource);
    if (url.find_first_of("\r\n ", 0) != std::string::npos)
        IssueError(INET_E_INVALID_URL, "The address holds blanks or line ends: " + url, kSource);
    method_ = method;
    url_ = url;
    user_ = user;
    password_ = password;
    headers_.clear();
    responseHeaders_.clear();
    body_.clear();
    status_ = 0;
    statusText_.clear();
    done_ = false;
    opened_ = true;
}

void HttpRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    if (!opened_ || done_)
        IssueError(E_UNEXPECTED, "SetRequestHeader needs an opened request that is not sent.",
                   kSource);
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar))
        IssueError(E_INVALIDARG, "The header name is not valid: " + name, kSource);
    if (value.find_first_of("\r\n") != std::string::npos)
        IssueError(E_INVALIDARG, "A header value may not hold line ends.", kSource);
    // Appends without replacing: setting the same name twice puts two entries in the request.
    headers_.emplace_back(name, value);
}

void HttpRequest::SetTimeout(int32_t milliseconds) {
    if (milliseconds < 0)
        IssueError(E_INVALIDARG, "A time limit cannot be negative.", kSource);
    timeoutMs_ = milliseconds;
}

// done_ is set only at the very end, so after a failed transfer Send may be called again with the
// same target and headers; after a success a new Open is needed.
void HttpRequest::Send(std::string_view body) {
    if (!opened_ || done_)
        IssueError(E_UNEXPECTED, "Send needs an opened request that is not sent.", kSource);
    EasyHandle handle;
    if (!handle.curl)
        IssueError(E_OUTOFMEMORY, "The request could not be created.", kSource);
    CURL* curl = handle.curl;
    Exchange exchange;
    // Starts empty because libcurl does not fill it for every error; the failure path then falls
    // back to the general text of the code.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time limits, which would disturb a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs_));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs_));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    exchange.maxBody = maxResponseBytes_;
    // This refuses a reply whose announced length is already too large, while the count in OnBody
    // catches one that announces no length.
    if (maxResponseBytes_ != 0)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(maxResponseBytes_));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    if (!user_.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user_.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password_.c_str());
    }
    // A GET with a body takes the other branch: it is set up as a POST to carry the bytes, and
    // CURLOPT_CUSTOMREQUEST then puts "GET" back into the request line.
    if (method_ == "GET" && body.empty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // Never a null pointer: libcurl would then read the body from standard input.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
        // The explicit size is required, since the view need not end in NUL and may contain one.
        // libcurl does not copy the bytes either; the caller's buffer only has to last until this
        // blocking call returns.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        if (method_ != "POST")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_.c_str());
    }
    // The body goes at once, without waiting for an interim "100 Continue".
    handle.headers = curl_slist_append(handle.headers, "Expect:");
    for (const auto& [name, value] : headers_)
        handle.headers = curl_slist_append(handle.headers, (name + ": " + value).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, handle.headers);

    const CURLcode result = curl_easy_perform(curl);
    // Tested before the general result, because a body cut off by OnBody also yields an error code
    // and would otherwise be reported without naming the limit.
    if (exchange.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        IssueError(
            INET_E_DOWNLOAD_FAILURE,
            "The reply of " + url_ + " is larger than " +
                platform::crt::Format("%llu", static_cast<unsigned long long>(maxResponseBytes_)) +
                " bytes.",
            kSource);
    if (result != CURLE_OK) {
        std::string text = errorText[0] ? errorText : curl_easy_strerror(result);
        IssueError(ErrorOf(result), "The request to " + url_ + " failed: " + text, kSource);
    }
    // libcurl writes this value through a pointer to long, so an int32_t cannot be passed
    // directly.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    status_ = static_cast<int32_t>(status);
    statusText_ = exchange.statusText.empty() ? StandardStatusText(status_) : exchange.statusText;
    // From here on nothing is left to fail in the transfer, so the reply is taken over and done_
    // opens the getters.
    responseHeaders_ = std::move(exchange.headers);
    body_ = std::move(exchange.body);
    done_ = true;
}

// Guards the getters against use before a reply exists; call is the getter's name, put into the
// error description.
void HttpRequest::RequireDone(const char* call) const {
    if (!done_)
        IssueError(E_UNEXPECTED, std::string(call) + " needs a completed request.", kSource);
}

int32_t HttpRequest::GetStatus() const {
    RequireDone("GetStatus");
    return status_;
}

std::string HttpRequest::GetStatusText() const {
    RequireDone("GetStatusText");
    return statusText_;
}

std::string HttpRequest::GetResponseHeader(std::string_view name) const {
    RequireDone("GetResponseHeader");
    for (const auto& [key, value] : responseHeaders_)
        if (EqualNoCase(key, name))
            return value;
    return {};
}

// The reference points into the object: the next Open clears the body behind it, so a caller that
// needs the bytes longer must copy them.
const std::string& HttpRequest::GetResponseBody() const {
    RequireDone("GetResponseBody");
    return body_;
}

std::string HttpRequest::GetResponseText() const {
    RequireDone("GetResponseText");
    std::string type;
    // The whole content type is lowered, so that both the parameter name and the charset compare
    // without regard to case.
    for (char c : GetResponseHeader("Content-Type"))
        type += Lower(c);
    std::string charset;
    if (const size_t at = type.find("charset="); at != std::string::npos) {
        // Skips the 8 characters of "charset=" and cuts at the next semicolon, if there is one.
        // From "text/html; Charset="UTF-8"; x=1" this takes the quoted "utf-8", and the quotes are
        // removed below.
        charset = type.substr(at + 8);
        charset = std::string(Trim(charset.substr(0, charset.find(';'))));
        if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
            charset = charset.substr(1, charset.size() - 2);
    }
    const bool latin1 = charset == "iso-8859-1" || charset == "iso8859-1" || charset == "latin1" ||
                        charset == "l1" || charset == "windows-1252";
    // The UTF-8 check decides only when no charset is named. A charset outside the list above,
    // utf-8 included, leaves the bytes unconverted.
    if (latin1 || (charset.empty() && !platform::crt::IsValidUtf8(body_)))
        return Latin1ToUtf8(body_);
    std::string_view text(body_);
    // A leading UTF-8 byte order mark is dropped, so that the text starts with its first real
    // character; GetResponseBody still returns it.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return std::string(text);
}

// Send uses this table when the reply brought no reason phrase, so a status missing here, such as
// 299, then ends up with an empty status text.
std::string HttpRequest::StandardStatusText(int32_t status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return {};
    }
}

} // namespace platform::http
