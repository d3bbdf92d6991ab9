// The system libraries' tables of functions under Wine, each loaded by full path from the system directory.
#include <gtest/gtest.h>

#include "win/system_libraries.h"
#include "win/winsock_library.h"

TEST(SystemLibraries, EveryFunctionIsFound) {
    // A misspelt name would throw only when the user first needs the library.
    EXPECT_NO_THROW(Ole32());
    EXPECT_NO_THROW(Shell32());
    EXPECT_NO_THROW(BCrypt());
    EXPECT_NO_THROW(Crypt32());
    EXPECT_NO_THROW(WinTrust());
    EXPECT_NO_THROW(Winsock());
    // Loaded once: the same table on every call.
    EXPECT_EQ(&BCrypt(), &BCrypt());
}
