#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "core/transfer_pace.h"

namespace {
constexpr uint64_t kKiB = 1024;

struct Step {
    uint64_t atMs;
    uint64_t bytes; // received just before `atMs`, then the floor is asked
};

// Feeds the steps in order, looking again at each window's end in between as a transfer waiting for
// data does; gives the time at which the floor first gave way.
std::optional<uint64_t> FirstFailure(uint64_t minBytes, uint64_t windowMs, const std::vector<Step>& steps) {
    RateFloor floor(minBytes, windowMs, 0);
    for (const Step& s : steps) {
        while (floor.WindowEnd() < s.atMs) {
            const uint64_t end = floor.WindowEnd();
            if (!floor.Holds(end))
                return end;
        }
        floor.Received(s.bytes);
        if (!floor.Holds(s.atMs))
            return s.atMs;
    }
    return std::nullopt;
}

std::vector<Step> Regular(uint64_t everyMs, uint64_t bytes, uint64_t untilMs, uint64_t fromMs = 0) {
    std::vector<Step> steps;
    for (uint64_t t = fromMs + everyMs; t <= untilMs; t += everyMs)
        steps.push_back({t, bytes});
    return steps;
}

TEST(RateFloor, GivesUpOnlyAfterAWholeWindowShortOfTheMinimum) {
    // The product's floor: 60 KiB in every minute.
    const uint64_t min = 60 * kKiB, window = 60000;
    std::vector<Step> fastThenStalled = {{1000, 10 * 1024 * kKiB}};
    for (const Step& s : Regular(1000, 0, 300000, 1000))
        fastThenStalled.push_back(s);
    std::vector<Step> exactly = {{59999, min - 1}, {60000, 1}, {119999, min}, {120000, 0}};
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::optional<uint64_t> fails;
        uint64_t minBytes = 60 * kKiB;
    } cases[] = {
        {"a byte every 29 s", Regular(29000, 1, 600000), 60000},
        {"a slow but real link, 2 KiB/s for an hour", Regular(500, kKiB, 3600000), std::nullopt},
        // A whole-transfer average would keep this one alive for hours.
        {"a fast start, then a stall", fastThenStalled, 120000},
        {"exactly the minimum in each window", exactly, std::nullopt},
        {"one byte short", {{59999, min - 1}, {60000, 0}}, 60000},
        {"nothing, but the first window has not ended", {{59999, 0}}, std::nullopt},
        // The smallest floor there is: a byte in each window holds, a window without one does not.
        {"a floor of 1 byte, a byte each window", Regular(60000, 1, 600000), std::nullopt, 1},
        {"a floor of 1 byte, an empty window", {{60000, 1}, {120000, 0}}, 120000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstFailure(c.minBytes, window, c.steps), c.fails);
    }
}

TEST(RateFloor, TellsWhenToLookAgainAndCanBeTurnedOff) {
    RateFloor floor(100, 1000, 5000);
    EXPECT_EQ(floor.WindowEnd(), 6000u);
    floor.Received(100);
    // Asked late (the window's thread was busy): judged on all it got, the next window starts then.
    EXPECT_TRUE(floor.Holds(6500));
    EXPECT_EQ(floor.WindowEnd(), 7500u);
    floor.Received(99);
    EXPECT_TRUE(floor.Holds(7499));
    EXPECT_FALSE(floor.Holds(7500));

    RateFloor off(0, 1000, 5000);
    EXPECT_TRUE(off.Holds(1000000));
    EXPECT_EQ(off.WindowEnd(), std::numeric_limits<uint64_t>::max());
    // A window that would end past the clock's range never ends.
    RateFloor distant(1, std::numeric_limits<uint64_t>::max(), 5);
    EXPECT_EQ(distant.WindowEnd(), std::numeric_limits<uint64_t>::max());
    EXPECT_TRUE(distant.Holds(std::numeric_limits<uint64_t>::max() - 1));
}
} // namespace
