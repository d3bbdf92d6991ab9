// The default error report under Wine: what reaches it, and with which caption.
#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "core/utf.h"
#include "report_caption.h"
#include "test_support.h"
#include "ui/error_report.h"

// Throws an AppError, lets ReportCurrentException show it from inside the catch block, and reads
// the text of the box that the answerer dismissed. A message without a final full stop gains one,
// and a message that has one gains no second.
TEST(ErrorReport, UncaughtErrorIsShownCaptionedWithTheTitle) {
    struct Case {
        const char* message;
        const wchar_t* shown;
    } cases[] = {
        {"Impossible d'écrire dans C:\\m\\maint.ini", L"Impossible d'écrire dans C:\\m\\maint.ini."},
        {"Déjà fait.", L"Déjà fait."},
    };
    for (const auto& c : cases) {
        // Set up before the throw, since the report waits for its box to be closed and something
        // must already be there to press OK.
        WindowAnswerer answerer(ReportCaption(), [](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); });
        try {
            throw AppError(c.message);
        } catch (...) {
            ReportCurrentException();
        }
        EXPECT_TRUE(answerer.Answered()) << c.message;
        // The line break belongs to the search: "Déjà fait.." with a doubled stop would not match.
        EXPECT_NE(answerer.SeenText().find(std::wstring(c.shown) + L"\n"), std::wstring::npos)
            << Narrow(answerer.SeenText());
    }
}
