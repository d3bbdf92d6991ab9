// The default error report under Wine: what reaches it, with which caption, and from where.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/app_settings.h"
#include "core/errors.h"
#include "core/utf.h"
#include "test_support.h"
#include "ui/error_report.h"
#include "ui/label.h"

// Nothing goes further than the report: Guarded is the last stop before Windows' frames.
static_assert(noexcept(Guarded([] { throw AppError("x"); })));

TEST(ErrorReport, UncaughtErrorIsShownCaptionedWithTheTitle) {
    struct Case {
        const char* message;
        const wchar_t* shown;
    } cases[] = {
        {"Impossible d'écrire dans C:\\m\\maint.ini", L"Impossible d'écrire dans C:\\m\\maint.ini."},
        {"Déjà fait.", L"Déjà fait."},
    };
    for (const auto& c : cases) {
        WindowAnswerer answerer(Widen(kApplicationTitle),
                                [](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); });
        Guarded([&] { throw AppError(c.message); });
        EXPECT_TRUE(answerer.Answered()) << c.message;
        EXPECT_NE(answerer.SeenText().find(std::wstring(c.shown) + L"\n"), std::wstring::npos)
            << Narrow(answerer.SeenText());
    }
}

// A click handler runs inside a message that Windows dispatches. The i686 runtime cannot unwind an exception
// through Windows' own frames (the process ends), so its error must be reported before it would leave the
// label's window procedure; whoever dispatched the message goes on.
TEST(ErrorReport, ClickHandlerErrorIsReportedInsideTheDispatchedMessage) {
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
        WindowAnswerer answerer(Widen(kApplicationTitle),
                                [](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); });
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
