#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/message_pump.h"
#include "ui/window.h"
#include "win/win32_error.h"
#include "win/window_class.h"

namespace {

// A window holding two buttons in its Tab order; it records the messages of the step that reach it, and
// its PreTranslateMessage takes those of one kind.
class StepProbe : public Window {
public:
    UINT taken = 0;
    std::vector<UINT> seen; // WM_APP, WM_KEYDOWN and WM_CHAR, as they reached it
    HWND first = nullptr;
    HWND second = nullptr;

    StepProbe() {
        static const WindowClass windowClass(L"TelemaintStepProbe", &WindowProcedure);
        CreateHandle(windowClass, L"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr,
                     "Impossible de créer la sonde");
        for (HWND* button : {&first, &second})
            *button = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 50, 20,
                                      Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~StepProbe() override { Destroy(); }

private:
    bool PreTranslateMessage(const MSG& msg) override { return msg.message == taken; }
    LRESULT OnKeyDown(WORD) override {
        seen.push_back(WM_KEYDOWN);
        return Default();
    }
    LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_APP || msg == WM_CHAR)
            seen.push_back(msg);
        return Window::OnMessage(msg, wp, lp);
    }
};

// The step every loop of the program takes: what a message does depends on neither the loop nor the way
// it came, so a key, a posted message or a screen reader's request reaches a command in each loop alike.
TEST(DispatchLoopMessage, OffersTranslatesAndDispatchesEachMessageOnce) {
    enum Target { kProbe, kFirstButton, kSecondButton };
    const struct {
        const char* name;
        UINT message;
        WPARAM wp;
        Target target;
        bool inDialog; // the probe's keyboard handling is offered the message
        UINT taken;    // what the probe's PreTranslateMessage takes
        std::vector<UINT> seen;
        Target focusAfter;
    } cases[] = {
        {"dispatched", WM_APP, 0, kProbe, false, 0, {WM_APP}, kFirstButton},
        {"taken before it is dispatched", WM_APP, 0, kProbe, false, WM_APP, {}, kFirstButton},
        {"a key translated into its character",
         WM_KEYDOWN,
         'A',
         kProbe,
         false,
         0,
         {WM_KEYDOWN, WM_CHAR},
         kFirstButton},
        {"Tab moves the focus in a dialog", WM_KEYDOWN, VK_TAB, kFirstButton, true, 0, {}, kSecondButton},
        {"Tab goes to its window outside a dialog",
         WM_KEYDOWN,
         VK_TAB,
         kFirstButton,
         false,
         0,
         {},
         kFirstButton},
        {"taken before the dialog sees it",
         WM_KEYDOWN,
         VK_TAB,
         kFirstButton,
         true,
         WM_KEYDOWN,
         {},
         kFirstButton},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepProbe probe;
        probe.taken = c.taken;
        SetFocus(probe.first);
        const HWND target = c.target == kProbe ? probe.Handle() : probe.first;
        // The scan code of the key, so that translating it gives its character.
        const auto scanCode = static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(c.wp), MAPVK_VK_TO_VSC));
        MSG msg{};
        msg.hwnd = target;
        msg.message = c.message;
        msg.wParam = c.wp;
        msg.lParam = 1 | (scanCode << 16);
        EXPECT_TRUE(DispatchLoopMessage(msg, c.inDialog ? probe.Handle() : nullptr));
        PumpMessagesUntil(nullptr, 0); // what the step posted: a translated key's character
        EXPECT_EQ(probe.seen, c.seen);
        EXPECT_EQ(GetFocus(), c.focusAfter == kSecondButton ? probe.second : probe.first);
    }
}

// A quit ends the loop that takes it and stays posted, with its code, for each loop outside that one.
TEST(DispatchLoopMessage, AQuitEndsTheLoopAndIsPostedAgain) {
    MSG msg{};
    msg.message = WM_QUIT;
    msg.wParam = 7;
    EXPECT_FALSE(DispatchLoopMessage(msg));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "posted once";
}

// A wait the system refuses ends at once in its reason: taken for a time-out, it would be waited out in
// full, and a caller would go on as if nothing had arrived.
TEST(PumpMessagesUntil, AWaitTheSystemRefusesIsAFailureNotATimeOut) {
    // No handle of this process has such a value: handles are small multiples of four.
    const auto gone = reinterpret_cast<HANDLE>(uintptr_t{0x7FFF0000});
    const ULONGLONG start = GetTickCount64();
    try {
        PumpMessagesUntil(gone, 3000);
        ADD_FAILURE() << "no failure";
    } catch (const Win32Error& e) {
        EXPECT_EQ(e.Code(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(std::string(e.what()).rfind("Attente des messages de la fenêtre impossible. ", 0), 0u)
            << e.what();
    }
    EXPECT_LT(GetTickCount64() - start, 2000u);
    // A real event still works both ways.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(event);
    EXPECT_EQ(PumpMessagesUntil(event, 50), WaitResult::TimedOut);
    SetEvent(event);
    EXPECT_EQ(PumpMessagesUntil(event, 3000), WaitResult::Signalled);
    CloseHandle(event);
}

} // namespace
