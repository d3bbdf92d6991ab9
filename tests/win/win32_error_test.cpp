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

} // namespace
