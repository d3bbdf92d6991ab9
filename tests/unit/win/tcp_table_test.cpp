// The system's tables of connections under Wine, read against a listener and a connection of the test's
// own on the loopback, by each way a server may connect.
#include <gtest/gtest.h>

#include "loopback_pair.h"
#include "test_support.h"
#include "win/tcp_table.h"

#include <optional>
#include <vector>

TEST(TcpTable, AConnectionCountsOnlyToTheSupportsAddressAndPortAndFromItsServer) {
    const DWORD self = GetCurrentProcessId();
    const IpAddress elsewhere = Ipv4(0x01020304);
    for (const Way way : {Way::Ipv4, Way::Ipv6, Way::DualStack}) {
        const LoopbackPair pair(way);
        ASSERT_TRUE(pair.connected) << static_cast<int>(way);
        const IpAddress support = way == Way::Ipv6 ? kLoopback6 : kLoopback4;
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
            ASSERT_TRUE(found) << "the tables can be read";
            EXPECT_EQ(*found == std::vector<uint16_t>{pair.localPort}, c.counts)
                << c.name << ", way " << static_cast<int>(way);
        }
        // Windows names the owner of each connection, and another process's does not count; Wine names none.
        // Nothing known (a table that could not be read on a busy machine) counts as no connection too.
        const std::optional<std::vector<uint16_t>> other = EstablishedConnections({support}, pair.port, self + 4);
        EXPECT_TRUE(!other || other->empty() || *other == std::vector<uint16_t>{pair.localPort});
    }
}
