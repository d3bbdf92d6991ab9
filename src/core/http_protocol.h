// The HTTP/1.0 protocol of the update download, free of any operating system: addresses, the request
// bytes, the reply's status line and headers, Location resolution. The socket side lives in
// update/http_client.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct HttpUrl {
    std::string scheme; // lower case, as written before "://"
    std::string host;
    uint16_t port = 80;
    std::string path; // from the first "/" after the host to the end, query included; "/" when none
};

// Why ParseUrl refuses an address.
enum class UrlFault {
    None,
    NoScheme, // no "scheme://" in front
    NoHost,   // nothing between "://" and the port or path
    UserInfo, // "user@" or "user:password@" before the host
    BadPort,  // a port that is not a number from 1 to 65535 (an empty one included)
    HostByte, // a control byte, a blank, DEL or a byte past ASCII in the host
    PathByte, // the same in the path or query: it could not stay one token of the request line
};

// Splits "scheme://host[:port][/path][#fragment]", dropping the fragment. Any scheme is accepted here
// (the client refuses all but http); empty when `url` has one of the faults above, which `fault` then
// names (UrlFault::None otherwise).
std::optional<HttpUrl> ParseUrl(std::string_view url, UrlFault& fault);
std::optional<HttpUrl> ParseUrl(std::string_view url);

// The request, byte for byte: request line, Accept, User-Agent, Host (":port" only for a port
// other than 80), empty line.
std::string BuildRequest(const HttpUrl& url);

// The address a Location header names, seen from `current`: absolute ("http://..."), network-path
// ("//host/..."), absolute path ("/...") or a path relative to the current one's directory.
// In its path and query, the bytes that may not stand in a request line (controls, blanks, DEL, bytes
// past ASCII) are percent-encoded, and a fragment is dropped ("#x" alone names the current address).
// Empty when `location` is empty.
std::optional<std::string> ResolveLocation(const HttpUrl& current, std::string_view location);

// Reads a reply as it arrives, in chunks of any size: status line, headers, then the body, which it
// hands back as views into the chunks (no copy). A reply with a Transfer-Encoding, with a folded
// header line, with a field name that is not a token (a blank or tab before the colon, a control
// byte, a byte past ASCII), with a CR that ends no line or a NUL in its status line or headers, or with
// two different Location fields fails. What comes before the body is capped at kMaxHeadBytes.
class HttpReplyParser {
public:
    static constexpr size_t kMaxHeadBytes = size_t{64} * 1024;

    enum class State { StatusLine, Headers, Body, Done, Failed };

    // Takes the next bytes; gives the part of them that belongs to the body (a view into `data`).
    // Bytes after a declared Content-Length, and anything once Done or Failed, are ignored.
    std::string_view Feed(std::string_view data);
    // The server closed the connection. A reply without Content-Length ends here; one cut short
    // before its declared length, or before the end of its headers, fails.
    void Finish();

    bool Failed() const { return state_ == State::Failed; }
    bool Complete() const { return state_ == State::Done; }
    bool HeadComplete() const { return state_ == State::Body || state_ == State::Done; }
    // Why it failed, in French, for the user.
    const std::string& FailureReason() const { return failure_; }

    int Status() const { return status_; }
    // The reason phrase in UTF-8: as sent when it is valid UTF-8, read as Windows-1252 otherwise.
    const std::string& Reason() const { return reason_; }
    const std::optional<uint64_t>& ContentLength() const { return contentLength_; }
    // The Location field's value (an empty one too), when there is one.
    const std::optional<std::string>& Location() const { return location_; }

private:
    void Fail(std::string reason);
    void TakeLine(std::string_view line);
    void TakeStatusLine(std::string_view line);
    void TakeHeader(std::string_view line);
    void StartBody();
    std::string_view TakeBody(std::string_view data);

    State state_ = State::StatusLine;
    std::string line_; // the line being read, without its end
    size_t headBytes_ = 0;
    std::string failure_;
    int status_ = 0;
    std::string reason_;
    std::optional<uint64_t> contentLength_;
    std::optional<std::string> location_;
    uint64_t bodyReceived_ = 0;
};
