// The hot look's rule, on a window of the active program: the pointer on the label, the button up.
#include <gtest/gtest.h>

#include "test_support.h"
#include "ui/hot_tracking.h"
#include "win/unique_handle.h"

namespace {

// Drives HotTracking with pointer positions and button states over a real label window and checks
// both what each call returns and what Hot says afterwards. The return value tells whether the
// look changed, while Hot gives the look itself. Update takes the pointer in screen coordinates,
// whereas the mouse handlers take it in the label's own. The look is meant for the active program
// only, so the parent window must be in the foreground before a test begins.
class HotTrackingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(parent);
        ASSERT_TRUE(label);
        SetForegroundWindow(parent.get());
        // The change of foreground window may not be visible at once, so it is waited for; without
        // it the cases that expect the hot look could fail.
        ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == parent.get(); }));
    }
    // A point of the label's client area on the screen.
    POINT OnScreen(POINT client) const {
        ClientToScreen(label, &client);
        return client;
    }

    // Has to be declared before the label, whose initialiser already needs this handle.
    UniqueWindow parent{CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr)};
    // A plain handle is enough: Windows destroys a child window together with its parent.
    HWND label = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 100, 40, 80, 20, parent.get(),
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
};

} // namespace

TEST_F(HotTrackingTest, HotWhileThePointerRestsOnTheLabelWithTheButtonUp) {
    // The label is 80 by 20, so its points run from 0 to 79 and from 0 to 19: {79, 19} is the last
    // one inside and {80, 5} the first one past the right edge.
    const struct {
        const char* what;
        bool enabled;
        POINT client;
        bool buttonDown;
        bool hot;
    } cases[] = {
        {"inside", true, {5, 5}, false, true},
        {"bottom right corner", true, {79, 19}, false, true},
        {"just past the right edge", true, {80, 5}, false, false},
        {"above", true, {5, -1}, false, false},
        {"button down", true, {5, 5}, true, false},
        {"no hot look asked for", false, {5, 5}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HotTracking tracking;
        tracking.Enable(c.enabled);
        // Tracking starts cold, so the first call reports a change exactly when the look turns
        // hot. The same sample again must report none, even though the look may still be hot.
        EXPECT_EQ(tracking.Update(label, {OnScreen(c.client), c.buttonDown}), c.hot) << "a change told";
        EXPECT_EQ(tracking.Hot(), c.hot);
        EXPECT_FALSE(tracking.Update(label, {OnScreen(c.client), c.buttonDown})) << "nothing changed";

        // A fresh object, so that the mouse message also starts from cold and its return value can
        // be compared with the same expectation.
        HotTracking moved;
        moved.Enable(c.enabled);
        EXPECT_EQ(moved.OnMouseMove(label, c.client, c.buttonDown), c.hot);
        EXPECT_EQ(moved.Hot(), c.hot);
    }
}

TEST_F(HotTrackingTest, AClickAndTheLeaveEndTheLookAndTheReleaseOnTheLabelBringsItBack) {
    HotTracking tracking;
    tracking.Enable(true);
    ASSERT_TRUE(tracking.OnMouseMove(label, {5, 5}, false));
    EXPECT_TRUE(tracking.OnButtonDown());
    EXPECT_FALSE(tracking.Hot()) << "pressed";
    EXPECT_TRUE(tracking.OnButtonUp(label, {5, 5}));
    EXPECT_TRUE(tracking.Hot()) << "released on the label";
    EXPECT_TRUE(tracking.OnButtonDown());
    // The press has already ended the look, so a release at x = 200, outside the 80 wide label,
    // changes nothing and returns false.
    EXPECT_FALSE(tracking.OnButtonUp(label, {200, 5}));
    EXPECT_FALSE(tracking.Hot()) << "released away from it";
    ASSERT_TRUE(tracking.OnMouseMove(label, {5, 5}, false));
    EXPECT_TRUE(tracking.OnMouseLeave());
    EXPECT_FALSE(tracking.Hot()) << "the pointer left";
    // Brings the look back after the leave, so that Reset has something to end.
    ASSERT_TRUE(tracking.Update(label, {OnScreen({5, 5}), false}));
    tracking.Reset();
    EXPECT_FALSE(tracking.Hot()) << "the window went";
}
