#include <gtest/gtest.h>

#include <string>

#include "core/countdown.h"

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
