// Tab among a window's commands under Wine: the order, the focus cue, and the focus given back.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ui/label.h"
#include "ui/tab_order.h"
#include "ui/window_layout.h"

TEST(TabOrder, NextStopGoesRoundBothWays) {
    struct Case {
        size_t count;
        std::optional<size_t> current;
        bool backwards;
        size_t next;
    };
    const Case cases[] = {
        {4, std::nullopt, false, 0},
        {4, std::nullopt, true, 3},
        {4, 0, false, 1},
        {4, 3, false, 0},
        {4, 0, true, 3},
        {4, 2, true, 1},
        {1, 0, false, 0},
        {1, 0, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextTabStop(c.count, c.current, c.backwards), c.next)
            << c.count << " stops, from " << (c.current ? static_cast<int>(*c.current) : -1)
            << (c.backwards ? " backwards" : "");
}

namespace {

MSG KeyFor(HWND hwnd, WPARAM key) {
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = key;
    return msg;
}

bool FocusCueHidden(HWND hwnd) {
    return (SendMessageW(hwnd, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) != 0;
}

} // namespace

TEST(TabOrder, TabMovesTheFocusAmongTheStopsAndShowsTheCue) {
    const HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(window);
    const HWND elsewhere = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                           GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(window);
    SetFocus(window);
    {
        Label first, second, inert;
        first.Create(window, Place(0, 0, 90, 20), "Un", LabelStyle{}, nullptr, [] {});
        second.Create(window, Place(100, 0, 90, 20), "Deux", LabelStyle{}, nullptr, [] {});
        inert.Create(window, Place(200, 0, 90, 20), "Trois", LabelStyle{});
        TabOrder order;
        order.Set(window, {second.Handle(), first.Handle()});
        BOOL cuesAlways = FALSE;
        SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &cuesAlways, 0);
        EXPECT_EQ(FocusCueHidden(first.Handle()), !cuesAlways) << "the cue follows the system's setting";

        EXPECT_FALSE(order.PreTranslate(KeyFor(window, 'A')));
        EXPECT_FALSE(order.PreTranslate(KeyFor(elsewhere, VK_TAB))) << "a Tab for another window";
        EXPECT_EQ(GetFocus(), window);

        EXPECT_TRUE(order.PreTranslate(KeyFor(window, VK_TAB)));
        EXPECT_EQ(GetFocus(), second.Handle())
            << "the first stop is the first of the order, not of the window";
        EXPECT_FALSE(FocusCueHidden(second.Handle()));
        EXPECT_FALSE(FocusCueHidden(first.Handle()));
        EXPECT_TRUE(order.PreTranslate(KeyFor(second.Handle(), VK_TAB)));
        EXPECT_EQ(GetFocus(), first.Handle());
        EXPECT_TRUE(order.PreTranslate(KeyFor(first.Handle(), VK_TAB)));
        EXPECT_EQ(GetFocus(), second.Handle()) << "round again";

        // Deactivated and activated again: the stop keeps the focus, not the window.
        SetFocus(window);
        EXPECT_TRUE(order.OnActivate(MAKEWPARAM(WA_ACTIVE, 0)));
        EXPECT_EQ(GetFocus(), second.Handle());
        EXPECT_FALSE(order.OnActivate(MAKEWPARAM(WA_INACTIVE, 0)));
    }
    DestroyWindow(elsewhere);
    DestroyWindow(window);
}

TEST(TabOrder, BeforeAnyTabTheActivationIsLeftToTheSystem) {
    TabOrder order;
    const HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    order.Set(window, {});
    EXPECT_FALSE(order.OnActivate(MAKEWPARAM(WA_ACTIVE, 0)));
    EXPECT_FALSE(order.PreTranslate(KeyFor(window, VK_TAB))) << "no stops: Tab is not taken";
    DestroyWindow(window);
}
