#include "core/http_protocol.h"

#include <algorithm>
#include <charconv>

#include "core/ascii.h"
#include "core/update_lines.h"

#include "core/utf.h"

namespace {
constexpr char kAccept[] = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; ICS)";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsScheme(std::string_view s) {
    if (s.empty() || !IsAlpha(s[0]))
        return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.'; });
}

// A token as a header field's name must be one: letters, digits and the marks below, at least one.
bool IsToken(std::string_view s) {
    static constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return IsAlpha(c) || IsDigit(c) || kMarks.find(c) != std::string_view::npos;
    });
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Bytes that may not stand in a request line: controls, the blank, DEL, and everything past ASCII.
bool UnfitForRequestLine(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || b >= 0x7F;
}

// Percent-encodes the bytes of `path` that may not stand in a request line, as browsers do with the
// address of a relocation; "%" itself is left alone, so an address already encoded keeps its meaning.
std::string EncodeRequestPath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        if (!UnfitForRequestLine(c)) {
            out += c;
            continue;
        }
        const auto b = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

// "host" or "host:port": the port is written only when it is not HTTP's own, as a browser writes it.
std::string HostAndPort(const HttpUrl& url) {
    std::string out = url.host;
    if (url.port != 80)
        out.append(":").append(std::to_string(url.port));
    return out;
}

std::string Authority(const HttpUrl& url) {
    return url.scheme + "://" + HostAndPort(url);
}

// "host[:port]": the port when there is one, checked; the host is what stays in `authority`.
UrlFault TakePort(std::string_view& authority, uint16_t& port) {
    const size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos)
        return UrlFault::None;
    const std::string_view digits = authority.substr(colon + 1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value == 0 ||
        value > 65535)
        return UrlFault::BadPort;
    port = static_cast<uint16_t>(value);
    authority = authority.substr(0, colon);
    return UrlFault::None;
}

// A host that would break the request's Host line, or is no host name at all.
UrlFault CheckHost(std::string_view host) {
    if (host.empty())
        return UrlFault::NoHost;
    if (std::any_of(host.begin(), host.end(), UnfitForRequestLine))
        return UrlFault::HostByte;
    return UrlFault::None;
}
} // namespace

std::optional<HttpUrl> ParseUrl(std::string_view url, UrlFault& fault) {
    fault = UrlFault::NoScheme;
    const size_t sep = url.find("://");
    if (sep == std::string_view::npos || !IsScheme(url.substr(0, sep)))
        return std::nullopt;
    HttpUrl out;
    for (char c : url.substr(0, sep))
        out.scheme += AsciiLower(c);
    // The fragment names a place inside the document: it is never sent.
    std::string_view rest = url.substr(sep + 3);
    rest = rest.substr(0, rest.find('#'));
    const size_t authorityEnd = std::min(rest.find('/'), rest.find('?'));
    std::string_view authority = rest.substr(0, authorityEnd);
    // The root path when there is none, also before a query ("http://host?q" asks for "/?q").
    if (authorityEnd == std::string_view::npos || rest[authorityEnd] == '?')
        out.path.push_back('/');
    if (authorityEnd != std::string_view::npos)
        out.path.append(rest.substr(authorityEnd));

    // User information ("user:password@host") is refused rather than sent: the update server asks for
    // none, and a name and password in an address would only travel in clear. It is looked for first, as
    // its password may hold a colon that is no port.
    fault =
        authority.find('@') != std::string_view::npos ? UrlFault::UserInfo : TakePort(authority, out.port);
    if (fault == UrlFault::None)
        fault = CheckHost(authority);
    // Likewise a path that would not stay one token of the request line (a blank, a line break): the
    // relocations arrive encoded (ResolveLocation), so only an address given whole can hold one.
    if (fault == UrlFault::None && std::any_of(out.path.begin(), out.path.end(), UnfitForRequestLine))
        fault = UrlFault::PathByte;
    if (fault != UrlFault::None)
        return std::nullopt;
    out.host = std::string(authority);
    return out;
}

std::optional<HttpUrl> ParseUrl(std::string_view url) {
    UrlFault fault = UrlFault::None;
    return ParseUrl(url, fault);
}

std::string BuildRequest(const HttpUrl& url) {
    // Appended piece by piece: GCC 12 sees a false overlap (-Wrestrict) in a chain of "literal" + string.
    std::string out;
    out.append("GET ").append(url.path).append(" HTTP/1.0\r\n");
    out.append("Accept: ").append(kAccept).append("\r\n");
    out.append("User-Agent: ").append(kUserAgent).append("\r\n");
    out.append("Host: ").append(HostAndPort(url)).append("\r\n\r\n");
    return out;
}

namespace {
std::string Resolve(const HttpUrl& current, std::string_view location) {
    const size_t colon = location.find(':');
    if (colon != std::string_view::npos && location.find_first_of("/?") > colon &&
        IsScheme(location.substr(0, colon)))
        return std::string(location);
    if (location.starts_with("//"))
        return current.scheme + ":" + std::string(location);
    if (location.front() == '/')
        return Authority(current) + std::string(location);
    const std::string_view path = std::string_view(current.path).substr(0, current.path.find('?'));
    if (location.front() == '?')
        return Authority(current) + std::string(path) + std::string(location);
    return Authority(current) + std::string(path.substr(0, path.rfind('/') + 1)) + std::string(location);
}
} // namespace

std::optional<std::string> ResolveLocation(const HttpUrl& current, std::string_view location) {
    if (location.empty())
        return std::nullopt;
    // Cut before resolving, so that "#part" alone names the current document, not its folder.
    location = location.substr(0, location.find('#'));
    if (location.empty())
        return Authority(current) + current.path;
    const std::string resolved = Resolve(current, location);
    // Only what goes into the request line is encoded: a host with such bytes stays as written, for
    // ParseUrl to refuse.
    const size_t sep = resolved.find("://");
    const size_t pathStart =
        std::min(resolved.find_first_of("/?", sep == std::string::npos ? 0 : sep + 3), resolved.size());
    return resolved.substr(0, pathStart) + EncodeRequestPath(std::string_view(resolved).substr(pathStart));
}

// ------------------------------------------------------------------------------------- reply parser

std::string_view HttpReplyParser::Feed(std::string_view data) {
    while (!data.empty() && (state_ == State::StatusLine || state_ == State::Headers)) {
        const size_t newline = data.find('\n');
        const size_t take = newline == std::string_view::npos ? data.size() : newline + 1;
        if (headBytes_ + take > kMaxHeadBytes) {
            Fail(http_reason::kHeadTooLong);
            return {};
        }
        headBytes_ += take;
        if (newline == std::string_view::npos) {
            line_.append(data);
            return {};
        }
        line_.append(data.substr(0, newline));
        data.remove_prefix(take);
        if (!line_.empty() && line_.back() == '\r')
            line_.pop_back();
        TakeLine(line_);
        line_.clear();
    }
    return state_ == State::Body ? TakeBody(data) : std::string_view();
}

void HttpReplyParser::Finish() {
    switch (state_) {
    case State::StatusLine:
        Fail(headBytes_ == 0 ? http_reason::kNoReply : http_reason::kTruncated);
        break;
    case State::Headers:
        Fail(http_reason::kTruncated);
        break;
    case State::Body:
        if (contentLength_ && bodyReceived_ < *contentLength_)
            Fail(http_reason::kTruncated);
        else
            state_ = State::Done;
        break;
    case State::Done:
    case State::Failed:
        break;
    }
}

void HttpReplyParser::Fail(std::string reason) {
    state_ = State::Failed;
    failure_ = std::move(reason);
}

void HttpReplyParser::TakeLine(std::string_view line) {
    // A CR that ends no line, or a NUL: some readers end the line or the text there, others read on, so
    // the reply could be taken in two ways.
    if (line.find('\r') != std::string_view::npos) {
        Fail(http_reason::kBareCr);
        return;
    }
    if (line.find('\0') != std::string_view::npos) {
        Fail(http_reason::kNulByte);
        return;
    }
    if (state_ == State::StatusLine)
        TakeStatusLine(line);
    else if (line.empty())
        StartBody();
    else
        TakeHeader(line);
}

void HttpReplyParser::TakeStatusLine(std::string_view line) {
    // "HTTP/<version> <3 digits>[ <reason>]"
    const size_t blank = line.find(' ');
    if (!line.starts_with("HTTP/") || blank == std::string_view::npos) {
        Fail(http_reason::kBadStatusLine);
        return;
    }
    const std::string_view rest = line.substr(blank + 1);
    if (rest.size() < 3 || !IsDigit(rest[0]) || !IsDigit(rest[1]) || !IsDigit(rest[2]) ||
        (rest.size() > 3 && rest[3] != ' ')) {
        Fail(http_reason::kBadStatusLine);
        return;
    }
    status_ = (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
    reason_ = rest.size() > 4 ? ServerTextToUtf8(rest.substr(4)) : std::string();
    state_ = State::Headers;
}

void HttpReplyParser::TakeHeader(std::string_view line) {
    // A folded continuation: obsolete, and a reply that uses it may be read otherwise by whatever lies
    // between the server and us; such a reply is not trusted.
    if (line.front() == ' ' || line.front() == '\t') {
        Fail(http_reason::kFoldedHeader);
        return;
    }
    // The name must be a token, up to the colon: "Transfer-Encoding : chunked" is read by some as the
    // coding and by others as an unknown field, so the body could be taken in two ways.
    const size_t colon = line.find(':');
    const std::string_view name = line.substr(0, colon);
    if (colon == std::string_view::npos || !IsToken(name)) {
        Fail(http_reason::kBadHeader);
        return;
    }
    const std::string_view value = Trim(line.substr(colon + 1));
    if (EqualsIgnoringAsciiCase(name, "Content-Length")) {
        uint64_t length = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
        if (value.empty() || !IsDigit(value.front()) || ec != std::errc() ||
            end != value.data() + value.size() || (contentLength_ && *contentLength_ != length)) {
            Fail(http_reason::kBadLength);
            return;
        }
        contentLength_ = length;
    } else if (EqualsIgnoringAsciiCase(name, "Transfer-Encoding")) {
        // An HTTP/1.0 request is never owed one; a body still in chunks would be written as it stands.
        Fail(http_reason::kTransferEncoding);
        return;
    } else if (EqualsIgnoringAsciiCase(name, "Location")) {
        // Two different addresses: which one a reader follows is its own choice.
        if (location_ && *location_ != value) {
            Fail(http_reason::kTwoLocations);
            return;
        }
        location_ = std::string(value);
    }
}

void HttpReplyParser::StartBody() {
    state_ = State::Body;
    if (contentLength_ && *contentLength_ == 0)
        state_ = State::Done;
}

std::string_view HttpReplyParser::TakeBody(std::string_view data) {
    if (contentLength_) {
        const uint64_t left = *contentLength_ - bodyReceived_;
        if (data.size() >= left) {
            data = data.substr(0, static_cast<size_t>(left));
            state_ = State::Done;
        }
    }
    bodyReceived_ += data.size();
    return data;
}
