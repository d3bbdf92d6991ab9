#include "core/built_in_address.h"

#include <algorithm>
#include <string>

#include "core/http_protocol.h"

namespace {

bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A label that an address resolver reads as a number: decimal (octal with a leading zero) or 0x hex.
bool IsNumberLabel(std::string_view label) {
    if (label.size() > 1 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X'))
        return std::all_of(label.begin() + 2, label.end(), IsHex);
    return IsDigits(label);
}

// A host that resolvers take for an IPv4 address (its labels, or its last one, are numbers) is one only in
// its plain form: four decimal numbers from 0 to 255 without leading zeros. The others ("127.1",
// "0x7f.1", "010.0.0.1", "2130706433") are read as addresses other than written, or as names by some
// readers and addresses by others.
bool IsStrictDottedQuad(std::string_view host) {
    int parts = 0;
    for (size_t start = 0; start <= host.size(); ++parts) {
        const size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view part = host.substr(start, dot - start);
        if (parts == 4 || !IsDigits(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0') ||
            std::stoi(std::string(part)) > 255)
            return false;
        start = dot + 1;
    }
    return parts == 4;
}

bool LooksNumeric(std::string_view host) {
    const size_t lastDot = host.rfind('.');
    return IsNumberLabel(lastDot == std::string_view::npos ? host : host.substr(lastDot + 1));
}

// Dot-separated labels of letters, digits and inner hyphens, or a dotted IPv4 address in its plain form.
// Nothing else is needed to name a host, and nothing else can then mean something to a shell, to CMake,
// to a C++ string or to winvnc.exe's command line.
std::optional<std::string> HostNameProblem(std::string_view host) {
    if (host.empty())
        return "no host name";
    if (host.size() > 253)
        return "a host name of more than 253 characters";
    for (size_t start = 0; start <= host.size();) {
        const size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view label = host.substr(start, dot - start);
        if (label.empty() || label.size() > 63)
            return "an empty host name label, or one of more than 63 characters";
        if (!std::all_of(label.begin(), label.end(), [](char c) { return IsAlnum(c) || c == '-'; }))
            return "a host name of letters, digits, hyphens and dots only";
        if (label.front() == '-' || label.back() == '-')
            return "a host name label that begins or ends with a hyphen";
        start = dot + 1;
    }
    if (LooksNumeric(host) && !IsStrictDottedQuad(host))
        return "a numeric host other than a dotted quad of four numbers from 0 to 255 without leading zeros";
    return std::nullopt;
}

// The path as the program sends it: letters, digits, "-._~", "/" and %XX escapes; none of the marks
// that other readers of the address (a shell, CMake, a browser) take for something else.
bool IsPlainPath(std::string_view path) {
    for (size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '%') {
            if (i + 2 >= path.size() || !IsHex(path[i + 1]) || !IsHex(path[i + 2]))
                return false;
            i += 2;
        } else if (!IsAlnum(c) && std::string_view("-._~/").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

std::string ParseFaultText(UrlFault fault) {
    switch (fault) {
    case UrlFault::None:
        break;
    case UrlFault::NoScheme:
        return "not an address of the form http://host/path";
    case UrlFault::NoHost:
        return "no host name";
    case UrlFault::UserInfo:
        return "user information (user@) in an address";
    case UrlFault::BadPort:
        return "the port must be a number from 1 to 65535";
    case UrlFault::HostByte:
    case UrlFault::PathByte:
        return "a blank, a control character or a character past ASCII, which a request cannot carry";
    }
    return "not an address";
}

std::optional<std::string> UrlProblem(BuiltInAddress use, std::string_view value) {
    UrlFault fault = UrlFault::None;
    const auto url = ParseUrl(value, fault);
    if (!url)
        return ParseFaultText(fault);
    const bool update = use == BuiltInAddress::UpdateBase;
    if (url->scheme != "http" && (update || url->scheme != "https"))
        return update ? "the scheme must be http://" : "the scheme must be http:// or https://";
    // ParseUrl drops a fragment: the program would fetch or open less than written.
    if (value.find('#') != std::string_view::npos)
        return "a fragment (#) in an address";
    if (value.find('?') != std::string_view::npos)
        return update ? "a query (?) in the update address, to which the file names are appended"
                      : "a query (?) in an address";
    if (auto host = HostNameProblem(url->host))
        return host;
    // The port as the program reads it ("080" is read as 80, and sent so).
    const size_t hostStart = value.find("://") + 3;
    const std::string_view authority = value.substr(hostStart, value.find('/', hostStart) - hostStart);
    if (authority != url->host && authority != url->host + ":" + std::to_string(url->port))
        return "the port must be a number from 1 to 65535 without leading zeros";
    if (!IsPlainPath(url->path))
        return "a path of letters, digits, \"-._~/\" and %XX escapes only";
    if (update && !url->path.ends_with("/maint/"))
        return "the update address must end in /maint/";
    return std::nullopt;
}

} // namespace

std::optional<std::string> BuiltInAddressProblem(BuiltInAddress use, std::string_view value) {
    if (use == BuiltInAddress::SupportHost)
        return HostNameProblem(value);
    return UrlProblem(use, value);
}
