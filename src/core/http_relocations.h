// Following an update file's relocations (3xx replies with a Location), free of any operating system:
// how many, how each Location is read against the address just asked, when to stop and with what. The
// single request and its reply are the caller's (update/http_client.cpp over Winsock,
// tools/fetch_update_file.cpp over POSIX sockets), so that both follow the same rule.
#pragma once
#include <functional>
#include <string>

#include "core/http_protocol.h"

inline constexpr int kMaxHttpRelocations = 5;

// A 2xx reply: the only one whose body is the file asked for.
inline bool IsSuccessStatus(int status) {
    return status >= 200 && status < 300;
}

// How a fetch that followed relocations ended: the last reply's status, its reason phrase or the
// fetch's own, and the address it came from (the one the exchange was last given).
struct HttpFetchEnd {
    enum class Kind {
        Fetched,            // a 2xx reply
        Refused,            // a status outside 2xx and 3xx, or a 3xx whose Location is missing or empty
        TooManyRelocations, // a 3xx after kMaxHttpRelocations: the reason is http_reason::kTooManyRedirects
    };
    Kind kind = Kind::Refused;
    int status = 0;
    std::string reason;
    std::string address;
};

// Sends one request for `url` and reads its reply into `reply`, a new parser, at least up to the end of
// its head. A failure of its own (an address it refuses, no connection, a reply that cannot be read) it
// throws: FollowRelocations lets it through and asks nothing more.
using HttpExchange = std::function<void(const std::string& url, HttpReplyParser& reply)>;

// Asks `url` with `exchange`, then the address each 3xx reply's Location names, resolved against the
// address just asked (ResolveLocation), up to kMaxHttpRelocations relocations.
HttpFetchEnd FollowRelocations(const std::string& url, const HttpExchange& exchange);
