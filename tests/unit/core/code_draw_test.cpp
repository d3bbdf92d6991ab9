#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "core/code_draw.h"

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
