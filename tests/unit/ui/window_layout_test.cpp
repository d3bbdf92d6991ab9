// Centring on the primary screen, under Wine's virtual display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ui/window_layout.h"

#include "win/unique_handle.h"

TEST(WindowLayout, CentresOnThePrimaryScreenWithinAPixel) {
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(screenW, 2);
    const struct {
        int width, height;
    } sizes[] = {{0, 0}, {1, 1}, {401, 300}, {screenW, screenH}, {screenW + 3, screenH + 2}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        const RECT place = CentredOnPrimaryScreen(s.width, s.height);
        EXPECT_EQ(place.right - place.left, s.width);
        EXPECT_EQ(place.bottom - place.top, s.height);
        // Twice the distance from the screen's middle: 0, or 1 when the sizes differ by an odd number.
        EXPECT_EQ(std::abs(place.left + place.right - screenW), (screenW - s.width) % 2 != 0 ? 1 : 0);
        EXPECT_EQ(std::abs(place.top + place.bottom - screenH), (screenH - s.height) % 2 != 0 ? 1 : 0);
    }

    const UniqueWindow window(
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(window);
    CentreOnPrimaryScreen(window.get(), 401, 300);
    RECT placed{};
    ASSERT_TRUE(GetWindowRect(window.get(), &placed));
    const RECT expected = CentredOnPrimaryScreen(401, 300);
    EXPECT_EQ(placed.left, expected.left);
    EXPECT_EQ(placed.top, expected.top);
    EXPECT_EQ(placed.right, expected.right);
    EXPECT_EQ(placed.bottom, expected.bottom);
}
