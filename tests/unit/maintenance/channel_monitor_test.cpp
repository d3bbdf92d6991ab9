// The open channel's monitor under Wine: a real connection on the loopback, over IPv4 and IPv6, and a
// server that ended.
#include <gtest/gtest.h>

#include "loopback_pair.h"
#include "test_support.h"
#include "maintenance/channel_monitor.h"

#include <optional>

// With no process to watch, the server is taken to run; the channel follows the connections alone.
TEST(ChannelMonitor, TheMonitorFollowsTheConnectionAndTheServersEnd) {
    const LoopbackPair pair;
    uint64_t now = 1000;
    ChannelMonitor withoutProcess("127.0.0.1", pair.port, nullptr, now);
    EXPECT_TRUE(WaitUntil([&] { return (withoutProcess.Poll(now += 1000), withoutProcess.State() == ChannelState::Linked); },
                          std::chrono::seconds(30)));
    const LoopbackPair six(Way::Ipv6);
    ChannelMonitor overIpv6("::1", six.port, nullptr, now);
    EXPECT_TRUE(WaitUntil([&] { return (overIpv6.Poll(now += 1000), overIpv6.State() == ChannelState::Linked); },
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
    EXPECT_EQ(ended.Poll(now += 1000), ChannelState::ServerEnded);
    EXPECT_EQ(ended.Poll(now += 1000), std::nullopt) << "a change is given once";
    EXPECT_EQ(ended.State(), ChannelState::ServerEnded);
    CloseHandle(child.hProcess);
}
