#include "core/channel_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using S = ChannelState;

// One look of the window at the channel, and what it must show after it.
struct Step {
    uint64_t atMs;
    bool serverRuns;
    bool linked;
    bool reasonDue;   // TakeReasonDue answers true at this look
    bool reasonFound; // the caller's look at the support server ends here
    S shown;
};

void Follow(const char* name, uint64_t launchMs, const std::vector<Step>& steps) {
    ChannelWatch watch(launchMs);
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(std::string(name) + ", step " + std::to_string(i));
        watch.Observe(s.atMs, s.serverRuns, s.linked);
        if (s.reasonFound)
            watch.ReasonFound();
        EXPECT_EQ(watch.TakeReasonDue(s.atMs), s.reasonDue);
        EXPECT_EQ(watch.State(), s.shown);
    }
}
} // namespace

TEST(ChannelWatch, FollowsTheServersConnection) {
    Follow("linked, dropped, linked again", 1000,
           {{1000, true, false, false, false, S::Connecting},
            {2000, true, true, false, false, S::Linked},
            {60000, true, true, false, false, S::Linked}, // linked: no wait runs out
            {61000, true, false, false, false, S::Connecting},
            {90999, true, false, false, false, S::Connecting},
            {91000, true, false, true, false, S::Connecting},    // 30 s after the drop, not after the launch
            {92000, true, true, false, true, S::Linked},         // a reason that comes too late is ignored
            {93000, true, false, false, false, S::Connecting}}); // a new wait, a new reason later
    Follow("never linked", 5000,
           {{5000, true, false, false, false, S::Connecting},
            {34999, true, false, false, false, S::Connecting},
            {35000, true, false, true, false, S::Connecting},
            {36000, true, false, false, false, S::Connecting}, // asked once per wait
            {40000, true, false, false, true, S::Unreachable},
            {80000, true, false, false, false, S::Unreachable},
            {81000, true, true, false, false, S::Linked}});
    Follow("a clock behind the launch", 10000, {{9000, true, false, false, false, S::Connecting}});
}

TEST(ChannelWatch, AServerThatEndedStaysEnded) {
    Follow("ended while linked", 0,
           {{1000, true, true, false, false, S::Linked},
            {2000, false, true, false, false, S::ServerEnded},
            {40000, true, true, false, false, S::ServerEnded}});
    Follow("ended while waiting", 0,
           {{31000, true, false, true, false, S::Connecting},
            {32000, false, false, false, true, S::ServerEnded}});
}

// When the system's tables cannot be read, the window cannot know: it says the server is connecting,
// never linked nor a reason found before, and gives the server its whole wait again from there.
TEST(ChannelWatch, WhatCannotBeToldIsConnectingAndStartsTheWaitAgain) {
    ChannelWatch watch(0);
    EXPECT_EQ(watch.Observe(1000, true, true), S::Linked);
    watch.CannotTell(2000);
    EXPECT_EQ(watch.State(), S::Connecting);
    EXPECT_FALSE(watch.TakeReasonDue(31999));
    EXPECT_TRUE(watch.TakeReasonDue(32000));
    watch.CannotTell(33000); // the reason asked for no longer counts
    watch.ReasonFound();
    EXPECT_EQ(watch.State(), S::Connecting);
    EXPECT_FALSE(watch.TakeReasonDue(62999));
    EXPECT_TRUE(watch.TakeReasonDue(63000));
    EXPECT_EQ(watch.Observe(64000, false, false), S::ServerEnded);
    watch.CannotTell(65000);
    EXPECT_EQ(watch.State(), S::ServerEnded) << "an ended server stays ended";
}
