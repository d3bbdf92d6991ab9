// The text of a failed Windows call: the program's context, then the system's own reason.
#include <gtest/gtest.h>

#include <string>

#include "win/win32_error.h"

namespace {

TEST(Win32ErrorText, PutsTheSystemsReasonAfterTheContext) {
    const std::string denied = SystemErrorText(ERROR_ACCESS_DENIED);
    ASSERT_FALSE(denied.empty());
    EXPECT_NE(denied.back(), '\n') << "no line end inside a sentence";
    EXPECT_EQ(Win32ErrorText("Impossible.", ERROR_ACCESS_DENIED), "Impossible. " + denied);
    EXPECT_EQ(Win32ErrorText("Impossible.", 0), "Impossible.") << "no code: the context alone";
}

TEST(Win32ErrorText, QuotesAnEarlierFailureInsideTheContext) {
    const std::string denied = SystemErrorText(ERROR_ACCESS_DENIED);
    const std::string missing = SystemErrorText(ERROR_FILE_NOT_FOUND);
    ASSERT_NE(denied, missing);
    EXPECT_EQ(
        Win32ErrorText("Rien mis en place", ERROR_ACCESS_DENIED, " et rien remis.", ERROR_FILE_NOT_FOUND),
        "Rien mis en place (" + denied + ") et rien remis. " + missing);
    EXPECT_EQ(Win32ErrorText("Rien mis en place", ERROR_ACCESS_DENIED, " et rien remis.", 0),
              "Rien mis en place (" + denied + ") et rien remis.");
}

TEST(Win32ErrorText, NamesTheSubjectWhereTheSystemsTextHasItsPlaceholder) {
    const std::string subject = "C:\\Programmes\\Télémaintenance\\winvnc.exe";
    const std::string bare = SystemErrorText(ERROR_BAD_EXE_FORMAT);
    const size_t placeholder = bare.find("%1");
    ASSERT_NE(placeholder, std::string::npos) << "the system's text names no file: " << bare;
    std::string named = bare;
    named.replace(placeholder, 2, subject);
    EXPECT_EQ(SystemErrorText(ERROR_BAD_EXE_FORMAT, subject), named);
    EXPECT_EQ(Win32ErrorText("Impossible de lancer winvnc :", ERROR_BAD_EXE_FORMAT, subject),
              "Impossible de lancer winvnc : " + named);
    EXPECT_EQ(Win32Error("Impossible de lancer winvnc :", ERROR_BAD_EXE_FORMAT, subject).what(),
              "Impossible de lancer winvnc : " + named);
    // A text without a placeholder is left as it is.
    EXPECT_EQ(SystemErrorText(ERROR_ACCESS_DENIED, subject), SystemErrorText(ERROR_ACCESS_DENIED));
}

} // namespace
