/*
 * Sends one exchange per address, each with a new parser, and loops only while a 3xx reply yields
 * a next address; any other reply ends the fetch with its own status and the address just asked.
 */
#include "core/http_relocations.h"

#include <optional>
#include <utility>

#include "core/update_lines.h"

namespace {
bool IsRelocationStatus(int status) {
    return status >= 300 && status < 400;
}
} // namespace

HttpFetchEnd FollowRelocations(const std::string& url, const HttpExchange& exchange) {
    std::string current = url;
    for (int relocations = 0;; ++relocations) {
        HttpReplyParser reply;
        exchange(current, reply);
        const int status = reply.Status();
        if (IsSuccessStatus(status))
            return {HttpFetchEnd::Kind::Fetched, status, reply.Reason(), current};
        if (IsRelocationStatus(status) && reply.Location()) {
            // `relocations` counts those already followed: with a maximum of 5, a sixth request
            // still goes out, and only a relocation in its reply stops here.
            if (relocations == kMaxHttpRelocations)
                return {HttpFetchEnd::Kind::TooManyRelocations, status, http_reason::kTooManyRedirects,
                        current};
            // The exchange has read `current`; were it not an address, no Location could be read against it.
            const std::optional<HttpUrl> here = ParseUrl(current);
            if (std::optional<std::string> next =
                    here ? ResolveLocation(*here, *reply.Location()) : std::nullopt) {
                current = std::move(*next);
                continue;
            }
        }
        // An empty Location resolves to nothing and so ends here, like a missing one.
        return {HttpFetchEnd::Kind::Refused, status, reply.Reason(), current};
    }
}
