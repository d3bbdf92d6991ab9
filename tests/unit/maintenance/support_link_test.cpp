// The channel's link to the support server under Wine: the system's table of connections read against a
// listener and a connection of the test's own on the loopback, and the program's own look at a port.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <windows.h>

#include <ws2ipdef.h>
#include <ws2tcpip.h>

#include <cstring>
#include <optional>
#include <vector>

#include "maintenance/support_link.h"
#include "test_support.h"

namespace {

// Checks what the system's tables of TCP connections and a look at the support port report, using
// real sockets that this process opens on the loopback. LoopbackPair makes the connection and
// records the ports of both ends; the tests pass the listener's port to EstablishedConnections,
// SupportLook and ChannelMonitor and compare the answers with what the pair recorded. A look does
// not have its result at once, so a test waits for Done before reading the reason, the addresses
// or the port. The listener has to stay open for as long as an answer is expected from it.
constexpr uint32_t kLoopback = 0x0100007F; // 127.0.0.1, in the network's order

IpAddress Ipv4(uint32_t networkOrder) {
    SOCKADDR_INET a{};
    a.si_family = AF_INET;
    a.Ipv4.sin_addr.s_addr = networkOrder;
    return IpAddressOf(a);
}
const IpAddress kLoopback4 = Ipv4(kLoopback);
const IpAddress kLoopback6 = [] {
    SOCKADDR_INET a{};
    a.si_family = AF_INET6;
    a.Ipv6.sin6_addr.s6_addr[15] = 1; // ::1
    return IpAddressOf(a);
}();

// How the test's own connection reaches its listener on the loopback.
enum class Way {
    Ipv4,      // 127.0.0.1 from an IPv4 socket
    Ipv6,      // ::1
    DualStack, // 127.0.0.1 from an IPv6 socket, as ::ffff:127.0.0.1: listed in the IPv6 table
};

// A listener on a port of the loopback that the system chooses, and a connection of this process to it.
struct LoopbackPair {
    // The steps build on each other: bind picks the port, getsockname reads it back, and only then
    // can the client be given an address to connect to. DualStack listens on plain IPv4; only its
    // client socket is IPv6.
    explicit LoopbackPair(Way way = Way::Ipv4) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        const int family = way == Way::Ipv6 ? AF_INET6 : AF_INET;
        listener = socket(family, SOCK_STREAM, IPPROTO_TCP);
        // The port stays zero in this address, which makes bind choose a free one, so runs side by
        // side do not fight over a fixed number.
        SOCKADDR_INET at{};
        at.si_family = static_cast<ADDRESS_FAMILY>(family);
        if (family == AF_INET)
            at.Ipv4.sin_addr.s_addr = kLoopback;
        else
            at.Ipv6.sin6_addr.s6_addr[15] = 1;
        int length = sizeof at;
        bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof at);
        // Nobody calls accept. The system completes a connection as soon as it has room in the
        // listener's queue, so the pair's client, and a look that connects later, succeed without
        // a serving thread.
        listen(listener, 4);
        getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length);
        // The port field lies at the same offset in sockaddr_in and sockaddr_in6, so reading it
        // through Ipv4 is right for both families.
        port = ntohs(at.Ipv4.sin_port);
        SOCKADDR_INET to = at;
        if (way == Way::DualStack) {
            to = SOCKADDR_INET{};
            to.si_family = AF_INET6;
            to.Ipv6.sin6_port = at.Ipv4.sin_port;
            to.Ipv6.sin6_addr.s6_addr[10] = to.Ipv6.sin6_addr.s6_addr[11] = 0xFF;
            memcpy(&to.Ipv6.sin6_addr.s6_addr[12], &at.Ipv4.sin_addr, 4);
        }
        client = socket(to.si_family, SOCK_STREAM, IPPROTO_TCP);
        // Windows makes an IPv6 socket IPv6-only by default, and such a socket cannot reach a
        // mapped IPv4 address; the option has to be cleared before connect.
        const DWORD v6only = 0;
        if (way == Way::DualStack)
            setsockopt(client, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&v6only), sizeof v6only);
        connected = connect(client, reinterpret_cast<const sockaddr*>(&to),
                            to.si_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in)) == 0;
        SOCKADDR_INET local{};
        length = sizeof local;
        getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);
        // The client's port, chosen by the system during connect. It tells this connection from
        // others to the same listener and is what the table lookup is expected to return.
        localPort = ntohs(local.Ipv4.sin_port);
    }
    // The sockets go before WSACleanup, which balances the constructor's WSAStartup. Winsock
    // counts these calls, so a second pair can come and go while the first is in use.
    ~LoopbackPair() {
        closesocket(client);
        closesocket(listener);
        WSACleanup();
    }
    SOCKET listener = INVALID_SOCKET, client = INVALID_SOCKET;
    uint16_t port = 0, localPort = 0;
    bool connected = false;
};

bool WaitDone(const SupportLook& look) {
    return WaitUntil([&] { return look.Done(); }, std::chrono::seconds(30));
}

} // namespace

TEST(SupportLink, AConnectionCountsOnlyToTheSupportsAddressAndPortAndFromItsServer) {
    // This process owns both ends of the connection, so its own id serves as the server's.
    const DWORD self = GetCurrentProcessId();
    const IpAddress elsewhere = Ipv4(0x01020304);
    for (const Way way : {Way::Ipv4, Way::Ipv6, Way::DualStack}) {
        const LoopbackPair pair(way);
        ASSERT_TRUE(pair.connected) << static_cast<int>(way);
        const IpAddress support = way == Way::Ipv6 ? kLoopback6 : kLoopback4;
        // The first case matches although the right address is second in the list, so every
        // address must be tried. A process id of 0 leaves the owner unchecked. In the other cases
        // a single argument is wrong or empty, and that alone must be enough to drop the
        // connection.
        const struct {
            const char* name;
            std::vector<IpAddress> addresses;
            uint16_t port;
            DWORD serverPid;
            bool counts;
        } cases[] = {
            {"the server's connection", {elsewhere, support}, pair.port, self, true},
            {"no server known", {support}, pair.port, 0, true},
            {"another address", {elsewhere}, pair.port, self, false},
            {"the other family's loopback", {way == Way::Ipv6 ? kLoopback4 : kLoopback6}, pair.port, self, false},
            {"another port", {support}, static_cast<uint16_t>(pair.port + 1), self, false},
            {"no address yet", {}, pair.port, self, false},
        };
        for (const auto& c : cases) {
            const std::optional<std::vector<uint16_t>> found =
                EstablishedConnections(c.addresses, c.port, c.serverPid);
            // A missing value would mean that the tables could not be read, which differs from an
            // empty list: read, but nothing matched.
            ASSERT_TRUE(found) << "the tables can be read";
            // The match is exact: one entry, the client's port. The listener's port in its place,
            // or the same connection listed twice, would count as not found.
            EXPECT_EQ(*found == std::vector<uint16_t>{pair.localPort}, c.counts)
                << c.name << ", way " << static_cast<int>(way);
        }
        // Windows names the owner of each connection, and another process's does not count; Wine names none.
        const std::optional<std::vector<uint16_t>> other = EstablishedConnections({support}, pair.port, self + 4);
        ASSERT_TRUE(other);
        EXPECT_TRUE(other->empty() || *other == std::vector<uint16_t>{pair.localPort});
    }
}

TEST(SupportLink, TheProgramsOwnLookSaysWhatItFound) {
    const LoopbackPair pair;
    {
        const SupportLook answers("127.0.0.1", pair.port, true);
        ASSERT_TRUE(WaitDone(answers));
        EXPECT_EQ(answers.Reason(), SupportReason::Answers);
        EXPECT_EQ(answers.Addresses(), std::vector<IpAddress>{kLoopback4});
        EXPECT_NE(answers.OwnPort(), 0) << "its port is known, to be left out of the table";
    }
    const uint16_t closed = pair.port;
    // With the listener gone nothing accepts on this port any more, so the same address that
    // answered above now refuses. The port number was copied first, for the looks that follow.
    closesocket(pair.listener);
    {
        const SupportLook refused("127.0.0.1", closed, true);
        ASSERT_TRUE(WaitDone(refused));
        EXPECT_EQ(refused.Reason(), SupportReason::Refused);
    }
    {
        const SupportLook named("127.0.0.1", closed, false); // the name only: no connection tried
        ASSERT_TRUE(WaitDone(named));
        // The address is still found although the port is closed, and no port of its own is
        // reported, since the look opened no connection.
        EXPECT_EQ(named.Addresses(), std::vector<IpAddress>{kLoopback4});
        EXPECT_EQ(named.OwnPort(), 0);
    }
    {
        // An IPv6 support server: looked up and tried over IPv6.
        const LoopbackPair six(Way::Ipv6);
        const SupportLook answers("::1", six.port, true);
        ASSERT_TRUE(WaitDone(answers));
        EXPECT_EQ(answers.Reason(), SupportReason::Answers) << answers.Code();
        EXPECT_EQ(answers.Addresses(), std::vector<IpAddress>{kLoopback6});
    }
    // The top-level name .invalid is reserved and never resolves. Which reason comes back depends
    // on the machine: a name server may deny the name, or none may reply.
    const SupportLook unknown("support.telemaintenance.invalid", closed, true);
    ASSERT_TRUE(WaitDone(unknown));
    EXPECT_TRUE(unknown.Reason() == SupportReason::NameUnknown ||
                unknown.Reason() == SupportReason::NameServerSilent)
        << static_cast<int>(unknown.Reason()) << " code " << unknown.Code();
    EXPECT_TRUE(unknown.Addresses().empty());
}

// With no process to watch, the server is taken to run; the channel follows the connections alone.
TEST(SupportLink, TheMonitorFollowsTheConnectionAndTheServersEnd) {
    const LoopbackPair pair;
    // A clock of the test's own. Each look moves it on by 1000, so time passes for the monitor
    // with every poll, whatever the real pace of the machine.
    uint64_t now = 1000;
    ChannelMonitor withoutProcess("127.0.0.1", pair.port, nullptr, now);
    EXPECT_TRUE(WaitUntil([&] { return withoutProcess.Look(now += 1000) == ChannelState::Linked; },
                          std::chrono::seconds(30)));
    const LoopbackPair six(Way::Ipv6);
    ChannelMonitor overIpv6("::1", six.port, nullptr, now);
    EXPECT_TRUE(WaitUntil([&] { return overIpv6.Look(now += 1000) == ChannelState::Linked; },
                          std::chrono::seconds(30)));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    // An array rather than a pointer to a literal, because CreateProcessW may write into the
    // command line it is given.
    wchar_t commandLine[] = L"cmd.exe /c exit 0";
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &child));
    CloseHandle(child.hThread);
    // The child must have ended before the monitor looks. Its handle stays valid after that, so
    // the end can still be seen through it.
    WaitForSingleObject(child.hProcess, 30000);
    ChannelMonitor ended("127.0.0.1", pair.port, child.hProcess, now);
    // The pair's connection is still open here, yet the ended process decides the state. The
    // second look shows that the state stays and is not reported just once.
    EXPECT_EQ(ended.Look(now += 1000), ChannelState::ServerEnded);
    EXPECT_EQ(ended.Look(now += 1000), ChannelState::ServerEnded);
    CloseHandle(child.hProcess);
}
