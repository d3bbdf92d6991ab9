// The text of a failed Windows call: the program's context, then the system's own reason.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "win/win32_error.h"

namespace {

// Whether the last error can be thrown, or worded, with a context of this kind.
template <typename Context>
concept Throwable = requires(Context context) {
    ThrowLastError(std::forward<Context>(context));
};
template <typename Context>
concept Wordable = requires(Context context) {
    LastErrorText(std::forward<Context>(context));
};

// A context built in the call (an allocation between the failure and the reading of its code) does not
// compile; a literal or a string built before the failing call does.
static_assert(Throwable<const char*> && Throwable<const std::string&> && Throwable<std::string&>);
static_assert(!Throwable<std::string> && !Throwable<std::string&&>);
static_assert(Wordable<const char*> && Wordable<const std::string&>);
static_assert(!Wordable<std::string>);

TEST(NtStatusError, GivesTheSystemsTextForTheErrorTheStatusStandsFor) {
    struct Case {
        long status;
        std::string reason;
    } cases[] = {
        {static_cast<long>(0xC0000022), SystemErrorText(ERROR_ACCESS_DENIED)},     // STATUS_ACCESS_DENIED
        {static_cast<long>(0xC0000017), SystemErrorText(ERROR_NOT_ENOUGH_MEMORY)}, // STATUS_NO_MEMORY
        {static_cast<long>(0xC000000D), SystemErrorText(ERROR_INVALID_PARAMETER)}, // STATUS_INVALID_PARAMETER
        // Statuses that stand for no error: one of the system's kind, one of an application's.
        {static_cast<long>(0xC0FE1234), "Erreur 0xC0FE1234"},
        {static_cast<long>(0xE0A1B2C3), "Erreur 0xE0A1B2C3"},
    };
    for (const Case& c : cases) {
        const NtStatusError e("Impossible de tirer un code au hasard.", c.status);
        EXPECT_EQ(std::string(e.what()), "Impossible de tirer un code au hasard. " + c.reason) << c.status;
        EXPECT_EQ(e.Status(), c.status);
    }
}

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
