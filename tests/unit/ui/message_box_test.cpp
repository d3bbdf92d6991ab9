// The program's own French message box under Wine: its answers by key and close box, its look, its owner
// and a WM_QUIT while it runs.
#include <gtest/gtest.h>

#include <string>

#include "core/utf.h"
#include "test_support.h"
#include "ui/message_box.h"
#include "win/win32_error.h"

namespace {

HWND DialogChild(HWND dlg, int id) {
    return GetDlgItem(dlg, id);
}

void PostKey(HWND dlg, WORD vk, bool alt = false) {
    // To the window with the focus in the box, as a real key press would go.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    HWND target = dlg;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(dlg, nullptr), &info) && info.hwndFocus)
        target = info.hwndFocus;
    const UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    const LPARAM flags = alt ? (1 << 29) : 0;
    PostMessageW(target, down, vk, 1 | flags);
    PostMessageW(target, alt ? WM_SYSKEYUP : WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001) | flags);
}

struct BoxLook {
    bool okFocused = false;
    bool okDefault = false;
    bool centred = false;
    HICON icon = nullptr;
};

BoxLook Inspect(HWND dlg) {
    BoxLook look;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(dlg, nullptr), &info);
    look.okFocused = info.hwndFocus == DialogChild(dlg, IDOK);
    look.okDefault = LOWORD(SendMessageW(dlg, DM_GETDEFID, 0, 0)) == IDOK;
    RECT r;
    GetWindowRect(dlg, &r);
    const int dx = (r.left + r.right) - GetSystemMetrics(SM_CXSCREEN);
    const int dy = (r.top + r.bottom) - GetSystemMetrics(SM_CYSCREEN);
    look.centred = dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
    EnumChildWindows(
        dlg,
        [](HWND child, LPARAM lp) CALLBACK -> BOOL {
            if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                *reinterpret_cast<HICON*>(lp) =
                    reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&look.icon));
    return look;
}

} // namespace

TEST(FrenchMessageBox, AnswersByKeyAndCloseBox) {
    enum class Act { Enter, Esc, CloseBox, AltF4 };
    struct Case {
        const char* name;
        MsgButtons buttons;
        Act act;
        MsgAnswer expected;
    } cases[] = {
        {"Enter, OK only", MsgButtons::Ok, Act::Enter, MsgAnswer::Ok},
        {"Enter, OK and Annuler", MsgButtons::OkCancel, Act::Enter, MsgAnswer::Ok},
        {"Esc, OK only", MsgButtons::Ok, Act::Esc, MsgAnswer::Ok},
        {"Esc, OK and Annuler", MsgButtons::OkCancel, Act::Esc, MsgAnswer::Cancel},
        {"close box, OK only", MsgButtons::Ok, Act::CloseBox, MsgAnswer::Cancel},
        {"close box, OK and Annuler", MsgButtons::OkCancel, Act::CloseBox, MsgAnswer::Cancel},
        {"Alt+F4, OK and Annuler", MsgButtons::OkCancel, Act::AltF4, MsgAnswer::Cancel},
    };
    for (const auto& c : cases) {
        for (const MsgKind kind : {MsgKind::Error, MsgKind::Information}) {
            BoxLook look;
            WindowAnswerer answerer(MessageBoxCaption(kind), [&](HWND dlg) {
                look = Inspect(dlg);
                switch (c.act) {
                case Act::Enter:
                    PostKey(dlg, VK_RETURN);
                    break;
                case Act::Esc:
                    PostKey(dlg, VK_ESCAPE);
                    break;
                case Act::CloseBox:
                    CloseBySystemMenu(dlg);
                    break;
                case Act::AltF4:
                    PostKey(dlg, VK_F4, true);
                    break;
                }
            });
            const MsgAnswer answer = ShowMessageBox(nullptr, kind, "Première ligne\r\nseconde", c.buttons);
            EXPECT_TRUE(answerer.Answered()) << c.name;
            EXPECT_EQ(answer, c.expected) << c.name;
            EXPECT_EQ(answerer.SeenText(), c.buttons == MsgButtons::Ok
                                               ? L"Première ligne\r\nseconde\nOK\n"
                                               : L"Première ligne\r\nseconde\nOK\nAnnuler\n")
                << c.name;
            EXPECT_TRUE(look.okFocused && look.okDefault)
                << c.name << ": OK is the default button and has the focus";
            EXPECT_TRUE(look.centred) << c.name;
            EXPECT_EQ(look.icon, LoadIconW(nullptr, kind == MsgKind::Error ? IDI_HAND : IDI_ASTERISK))
                << c.name;
        }
    }
    EXPECT_STREQ(MessageBoxCaption(MsgKind::Error), L"Erreur");
    EXPECT_STREQ(MessageBoxCaption(MsgKind::Information), L"Information");
}

TEST(FrenchMessageBox, DisablesItsOwnerWhileItRuns) {
    const HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                       100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner);
    bool ownerEnabledDuring = true;
    HWND ownerSeen = nullptr;
    {
        WindowAnswerer answerer(L"Information", [&](HWND dlg) {
            ownerEnabledDuring = IsWindowEnabled(owner);
            ownerSeen = GetWindow(dlg, GW_OWNER);
            ClickButton(dlg, IDOK);
        });
        EXPECT_EQ(ShowMessageBox(owner, MsgKind::Information, "x", MsgButtons::OkCancel), MsgAnswer::Ok);
    }
    EXPECT_FALSE(ownerEnabledDuring);
    EXPECT_EQ(ownerSeen, owner);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

TEST(FrenchMessageBox, QuitWhileItRunsEndsItAsCancelAndReachesTheOuterLoop) {
    const DWORD thread = GetCurrentThreadId();
    WindowAnswerer answerer(L"Erreur", [&](HWND) { PostThreadMessageW(thread, WM_QUIT, 7, 0); });
    EXPECT_EQ(ShowMessageBox(nullptr, MsgKind::Error, "x", MsgButtons::OkCancel), MsgAnswer::Cancel);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "WM_QUIT is posted again";
    EXPECT_EQ(msg.wParam, 7u);
}

namespace {
// The class of control that RefuseControls turns down on this thread, as a system out of resources would.
const wchar_t* refusedClass = nullptr;

LRESULT CALLBACK RefuseControls(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_CREATEWND) {
        const auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lp)->lpcs;
        if (!IS_INTRESOURCE(create->lpszClass) && lstrcmpiW(create->lpszClass, refusedClass) == 0)
            return 1;
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}
} // namespace

TEST(FrenchMessageBox, AControlThatCannotBeMadeIsThrownWithTheTextAndLeavesNoBox) {
    const HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                       100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner);
    for (const wchar_t* control : {L"BUTTON", L"STATIC"}) {
        SCOPED_TRACE(Narrow(control));
        refusedClass = control;
        const HHOOK hook = SetWindowsHookExW(WH_CBT, RefuseControls, nullptr, GetCurrentThreadId());
        ASSERT_TRUE(hook);
        std::string thrown;
        try {
            ShowMessageBox(owner, MsgKind::Error, "La maintenance est toujours active", MsgButtons::OkCancel);
        } catch (const Win32Error& e) {
            thrown = e.what();
        }
        UnhookWindowsHookEx(hook);
        // A refusal by a hook has no system code: the text alone, which the default report then shows.
        EXPECT_EQ(thrown, "Impossible d'afficher le message : La maintenance est toujours active");
        EXPECT_EQ(FindWindowW(nullptr, MessageBoxCaption(MsgKind::Error)), nullptr);
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
    DestroyWindow(owner);
}
