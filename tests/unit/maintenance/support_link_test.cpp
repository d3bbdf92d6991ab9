// The channel's link to the support server under Wine: the system's table of connections read against a
// listener and a connection of the test's own on the loopback, and the program's own look at a port.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <windows.h>

#include <vector>

#include "maintenance/support_link.h"
#include "test_support.h"

namespace {

constexpr uint32_t kLoopback = 0x0100007F; // 127.0.0.1, in the network's order

// A listener on a port of the loopback that the system chooses, and a connection of this process to it.
struct LoopbackPair {
    LoopbackPair() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = kLoopback;
        int length = sizeof at;
        bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof at);
        listen(listener, 4);
        getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length);
        port = ntohs(at.sin_port);
        client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        connected = connect(client, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
        sockaddr_in local{};
        length = sizeof local;
        getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);
        localPort = ntohs(local.sin_port);
    }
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
    const LoopbackPair pair;
    ASSERT_TRUE(pair.connected);
    const DWORD self = GetCurrentProcessId();
    const struct {
        const char* name;
        std::vector<uint32_t> addresses;
        uint16_t port;
        DWORD serverPid;
        bool counts;
    } cases[] = {
        {"the server's connection", {0x01020304, kLoopback}, pair.port, self, true},
        {"no server known", {kLoopback}, pair.port, 0, true},
        {"another address", {0x01020304}, pair.port, self, false},
        {"another port", {kLoopback}, static_cast<uint16_t>(pair.port + 1), self, false},
        {"no address yet", {}, pair.port, self, false},
    };
    for (const auto& c : cases) {
        const std::vector<uint16_t> found = EstablishedConnections(c.addresses, c.port, c.serverPid);
        EXPECT_EQ(found == std::vector<uint16_t>{pair.localPort}, c.counts) << c.name;
    }
    // Windows names the owner of each connection, and another process's does not count; Wine names none.
    const std::vector<uint16_t> other = EstablishedConnections({kLoopback}, pair.port, self + 4);
    EXPECT_TRUE(other.empty() || other == std::vector<uint16_t>{pair.localPort});
}

TEST(SupportLink, TheProgramsOwnLookSaysWhatItFound) {
    const LoopbackPair pair;
    {
        const SupportLook answers("127.0.0.1", pair.port, true);
        ASSERT_TRUE(WaitDone(answers));
        EXPECT_EQ(answers.Reason(), SupportReason::Answers);
        EXPECT_EQ(answers.Addresses(), std::vector<uint32_t>{kLoopback});
        EXPECT_NE(answers.OwnPort(), 0) << "its port is known, to be left out of the table";
    }
    const uint16_t closed = pair.port;
    closesocket(pair.listener);
    {
        const SupportLook refused("127.0.0.1", closed, true);
        ASSERT_TRUE(WaitDone(refused));
        EXPECT_EQ(refused.Reason(), SupportReason::Refused);
    }
    {
        const SupportLook named("127.0.0.1", closed, false); // the name only: no connection tried
        ASSERT_TRUE(WaitDone(named));
        EXPECT_EQ(named.Addresses(), std::vector<uint32_t>{kLoopback});
        EXPECT_EQ(named.OwnPort(), 0);
    }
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
    uint64_t now = 1000;
    ChannelMonitor withoutProcess("127.0.0.1", pair.port, nullptr, now);
    EXPECT_TRUE(WaitUntil([&] { return withoutProcess.Look(now += 1000) == ChannelState::Linked; },
                          std::chrono::seconds(30)));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    wchar_t commandLine[] = L"cmd.exe /c exit 0";
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &child));
    CloseHandle(child.hThread);
    WaitForSingleObject(child.hProcess, 30000);
    ChannelMonitor ended("127.0.0.1", pair.port, child.hProcess, now);
    EXPECT_EQ(ended.Look(now += 1000), ChannelState::ServerEnded);
    EXPECT_EQ(ended.Look(now += 1000), ChannelState::ServerEnded);
    CloseHandle(child.hProcess);
}
