// Process control against real processes under Wine: copies of the stand-in server program.
#include <gtest/gtest.h>

#include <windows.h>

#include "maintenance/process_control.h"
#include "stand_in.h"
#include "test_support.h"

TEST(ProcessControl, OneCallEndsEveryMatchingProcessAndLeavesOthersAlone) {
    TempDir first, second;
    ASSERT_FALSE(IsProcessRunning("winvnc.exe"));
    EXPECT_FALSE(TerminateProcessesByName("winvnc.exe")); // no request made

    StandIn a(first, "winvnc.exe");
    StandIn b(second, "WinVNC.exe"); // listed as spelt; the match folds case
    StandIn other(first, "mywinvnc.exe");
    ASSERT_FALSE(a.Ended() || b.Ended() || other.Ended());
    EXPECT_TRUE(IsProcessRunning("winvnc.exe"));
    EXPECT_TRUE(IsProcessRunning("WINVNC.EXE"));
    EXPECT_FALSE(IsProcessRunning("winvnc"));

    EXPECT_TRUE(TerminateProcessesByName("winvnc.exe"));
    EXPECT_TRUE(a.Ended(5000));
    EXPECT_TRUE(b.Ended(5000));
    EXPECT_EQ(a.ExitCode(), 0u);
    EXPECT_EQ(b.ExitCode(), 0u);
    EXPECT_TRUE(ServerGone());
    EXPECT_FALSE(other.Ended(500));
    EXPECT_TRUE(IsProcessRunning("mywinvnc.exe"));
}

TEST(ProcessControl, ProcessThatMayNotBeEndedIsPassedOverSilently) {
    TempDir dir;
    StandIn guarded(dir, "winvnc.exe", " -unendable");
    ASSERT_FALSE(guarded.Ended());
    EXPECT_TRUE(IsProcessRunning("winvnc.exe"));
    EXPECT_FALSE(TerminateProcessesByName("winvnc.exe"));
    EXPECT_FALSE(guarded.Ended(500));
    EXPECT_TRUE(IsProcessRunning("winvnc.exe"));
}

TEST(ProcessControl, EndingWithinATimeLooksAgainUntilNoneIsLeftOrGivesUp) {
    EXPECT_TRUE(EndProcessesWithin("winvnc.exe", 0)); // none to end: done at once
    {
        TempDir first, second;
        StandIn a(first, "winvnc.exe");
        StandIn b(second, "WINVNC.EXE");
        ASSERT_TRUE(IsProcessRunning("winvnc.exe"));
        EXPECT_TRUE(EndProcessesWithin("winvnc.exe", 10000));
        EXPECT_FALSE(IsProcessRunning("winvnc.exe")) << "gone for the snapshot too, not only asked to end";
        EXPECT_TRUE(a.Ended() && b.Ended());
    }
    TempDir dir;
    StandIn guarded(dir, "winvnc.exe", " -unendable");
    EXPECT_FALSE(EndProcessesWithin("winvnc.exe", 300));
    EXPECT_FALSE(guarded.Ended());
}
