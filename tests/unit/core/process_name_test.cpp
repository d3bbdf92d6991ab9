#include <gtest/gtest.h>

#include "core/process_name.h"

TEST(ProcessNameMatches, FinalComponentOrWholeNameAsciiCaseFolded) {
    struct Case {
        const char* listed;
        bool matches;
    } cases[] = {
        {"winvnc.exe", true},
        {"WINVNC.EXE", true},
        {"WinVNC.exe", true},
        {"C:\\Program Files\\Maint\\winvnc.exe", true},
        {"\\Device\\HarddiskVolume1\\Maint\\WINVNC.exe", true},
        {"C:winvnc.exe", true},
        {"winvnc.exe.bak", false},
        {"mywinvnc.exe", false},
        {"winvnc", false},
        {"C:\\Maint\\winvnc.exe\\", false},
        {"C:\\Maint\\my winvnc.exe", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessNameMatches(c.listed, "winvnc.exe"), c.matches) << c.listed;

    // Only ASCII letters fold: other bytes (UTF-8 of accented letters) must match as they are.
    EXPECT_FALSE(ProcessNameMatches("C:\\x\\Télé.exe", "TÉLÉ.EXE"));
    EXPECT_TRUE(ProcessNameMatches("C:\\x\\télé.exe", "TéLé.EXE"));
    // The whole listed name counts too, whatever separators it holds.
    EXPECT_TRUE(ProcessNameMatches("c:\\maint\\winvnc.exe", "C:\\MAINT\\WINVNC.EXE"));
}
