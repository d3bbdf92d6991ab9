// The scope guard: its clean-up runs on every way out of the scope, and not at all once released.
#include <gtest/gtest.h>

#include <stdexcept>

#include "win/scope_exit.h"

TEST(ScopeExit, RunsOnEveryWayOutUnlessReleased) {
    int runs = 0;
    {
        const ScopeExit guard([&] { ++runs; });
    }
    EXPECT_EQ(runs, 1);
    try {
        const ScopeExit guard([&] { ++runs; });
        throw std::runtime_error("left by an exception");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(runs, 2);
    {
        ScopeExit guard([&] { ++runs; });
        guard.Release();
    }
    EXPECT_EQ(runs, 2);
}
