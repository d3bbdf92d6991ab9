// The program's own probe of the support server under Wine, against listeners of the test's own.
#include <gtest/gtest.h>

#include "loopback_pair.h"
#include "test_support.h"
#include "maintenance/support_probe.h"

#include <vector>

namespace {
// Runs the support probe against a port that listens, the same port once closed, an IPv6 listener
// and a name that cannot exist, and checks the reason and addresses for each. The probe needs time
// to finish, so each step waits for Done, for up to 30 seconds, before reading anything.
bool WaitDone(const SupportProbe& look) {
    return WaitUntil([&] { return look.Done(); }, std::chrono::seconds(30));
}
} // namespace

TEST(SupportProbe, SaysWhatItFound) {
    const LoopbackPair pair;
    {
        const SupportProbe answers("127.0.0.1", pair.port, true);
        ASSERT_TRUE(WaitDone(answers));
        EXPECT_EQ(answers.Reason(), SupportReason::Answers);
        EXPECT_EQ(answers.Addresses(), std::vector<IpAddress>{kLoopback4});
        EXPECT_NE(answers.OwnPort(), 0) << "its port is known, to be left out of the table";
    }
    const uint16_t closed = pair.port;
    // From here on the port has no listener, which turns the answer into a refusal; the successful
    // probe therefore has to come first.
    closesocket(pair.listener);
    {
        const SupportProbe refused("127.0.0.1", closed, true);
        ASSERT_TRUE(WaitDone(refused));
        EXPECT_EQ(refused.Reason(), SupportReason::Refused);
    }
    {
        const SupportProbe named("127.0.0.1", closed, false); // the name only: no connection tried
        ASSERT_TRUE(WaitDone(named));
        EXPECT_EQ(named.Addresses(), std::vector<IpAddress>{kLoopback4});
        // Zero stands for no port of its own: with false as third argument the probe opens no
        // connection.
        EXPECT_EQ(named.OwnPort(), 0);
    }
    {
        // An IPv6 support server: looked up and tried over IPv6.
        const LoopbackPair six(Way::Ipv6);
        const SupportProbe answers("::1", six.port, true);
        ASSERT_TRUE(WaitDone(answers));
        EXPECT_EQ(answers.Reason(), SupportReason::Answers) << answers.Code();
        EXPECT_EQ(answers.Addresses(), std::vector<IpAddress>{kLoopback6});
    }
    const SupportProbe unknown("support.telemaintenance.invalid", closed, true);
    ASSERT_TRUE(WaitDone(unknown));
    // Both reasons are right for a name under .invalid, depending on whether a name server is
    // there to deny it.
    EXPECT_TRUE(unknown.Reason() == SupportReason::NameUnknown ||
                unknown.Reason() == SupportReason::NameServerSilent)
        << static_cast<int>(unknown.Reason()) << " code " << unknown.Code();
    EXPECT_TRUE(unknown.Addresses().empty());
}
