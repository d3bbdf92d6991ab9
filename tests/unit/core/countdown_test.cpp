#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/code_draw.h"
#include "core/countdown.h"
#include "core/process_name.h"
#include "core/server_parameters.h"

TEST(CountdownText, MinutesAndSecondsSpentAndLeft) {
    struct Case {
        int32_t elapsed, limit;
        const char* text;
    } cases[] = {
        {130, 7200, "2'10'' / 117'50''"},
        {600, 7200, "10'0'' / 110'0''"},
        {7200, 7200, "120'0'' / 0'0''"},
        {10, 7200, "0'10'' / 119'50''"},
        {10, 21600, "0'10'' / 359'50''"}, // two extensions before the start
        {7210, 7200, "120'10'' / 0'-10''"},
        {INT32_MAX, INT32_MIN, "35791394'7'' / -71582788'-15''"}, // no overflow
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountdownText(c.elapsed, c.limit), c.text) << c.elapsed << " of " << c.limit;
}

TEST(TimeLimit, ExtensionStopsAtTheLargestValue) {
    EXPECT_EQ(ExtendedTimeLimit(7200, 7200), 14400);
    EXPECT_EQ(ExtendedTimeLimit(INT32_MAX - 7200, 7200), INT32_MAX);
    EXPECT_EQ(ExtendedTimeLimit(INT32_MAX - 7199, 7200), INT32_MAX);
    EXPECT_EQ(ExtendedTimeLimit(INT32_MAX, 7200), INT32_MAX);
    // Pressing F5 far more often than anyone would never wraps to a negative limit.
    int32_t limit = 7200;
    for (int i = 0; i < 300000; ++i)
        limit = ExtendedTimeLimit(limit, 7200);
    EXPECT_EQ(limit, INT32_MAX);
}

TEST(CountdownTick, FollowsTheClockAndRefreshesOnEveryTenReachedOrPassed) {
    struct Case {
        int32_t previous;
        int64_t clock;
        int32_t limit;
        CountdownTick expected;
    } cases[] = {
        {0, 1, 7200, {1, false, false}},
        {9, 10, 7200, {10, true, false}},        // the regular refresh
        {10, 10, 7200, {10, false, false}},      // no second refresh for the same ten
        {8, 13, 7200, {13, true, false}},        // ticks lost: the ten passed over still refreshes
        {13, 13, 7200, {13, false, false}},      // a tick that came early changes nothing
        {7195, 7200, 7200, {7200, true, false}}, // the limit itself is still allowed
        {7200, 7201, 7200, {7201, false, true}}, // one second past it: expiry
        {40, 9000, 7200, {9000, true, true}},    // the computer slept through the end
        {5, 3, 7200, {5, false, false}},         // a clock reading behind the count never goes back
        {0, int64_t{1} << 40, INT32_MAX, {INT32_MAX, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.previous) + " then clock " + std::to_string(c.clock));
        const CountdownTick tick = NextCountdownTick(c.previous, c.clock, c.limit);
        EXPECT_EQ(tick.elapsed, c.expected.elapsed);
        EXPECT_EQ(tick.refresh, c.expected.refresh);
        EXPECT_EQ(tick.expired, c.expected.expired);
    }
}

TEST(ServerParameters, ExactBytesForTheSupportServer) {
    EXPECT_EQ(ServerParameters("4711", "support.example", 5500),
              " -id:4711 -autoreconnect -connect support.example:5500 -run ");
    EXPECT_EQ(ServerParameters("1000", "127.0.0.1", 5500),
              " -id:1000 -autoreconnect -connect 127.0.0.1:5500 -run ");
}

TEST(ProcessNameMatches, FinalComponentOrWholeNameAsciiCaseFolded) {
    struct Case {
        const char* listed;
        bool matches;
    } cases[] = {
        {"winvnc.exe", true},
        {"WINVNC.EXE", true},
        {"WinVNC.exe", true},
        {"C:\\Program Files\\Maint\\winvnc.exe", true},
        {"\\Device\\HarddiskVolume1\\Maint\\WINVNC.exe", true},
        {"C:winvnc.exe", true},
        {"winvnc.exe.bak", false},
        {"mywinvnc.exe", false},
        {"winvnc", false},
        {"C:\\Maint\\winvnc.exe\\", false},
        {"C:\\Maint\\my winvnc.exe", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessNameMatches(c.listed, "winvnc.exe"), c.matches) << c.listed;

    // Only ASCII letters fold: other bytes (UTF-8 of accented letters) must match as they are.
    EXPECT_FALSE(ProcessNameMatches("C:\\x\\Télé.exe", "TÉLÉ.EXE"));
    EXPECT_TRUE(ProcessNameMatches("C:\\x\\télé.exe", "TéLé.EXE"));
    // The whole listed name counts too, whatever separators it holds.
    EXPECT_TRUE(ProcessNameMatches("c:\\maint\\winvnc.exe", "C:\\MAINT\\WINVNC.EXE"));
}

TEST(DrawCode, RejectsTheIncompleteLastBlockOfTheRange) {
    // 2^32 = 477271 * 8999 + 5567: the top 5567 values would favour the lowest codes.
    const std::vector<uint32_t> values = {0xFFFFFFFFu, 4294967296u - 5567u, 4294967296u - 5568u, 0u};
    size_t next = 0;
    const auto source = [&] { return values.at(next++); };
    EXPECT_EQ(DrawCodeFrom(source), 9998u); // the last accepted value
    EXPECT_EQ(next, 3u);
    EXPECT_EQ(DrawCodeFrom(source), 1000u);
    const std::vector<uint32_t> top = {8998u, 8999u};
    next = 0;
    const auto edges = [&] { return top.at(next++); };
    EXPECT_EQ(DrawCodeFrom(edges), 9998u);
    EXPECT_EQ(DrawCodeFrom(edges), 1000u);
}

TEST(DrawCode, RealRandomSourceCoversExactlyTheFourDigitRange) {
    std::random_device device;
    const auto source = [&] { return static_cast<uint32_t>(device()); };
    std::set<uint32_t> seen;
    for (int i = 0; i < 200000; ++i) {
        const uint32_t code = DrawCodeFrom(source);
        ASSERT_GE(code, 1000u);
        ASSERT_LE(code, 9998u);
        seen.insert(code);
    }
    // 200000 draws miss a given code with probability e^-22: every code, both ends included, shows up.
    EXPECT_EQ(seen.size(), 8999u);
}
