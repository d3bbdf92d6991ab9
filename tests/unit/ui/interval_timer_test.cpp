// The window's interval timer under Wine: what Enable gives back when Windows starts the ticks, and when
// it cannot.
#include <gtest/gtest.h>

#include <windows.h>

#include "ui/interval_timer.h"

namespace {
// A window of the system's own class that is never shown: the owner the timer's messages go to.
class Owner {
public:
    Owner()
        : hwnd(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
    ~Owner() { DestroyWindow(hwnd); }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    const HWND hwnd;
};
} // namespace

TEST(IntervalTimer, EnableGivesTheReasonWindowsCannotStartTheTicks) {
    const Owner owner;
    ASSERT_TRUE(owner.hwnd);
    const struct {
        const char* name;
        DWORD lastError; // what the starter leaves in GetLastError when it fails
        DWORD expected;
    } cases[] = {
        {"out of quota", ERROR_NOT_ENOUGH_QUOTA, ERROR_NOT_ENOUGH_QUOTA},
        {"out of resources", ERROR_NO_SYSTEM_RESOURCES, ERROR_NO_SYSTEM_RESOURCES},
        {"a failure without a reason", ERROR_SUCCESS, ERROR_GEN_FAILURE},
    };
    for (const auto& c : cases) {
        IntervalTimer timer(7, 1000);
        int starts = 0;
        timer.Attach(owner.hwnd, [&](HWND, UINT_PTR, UINT) -> UINT_PTR {
            ++starts;
            SetLastError(c.lastError);
            return 0;
        });
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(timer.Enable(), c.expected) << c.name;
        EXPECT_FALSE(timer.Enabled()) << c.name;
        EXPECT_EQ(timer.Enable(), c.expected) << c.name << ": a later call tries again";
        EXPECT_EQ(starts, 2) << c.name;
    }
}

TEST(IntervalTimer, EnableStartsTheTicksOnce) {
    const Owner owner;
    ASSERT_TRUE(owner.hwnd);
    IntervalTimer timer(7, 10);
    timer.Attach(owner.hwnd);             // Windows' own SetTimer
    SetLastError(ERROR_NOT_ENOUGH_QUOTA); // a stale reason from before must not be taken for a failure
    EXPECT_EQ(timer.Enable(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Enable(), static_cast<DWORD>(ERROR_SUCCESS)) << "already running";
    MSG msg{};
    const ULONGLONG giveUpAt = GetTickCount64() + 5000;
    bool ticked = false;
    while (!ticked && GetTickCount64() < giveUpAt) {
        if (PeekMessageW(&msg, owner.hwnd, WM_TIMER, WM_TIMER, PM_REMOVE))
            ticked = msg.wParam == 7;
        else
            Sleep(5);
    }
    EXPECT_TRUE(ticked) << "the owner receives the ticks";
    timer.Disable();
    EXPECT_FALSE(timer.Enabled());
}
