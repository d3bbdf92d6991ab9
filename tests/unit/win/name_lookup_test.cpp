// The host name's lookup under Wine: getaddrinfo's addresses and its code when it finds none, what the
// code says of the name, and the lookup's own thread with the work that follows it there.
#include <gtest/gtest.h>

#include "win/winsock_library.h"

#include "win/name_lookup.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// Winsock for the calling thread, as long as the object lives.
class WinsockStarted {
public:
    WinsockStarted() {
        WSADATA data;
        started_ = Winsock().WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockStarted() {
        if (started_)
            Winsock().WSACleanup();
    }
    WinsockStarted(const WinsockStarted&) = delete;
    WinsockStarted& operator=(const WinsockStarted&) = delete;
    bool Started() const { return started_; }

private:
    bool started_ = false;
};

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}
} // namespace

TEST(SystemResolve, GivesTheAddressesOrGetaddrinfosCode) {
    const WinsockStarted winsock;
    ASSERT_TRUE(winsock.Started());
    int error = -1;
    const std::vector<sockaddr_in> found = SystemResolve("127.0.0.1", 8080, error);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].sin_family, AF_INET);
    EXPECT_EQ(ntohs(found[0].sin_port), 8080);
    EXPECT_EQ(ntohl(found[0].sin_addr.s_addr), static_cast<u_long>(INADDR_LOOPBACK));

    // A name no name server knows: whether one answered "unknown" or none answered depends on the
    // machine's network, but getaddrinfo says which, and its code is kept.
    error = 0;
    EXPECT_TRUE(SystemResolve("nonexistent.invalid", 80, error).empty());
    EXPECT_TRUE(error == WSAHOST_NOT_FOUND || error == WSATRY_AGAIN || error == WSANO_DATA) << error;
    EXPECT_NE(NameFailureOf(error), NameFailure::Other) << error;
}

TEST(NameFailureOf, TellsAnUnknownNameFromASilentNameServerFromWinsocksOwnFailure) {
    const struct {
        int code;
        NameFailure failure;
    } cases[] = {
        {0, NameFailure::Unknown}, // an answer without an IPv4 address
        {WSAHOST_NOT_FOUND, NameFailure::Unknown},
        {WSANO_DATA, NameFailure::Unknown},
        {WSATRY_AGAIN, NameFailure::ServerSilent},
        {WSANO_RECOVERY, NameFailure::ServerSilent},
        {WSANOTINITIALISED, NameFailure::Other},
        {WSASYSNOTREADY, NameFailure::Other}, // WSAStartup's
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameFailureOf(c.code), c.failure) << c.code;
}

TEST(StartLookup, ItsThreadWritesWhatTheResolverFoundThenSetsDone) {
    const struct {
        const char* name;
        NameResolver resolver;
        size_t found;
    } cases[] = {
        {"two addresses",
         [](const std::string&, uint16_t port) {
             return std::vector{Loopback(port), Loopback(port)};
         },
         2},
        {"a resolver that throws",
         [](const std::string&, uint16_t) -> std::vector<sockaddr_in> { throw std::runtime_error("no"); }, 0},
    };
    for (const auto& c : cases) {
        auto resolution = std::make_shared<Resolution>();
        resolution->done.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(resolution->done);
        StartLookup(resolution, c.resolver, "example.test", 81);
        ASSERT_EQ(WaitForSingleObject(resolution->done.get(), 10000), WAIT_OBJECT_0) << c.name;
        EXPECT_EQ(resolution->found.size(), c.found) << c.name;
        EXPECT_EQ(resolution->error, 0) << c.name << ": a resolver of the tests gives no code";
        for (const sockaddr_in& a : resolution->found)
            EXPECT_EQ(ntohs(a.sin_port), 81) << c.name;
    }
}

TEST(StartLookup, WithoutAResolverAnUnknownNameKeepsGetaddrinfosCode) {
    auto resolution = std::make_shared<Resolution>();
    resolution->done.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(resolution->done);
    StartLookup(resolution, {}, "nonexistent.invalid", 80);
    ASSERT_EQ(WaitForSingleObject(resolution->done.get(), 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(resolution->found.empty());
    EXPECT_NE(resolution->error, 0);
}

TEST(StartLookup, WhatFollowsTheLookupRunsOnItsThreadWithWhatItFoundBeforeDone) {
    const struct {
        const char* name;
        NameResolver resolver;
        bool afterThrows;
        size_t found;
    } cases[] = {
        {"an address", [](const std::string&, uint16_t port) { return std::vector{Loopback(port)}; }, false,
         1},
        {"a resolver that throws",
         [](const std::string&, uint16_t) -> std::vector<sockaddr_in> { throw std::runtime_error("no"); },
         false, 0},
        {"work that throws", [](const std::string&, uint16_t port) { return std::vector{Loopback(port)}; },
         true, 1},
    };
    for (const auto& c : cases) {
        struct Seen {
            std::atomic<bool> ran{false};
            DWORD thread = 0;
            size_t found = 99;
            bool doneAlready = true;
        };
        auto seen = std::make_shared<Seen>();
        auto resolution = std::make_shared<Resolution>();
        resolution->done.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(resolution->done);
        const bool throws = c.afterThrows;
        StartLookup(resolution, c.resolver, "example.test", 82, [seen, throws](Resolution& r) {
            seen->thread = GetCurrentThreadId();
            seen->found = r.found.size();
            seen->doneAlready = WaitForSingleObject(r.done.get(), 0) == WAIT_OBJECT_0;
            seen->ran = true;
            if (throws)
                throw std::runtime_error("after");
        });
        ASSERT_EQ(WaitForSingleObject(resolution->done.get(), 10000), WAIT_OBJECT_0) << c.name;
        ASSERT_TRUE(seen->ran) << c.name;
        EXPECT_NE(seen->thread, GetCurrentThreadId()) << c.name;
        EXPECT_EQ(seen->found, c.found) << c.name;
        EXPECT_FALSE(seen->doneAlready) << c.name;
    }
}
