// The second start under Wine, where the running copy shows no window.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/app_settings.h"
#include "app/lance_maintenance.h"
#include "app/single_instance.h"
#include "core/utf.h"
#include "app_test_support.h"
#include "ui/error_report.h"
#include "ui/message_box.h"

namespace {
// Turns down the program's own error box on this thread, as a system out of resources would.
LRESULT CALLBACK RefuseOwnErrorBox(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_CREATEWND) {
        const auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lp)->lpcs;
        if (!IS_INTRESOURCE(create->lpszName) && create->lpszName &&
            lstrcmpW(create->lpszName, MessageBoxCaption(MsgKind::Error)) == 0)
            return 1;
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}
} // namespace

TEST(BringRunningInstanceForward, WhenItsOwnBoxFailsTheSystemsBoxTellsTheUserAndNothingIsThrown) {
    ASSERT_EQ(FindWindowW(kMainWindowClass, nullptr), nullptr) << "a main window of another test runs";
    SetErrorReportCaption(kApplicationTitle);
    const HHOOK hook = SetWindowsHookExW(WH_CBT, RefuseOwnErrorBox, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(hook);
    bool forward = true;
    {
        WindowAnswerer report(Widen(kApplicationTitle),
                              [](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); });
        forward = BringRunningInstanceForward(); // the promise is that of its declaration: a throw ends here
        EXPECT_TRUE(report.Answered());
        EXPECT_NE(report.SeenText().find(L"une autre copie est en train de démarrer"), std::wstring::npos)
            << Narrow(report.SeenText());
    }
    UnhookWindowsHookEx(hook);
    EXPECT_FALSE(forward);
}
