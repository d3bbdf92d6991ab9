// The main window created in a test process, with its application directory in a temporary folder.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "app/lance_maintenance.h"
#include "core/errors.h"
#include "core/utf.h"
#include "ui/error_report.h"
#include "test_support.h"
#include "win/window_text.h"
#include "ui/message_box.h"
#include "win/unique_handle.h"

namespace {

using Spot = std::tuple<int, int, int, int>;

// Reads the direct children only, keyed by position and size in the parent's client area. Two
// children with exactly the same rectangle would share one entry, the later one in the walk
// replacing the earlier.
std::map<Spot, std::wstring> ChildTexts(HWND parent) {
    std::map<Spot, std::wstring> texts;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(c, &r);
        // GetWindowRect gives screen coordinates. A RECT is laid out as two POINTs, so both
        // corners are converted in one call.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        texts[{r.left, r.top, r.right - r.left, r.bottom - r.top}] = WindowText(c);
    }
    return texts;
}

// Closing the main window posts WM_QUIT for the program's loop; a test thread takes it away.
bool TakeQuit() {
    MSG msg;
    // The filter takes WM_QUIT alone and leaves other messages queued. The result tells whether a
    // quit was pending, and a second call finds nothing unless another was posted.
    return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

} // namespace

TEST(MainWindow, CreationSetsTheStartStateAndTheLayout) {
    TempDir dir;
    TFlance_maintenance form(TestSettings(dir.Path()));
    form.Create();
    const HWND w = form.Handle();
    ASSERT_TRUE(w);
    EXPECT_EQ(form.TimeLimit(), 7200);
    EXPECT_EQ(form.Elapsed(), 0);
    EXPECT_FALSE(form.TimerEnabled());
    EXPECT_EQ(form.LocalVersion(), "");
    EXPECT_EQ(form.MessageLabel(), "Version : ");
    EXPECT_EQ(form.CodeLabel(), "");
    EXPECT_EQ(form.CountdownLabel(), "");

    EXPECT_EQ(WindowText(w), L"") << "no caption text";
    RECT client;
    GetClientRect(w, &client);
    // The client area is compared, not the outer window, so the result does not depend on the
    // border and caption sizes of the desktop theme.
    EXPECT_EQ(client.right, 600);
    EXPECT_EQ(client.bottom, 450);
    const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0) << "fixed border, close box only";

    const std::map<Spot, std::wstring> expected = {
        {{408, 208, 185, 49}, L"Activer la\r\nTélémaintenance"},
        {{224, 384, 153, 57}, L"Quitter"},
        {{400, 297, 190, 48}, L"Désactiver la \r\nTélémaintenance"},
        {{32, 312, 121, 113}, L""},
        {{328, 96, 257, 65}, L""},
        {{368, 376, 209, 17}, L""},
        {{280, 432, 313, 17}, L"Version : "},
        {{0, 89, 35, 13}, L"V 2.0"},
    };
    // The whole map is compared, so a missing, moved, resized or additional label fails as well as
    // a wrong text.
    EXPECT_EQ(ChildTexts(w), expected);

    form.Show();
    RECT r;
    GetWindowRect(w, &r);
    // Left plus right is twice the horizontal centre, so a centred window gives the screen width:
    // on a screen 1024 wide, a window from 209 to 815 sums to 1024. The tolerance of 1 covers an
    // odd difference that cannot be halved exactly.
    EXPECT_NEAR(r.left + r.right, GetSystemMetrics(SM_CXSCREEN), 1) << "centred on the primary screen";
    EXPECT_NEAR(r.top + r.bottom, GetSystemMetrics(SM_CYSCREEN), 1);
}

TEST(MainWindow, ShowsTheInstalledVersion) {
    TempDir dir;
    WriteFileBytes(dir.File("maint.ini"), "[global]\r\nversion=2.4.1 beta\r\n");
    TFlance_maintenance form(TestSettings(dir.Path()));
    form.Create();
    EXPECT_EQ(form.LocalVersion(), "2.4.1 beta");
    EXPECT_EQ(form.MessageLabel(), "Version : 2.4.1 beta");
}

TEST(MainWindow, F5ExtendsTheTimeWhateverWindowGetsTheKey) {
    TempDir dir;
    TFlance_maintenance form(TestSettings(dir.Path()));
    form.Create();
    form.Show();

    // A key pressed in the window itself, through its window procedure.
    PressKey(form.Handle(), VK_F5);
    // One press adds 7200 to the initial 7200, which gives 14400.
    EXPECT_TRUE(WaitUntil([&] { return form.TimeLimit() == 14400; })) << form.TimeLimit();

    // Keys meant for a window inside it, as the program's loop hands them over; Alt+F5 counts too.
    const HWND label = FindWindowExW(form.Handle(), nullptr, nullptr, L"Quitter");
    ASSERT_TRUE(label);
    struct Case {
        UINT message;
        WORD key;
        int32_t added;
    } cases[] = {
        {WM_KEYDOWN, VK_F5, 7200}, {WM_SYSKEYDOWN, VK_F5, 7200}, {WM_KEYUP, VK_F5, 0},
        {WM_KEYDOWN, VK_F4, 0},    {WM_KEYDOWN, VK_F7, 0},       {WM_KEYDOWN, 'A', 0},
    };
    for (const auto& c : cases) {
        // The limit keeps growing from case to case, so each one is measured against the value
        // just before it: the two F5 presses take 14400 to 21600 and then 28800, and the other
        // keys leave it there.
        const int32_t before = form.TimeLimit();
        MSG msg{label, c.message, c.key, 1, 0, {0, 0}};
        form.PreviewMessage(msg);
        EXPECT_EQ(form.TimeLimit() - before, c.added) << c.message << " " << c.key;
    }
    // Keys of other windows are not the main window's.
    const int32_t before = form.TimeLimit();
    // The desktop window is neither the form nor one of its children, so the same F5 that counted
    // above must change nothing here.
    MSG other{GetDesktopWindow(), WM_KEYDOWN, VK_F5, 1, 0, {0, 0}};
    form.PreviewMessage(other);
    EXPECT_EQ(form.TimeLimit(), before);
}

namespace {
// Refuses the creation of every label window of this thread, as a system out of resources would.
LRESULT CALLBACK RefuseLabels(int code, WPARAM wp, LPARAM lp) {
    // For this code, a nonzero result makes Windows abandon the window, and CreateWindowExW
    // returns null to its caller.
    if (code == HCBT_CREATEWND) {
        const auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lp)->lpcs;
        // The class may be given as an atom instead of a string pointer. That has to be ruled out
        // first, since comparing an atom as text would read from an invalid address.
        if (!IS_INTRESOURCE(create->lpszClass) && lstrcmpW(create->lpszClass, kLabelClass) == 0)
            return 1;
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}
} // namespace

TEST(MainWindow, AFailedCreationIsThrownOnceAndEndsNothing) {
    TempDir dir;
    TFlance_maintenance form(TestSettings(dir.Path()));
    // Drops any WM_QUIT left in this thread's queue, so that the check at the end can only see one
    // posted by this creation.
    TakeQuit();
    WindowAnswerer report(Widen(kApplicationTitle), [](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); });
    // Bound to this thread only, and set after the form object exists but before Create, so that
    // the refusal strikes while the labels are being made.
    const HHOOK hook = SetWindowsHookExW(WH_CBT, RefuseLabels, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(hook);
    std::string thrown;
    try {
        form.Create();
    } catch (const AppError& e) {
        thrown = e.what();
    }
    // The hook would refuse labels to later tests on this thread too, so it goes before the
    // checks.
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(thrown, "Impossible de créer la fenêtre du libellé Activer la\r\nTélémaintenance");
    EXPECT_EQ(form.Handle(), nullptr);
    EXPECT_FALSE(report.Answered()) << "reported by the caller only, not by the window as well";
    EXPECT_FALSE(TakeQuit()) << "a window that was never made does not end the program";
}

TEST(MainWindow, QuitterClosesTheWindowAndEndsTheLoop) {
    TempDir dir;
    TFlance_maintenance form(TestSettings(dir.Path()));
    form.Create();
    form.Show();
    // Clears the queue after the window is shown, so the quit found below comes from the click.
    TakeQuit();
    form.QuitterClick();
    // The handle is already null when QuitterClick returns: the window is gone before any message
    // loop runs again.
    EXPECT_EQ(form.Handle(), nullptr);
    EXPECT_TRUE(TakeQuit());
}

TEST(MainWindow, LogoffAsksFormCloseQuery) {
    // With a server program running, FormCloseQuery asks; "Annuler" refuses the logoff, "OK" allows it.
    TempDir dir;
    ASSERT_TRUE(CopyFileTo(BuildDirectory() + "winvnc_standin.exe", dir.File("winvnc.exe")));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line, hence a modifiable string rather than a
    // literal. The quotes keep a path with spaces in one piece.
    std::wstring cmd = L"\"" + Widen(dir.File("winvnc.exe")) + L"\"";
    ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               Widen(dir.Path()).c_str(), &si, &pi));
    // Both handles are owned from here on, so an early return from the test closes them too.
    const UniqueHandle process(pi.hProcess), thread(pi.hThread);
    Sleep(500);

    TFlance_maintenance form(TestSettings(dir.Path()));
    form.Create();
    form.Show();
    // The refusal is tried first; the same window must then still be there to be asked again and
    // to allow the logoff.
    for (const bool confirm : {false, true}) {
        WindowAnswerer answerer(MessageBoxCaption(MsgKind::Error), [confirm](HWND box) {
            PostMessageW(box, WM_COMMAND, confirm ? IDOK : IDCANCEL, 0);
        });
        // SendMessageW returns only once the window procedure has answered, and the confirmation
        // runs within that call. The answerer therefore has to be in place beforehand.
        const LRESULT mayEnd = SendMessageW(form.Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
        EXPECT_TRUE(answerer.Answered()) << "the confirmation was asked";
        EXPECT_EQ(mayEnd != 0, confirm);
    }
    TerminateProcess(process.get(), 0);
    // TerminateProcess only starts the ending. The wait, 5 seconds at most, lets the copied
    // program stop before the temporary directory object is destroyed.
    WaitForSingleObject(process.get(), 5000);
}
