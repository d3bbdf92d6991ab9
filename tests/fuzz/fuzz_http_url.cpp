// fuzz options: -max_len=4096
// Feeds the address code what a server controls: the Location of a relocation, resolved against the
// address being fetched, then parsed and turned into the next request. Checks what the download relies
// on: a parsed address has a usable host, port and path, and no Location can add a line or a blank to
// the request the program sends next.
//
// The current address is also judged as a built-in address would be: one that passes as the update
// address is fetched exactly as written, with a file name after it, and one that passes as the site is
// an http or https address of the program's own reading.
//
// Input: the current address, a line feed, the Location (all of it when there is no line feed, against
// the update address of the test builds).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/built_in_address.h"
#include "core/http_protocol.h"

namespace {
bool UnfitForRequestLine(char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return b <= 0x20 || b >= 0x7F;
}

void CheckParsed(const HttpUrl& url) {
    if (url.host.empty() || std::any_of(url.host.begin(), url.host.end(), UnfitForRequestLine) ||
        url.port == 0 || url.path.empty() || (url.path.front() != '/'))
        std::abort();
    const std::string request = BuildRequest(url);
    if (!request.starts_with("GET " + url.path + " HTTP/1.0\r\n") || !request.ends_with("\r\n\r\n"))
        std::abort();
}

void CheckBuiltIn(std::string_view address) {
    if (!BuiltInAddressProblem(BuiltInAddress::UpdateBase, address)) {
        const std::string file = std::string(address) + "maint.ini";
        const auto url = ParseUrl(file);
        if (!url)
            std::abort();
        CheckParsed(*url);
        // As written: "http://", the host and port as they stand, then the path to the end.
        const size_t pathStart = address.find('/', 7);
        if (url->scheme != "http" || pathStart == std::string_view::npos ||
            url->path != file.substr(pathStart) || !address.substr(7).starts_with(url->host))
            std::abort();
        const std::string_view written =
            address.substr(7 + url->host.size(), pathStart - 7 - url->host.size());
        if (written.empty() ? url->port != 80 : written != ":" + std::to_string(url->port))
            std::abort();
    }
    if (!BuiltInAddressProblem(BuiltInAddress::VendorSite, address)) {
        const auto url = ParseUrl(address);
        if (!url || (url->scheme != "http" && url->scheme != "https") ||
            address.find_first_of("?#@ ") != std::string_view::npos)
            std::abort();
    }
    if (!BuiltInAddressProblem(BuiltInAddress::SupportHost, address) &&
        (address.empty() || address.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                      "0123456789-.") != std::string_view::npos))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string_view first = newline == std::string_view::npos ? "" : input.substr(0, newline);
    const std::string_view location = newline == std::string_view::npos ? input : input.substr(newline + 1);

    CheckBuiltIn(first);
    auto current = ParseUrl(first);
    if (current)
        CheckParsed(*current);
    else
        current = ParseUrl("http://127.0.0.1:18080/maint/maint.ini");
    if (!current)
        std::abort();

    const auto resolved = ResolveLocation(*current, location);
    if (resolved.has_value() == location.empty())
        std::abort();
    if (!resolved)
        return 0;
    const auto next = ParseUrl(*resolved);
    if (!next)
        return 0;
    CheckParsed(*next);
    // What follows the host came from the server: encoded, it stays one token of the request line.
    const std::string request = BuildRequest(*next);
    const std::string_view requestLine = std::string_view(request).substr(0, request.find("\r\n"));
    if (std::count(requestLine.begin(), requestLine.end(), ' ') != 2 ||
        std::count(request.begin(), request.end(), '\r') != 5 ||
        std::count(request.begin(), request.end(), '\n') != 5)
        std::abort();
    return 0;
}
