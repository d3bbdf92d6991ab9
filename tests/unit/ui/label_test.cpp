// Labels under Wine: where the error of its click goes, the keyboard's way to a command, the focus cue.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/utf.h"
#include "report_caption.h"
#include "test_support.h"
#include "ui/label.h"
#include "ui/window_layout.h"

// A click handler runs inside a message that Windows dispatches. The i686 runtime cannot unwind an exception
// through Windows' own frames (the process ends), so its error must be reported before it would leave the
// label's window procedure; whoever dispatched the message goes on.
TEST(Label, ClickHandlerErrorIsReportedInsideTheDispatchedMessage) {
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(parent);
    bool clicked = false;
    {
        Label label;
        label.Create(parent, Place(10, 10, 100, 20), "Quitter", LabelStyle{}, nullptr, [&] {
            clicked = true;
            throw AppError("Le clic a échoué");
        });
        WindowAnswerer answerer(ReportCaption(), [](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); });
        // Posted, so that DispatchMessageW delivers them from the queue as it does a real click.
        PostMessageW(label.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        PostMessageW(label.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        EXPECT_TRUE(WaitUntil([&] { return answerer.Answered(); }, std::chrono::seconds(30)));
        EXPECT_TRUE(clicked);
        EXPECT_NE(answerer.SeenText().find(L"Le clic a échoué.\n"), std::wstring::npos)
            << Narrow(answerer.SeenText());
    }
    DestroyWindow(parent);
}

// The keyboard's way to a command: Return and Space click the label, as the mouse does; no other key does,
// and a label that takes no click takes no key either.
TEST(Label, ReturnAndSpaceClickACommandAndNoOtherKeyDoes) {
    const HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(parent);
    {
        int clicks = 0;
        Label command, text;
        command.Create(parent, Place(0, 0, 100, 20), "Quitter", LabelStyle{}, nullptr, [&] { ++clicks; });
        text.Create(parent, Place(0, 30, 100, 20), "V 2.0", LabelStyle{});
        EXPECT_TRUE(GetWindowLongPtrW(command.Handle(), GWL_STYLE) & WS_TABSTOP);
        EXPECT_FALSE(GetWindowLongPtrW(text.Handle(), GWL_STYLE) & WS_TABSTOP);
        for (const WPARAM key :
             {WPARAM{VK_F5}, WPARAM{VK_F6}, WPARAM{'A'}, WPARAM{VK_ESCAPE}, WPARAM{VK_TAB}})
            SendMessageW(command.Handle(), WM_KEYDOWN, key, 1);
        EXPECT_EQ(clicks, 0);
        SendMessageW(command.Handle(), WM_KEYDOWN, VK_RETURN, 1);
        EXPECT_EQ(clicks, 1);
        SendMessageW(command.Handle(), WM_KEYDOWN, VK_SPACE, 1);
        EXPECT_EQ(clicks, 2);
    }
    DestroyWindow(parent);
}

namespace {

// The window's keyboard-cue state as the test sets it: Wine 8 keeps none (WM_QUERYUISTATE answers 0, every
// cue shown), so the label is asked through this stand-in procedure, which answers from a property.
constexpr wchar_t kCueState[] = L"TestCueState";
constexpr wchar_t kOriginalProcedure[] = L"TestOriginalProcedure";

LRESULT CALLBACK AnswerCueState(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_QUERYUISTATE)
        return reinterpret_cast<LRESULT>(GetPropW(hwnd, kCueState));
    return CallWindowProcW(reinterpret_cast<WNDPROC>(GetPropW(hwnd, kOriginalProcedure)), hwnd, msg, wp, lp);
}

} // namespace

// The focus cue: the system's dotted rectangle at the label's edge, only while the label has the focus and
// the window shows keyboard cues (hidden until the keyboard is used, unless Windows shows them always).
TEST(Label, TheFocusedCommandShowsTheCueOnlyWhenTheWindowShowsCues) {
    const HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200,
                                        100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(parent);
    SetForegroundWindow(parent);
    {
        Label command;
        command.Create(parent, Place(10, 10, 100, 20), "Quitter", LabelStyle{}, nullptr, [] {});
        const HWND hwnd = command.Handle();
        SetPropW(hwnd, kOriginalProcedure, reinterpret_cast<HANDLE>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)));
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AnswerCueState));
        // The rectangle is dotted: every other pixel of its edge.
        const auto edge = [&] { return std::vector{PixelOf(hwnd, 0, 0), PixelOf(hwnd, 1, 0)}; };
        const std::vector<COLORREF> plain = edge();
        SetFocus(hwnd);
        ASSERT_EQ(GetFocus(), hwnd);
        SetPropW(hwnd, kCueState, reinterpret_cast<HANDLE>(UISF_HIDEFOCUS));
        EXPECT_EQ(edge(), plain) << "cues hidden";
        SetPropW(hwnd, kCueState, nullptr);
        EXPECT_NE(edge(), plain) << "cues shown";
        SetFocus(parent);
        EXPECT_EQ(edge(), plain) << "focus gone";
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetPropW(hwnd, kOriginalProcedure)));
        RemovePropW(hwnd, kOriginalProcedure);
        RemovePropW(hwnd, kCueState);
    }
    DestroyWindow(parent);
}
