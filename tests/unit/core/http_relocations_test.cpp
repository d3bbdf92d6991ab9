/*
 * Runs FollowRelocations against scripted HTTP replies, without a network. Its callback hands each
 * address to a FakeServer, which logs the address and feeds the matching raw reply to the parser
 * that FollowRelocations passed in. The table test compares how the fetch ended, and the logged
 * addresses in order, with what each case expects. The second test makes the callback throw
 * instead of answering.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/http_relocations.h"
#include "core/update_lines.h"

namespace {

// A web server of replies by address, read through the real parser; any other address is not found.
struct FakeServer {
    std::map<std::string, std::string> replies;
    // In the order asked, repeats included. An address without a reply is logged too, since the
    // log is written before the lookup.
    std::vector<std::string> asked;

    void Exchange(const std::string& url, HttpReplyParser& reply) {
        asked.push_back(url);
        const auto found = replies.find(url);
        // The 404 turns a wrongly resolved address into an ordinary refused fetch, which the kind,
        // status and address checks then report.
        reply.Feed(found == replies.end() ? "HTTP/1.0 404 Not Found\r\n\r\n" : found->second);
        reply.Finish();
    }
};

// The location goes in unchanged, so it may be relative or absolute. The blank line ends the
// headers and there is no body.
std::string Relocated(const std::string& location) {
    return "HTTP/1.0 302 Found\r\nLocation: " + location + "\r\n\r\n";
}

// http://h/chain/N relocates to /chain/N-1, down to /chain/0, which answers.
std::map<std::string, std::string> Chain(int length) {
    std::map<std::string, std::string> replies{{"http://h/chain/0", "HTTP/1.0 200 OK\r\n\r\n"}};
    // Chain(5) holds six replies, 0 to 5: starting at /chain/5 takes five relocations and six
    // requests to reach the 200.
    for (int i = 1; i <= length; ++i)
        replies["http://h/chain/" + std::to_string(i)] = Relocated("/chain/" + std::to_string(i - 1));
    return replies;
}

// Both ends are included, counting down: ChainAsked(6, 1) gives six addresses, from /chain/6 to
// /chain/1. It is empty when from is below to.
std::vector<std::string> ChainAsked(int from, int to) {
    std::vector<std::string> asked;
    // The index must be signed: with to at 0 the loop stops once i reaches -1.
    for (int i = from; i >= to; --i)
        asked.push_back("http://h/chain/" + std::to_string(i));
    return asked;
}

TEST(FollowRelocations, FollowsLocationsUpToTheLimitAndEndsWithTheLastReply) {
    using Kind = HttpFetchEnd::Kind;
    const struct {
        const char* name;
        std::map<std::string, std::string> replies;
        std::string url;
        Kind kind;
        int status;
        // The last reply's own words, except past the limit, where the fetch gives its own reason
        // instead of the reply's "Found".
        std::string reason;
        // Must not be empty: the loop below takes its last element as the address where the fetch
        // ended.
        std::vector<std::string> asked;
    } cases[] = {
        {"a chain of five relocations", Chain(5), "http://h/chain/5", Kind::Fetched, 200, "OK",
         ChainAsked(5, 0)},
        // The sixth relocation is not followed: the address that gave it is the last asked.
        {"one relocation past the limit", Chain(6), "http://h/chain/6", Kind::TooManyRelocations, 302,
         http_reason::kTooManyRedirects, ChainAsked(6, 1)},
        // Each relative Location is read against the address that gave it, not the first one asked.
        {"relative Locations, read against the address asked",
         {{"http://h/maint/maint.ini", Relocated("new/maint.ini")},
          {"http://h/maint/new/maint.ini", Relocated("v2/maint.ini")},
          {"http://h/maint/new/v2/maint.ini", "HTTP/1.0 200 OK\r\n\r\n"}},
         "http://h/maint/maint.ini",
         Kind::Fetched,
         200,
         "OK",
         {"http://h/maint/maint.ini", "http://h/maint/new/maint.ini", "http://h/maint/new/v2/maint.ini"}},
        {"an absolute Location, to another server",
         {{"http://h/maint/maint.ini", "HTTP/1.0 301 Moved Permanently\r\nLocation: http://m:8080/x\r\n\r\n"},
          {"http://m:8080/x", "HTTP/1.0 203 Copied\r\n\r\n"}},
         "http://h/maint/maint.ini",
         Kind::Fetched,
         203,
         "Copied",
         {"http://h/maint/maint.ini", "http://m:8080/x"}},
        {"an empty Location is refused with its reply's words",
         {{"http://h/a", "HTTP/1.0 302 Ailleurs\r\nLocation:\r\n\r\n"}},
         "http://h/a",
         Kind::Refused,
         302,
         "Ailleurs",
         {"http://h/a"}},
        {"a relocation without a Location",
         {{"http://h/a", "HTTP/1.0 304 Not Modified\r\n\r\n"}},
         "http://h/a",
         Kind::Refused,
         304,
         "Not Modified",
         {"http://h/a"}},
        // The bounds of a relocation status: 300 and 399 are followed, 400 is not.
        {"a 300 is a relocation",
         {{"http://h/a", "HTTP/1.0 300 Choix\r\nLocation: /b\r\n\r\n"},
          {"http://h/b", "HTTP/1.0 200 OK\r\n\r\n"}},
         "http://h/a",
         Kind::Fetched,
         200,
         "OK",
         {"http://h/a", "http://h/b"}},
        {"a 399 is a relocation",
         {{"http://h/a", "HTTP/1.0 399 Autre\r\nLocation: /b\r\n\r\n"},
          {"http://h/b", "HTTP/1.0 200 OK\r\n\r\n"}},
         "http://h/a",
         Kind::Fetched,
         200,
         "OK",
         {"http://h/a", "http://h/b"}},
        {"a 400 with a Location is not followed",
         {{"http://h/a", "HTTP/1.0 400 Bad Request\r\nLocation: /b\r\n\r\n"},
          {"http://h/b", "HTTP/1.0 200 OK\r\n\r\n"}},
         "http://h/a",
         Kind::Refused,
         400,
         "Bad Request",
         {"http://h/a"}},
        {"a Location beside a status outside 3xx is not followed",
         {{"http://h/a", Relocated("/b")}, {"http://h/b", "HTTP/1.0 404 Not Found\r\nLocation: /c\r\n\r\n"}},
         "http://h/a",
         Kind::Refused,
         404,
         "Not Found",
         {"http://h/a", "http://h/b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so that no address logged by an earlier one remains.
        FakeServer server{c.replies, {}};
        const HttpFetchEnd end =
            FollowRelocations(c.url, [&server](const std::string& url, HttpReplyParser& reply) {
                // The server is captured by reference, so its log can still be read after the
                // fetch returns.
                server.Exchange(url, reply);
            });
        EXPECT_EQ(end.kind, c.kind);
        EXPECT_EQ(end.status, c.status);
        EXPECT_EQ(end.reason, c.reason);
        EXPECT_EQ(server.asked, c.asked);
        // The end names the address whose reply stopped the fetch, not the one first requested nor
        // a Location left unfollowed.
        EXPECT_EQ(end.address, c.asked.back());
    }
}

// An exception thrown by the exchange must reach the caller as it is, not become an HttpFetchEnd.
TEST(FollowRelocations, AFailedExchangeEndsTheFetchWithItsOwnFailure) {
    FakeServer server{{{"http://h/a", Relocated("/b")}}, {}};
    const auto exchange = [&server](const std::string& url, HttpReplyParser& reply) {
        // Thrown before the server is reached, so /b is never logged.
        if (url == "http://h/b")
            throw std::runtime_error("no connection");
        server.Exchange(url, reply);
    };
    EXPECT_THROW(FollowRelocations("http://h/a", exchange), std::runtime_error);
    // The one logged address shows that the first exchange took place and that the failure came
    // while following its relocation.
    EXPECT_EQ(server.asked, std::vector<std::string>{"http://h/a"});
}

} // namespace
