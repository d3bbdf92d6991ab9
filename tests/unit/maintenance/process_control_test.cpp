// Process control against real processes under Wine: copies of the stand-in server program.
#include <gtest/gtest.h>

#include <windows.h>

#include "maintenance/process_control.h"
#include "stand_in.h"
#include "test_support.h"

TEST(ProcessControl, OneCallEndsEveryMatchingProcessAndLeavesOthersAlone) {
    TempDir first, second;
    ASSERT_FALSE(IsProcessRunning("winvnc.exe"));
    EXPECT_EQ(TerminateProcessesByName("winvnc.exe", {}), static_cast<DWORD>(ERROR_SUCCESS)); // none to end

    StandIn a(first, "winvnc.exe");
    StandIn b(second, "WinVNC.exe"); // listed as spelt; the match folds case
    StandIn other(first, "mywinvnc.exe");
    ASSERT_FALSE(a.Ended() || b.Ended() || other.Ended());
    EXPECT_TRUE(IsProcessRunning("winvnc.exe"));
    EXPECT_TRUE(IsProcessRunning("WINVNC.EXE"));
    EXPECT_FALSE(IsProcessRunning("winvnc"));

    EXPECT_TRUE(IsServerRunning("winvnc.exe", {})) << "ours or not, these may be ended";
    EXPECT_EQ(TerminateProcessesByName("winvnc.exe", {}), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(a.Ended(5000));
    EXPECT_TRUE(b.Ended(5000));
    EXPECT_EQ(a.ExitCode(), 0u);
    EXPECT_EQ(b.ExitCode(), 0u);
    EXPECT_TRUE(ServerGone());
    EXPECT_FALSE(other.Ended(500));
    EXPECT_TRUE(IsProcessRunning("mywinvnc.exe"));
}

// A server of the program's that refuses to end keeps the channel open, and is told with the system's
// reason; one the program did not start (a VNC service of the system, another account's) is passed over
// at once, and is no server of the program's channels.
TEST(ProcessControl, OnlyARefusalOfTheProgramsOwnServerCounts) {
    TempDir first, second;
    StandIn guarded(first, "winvnc.exe", " -unendable"); // as one of another account would be
    const DWORD guardedPid = guarded.Pid();
    const OwnProcess ours = [guardedPid](DWORD pid) { return pid == guardedPid; };
    const OwnProcess others = [guardedPid](DWORD pid) { return pid != guardedPid; };
    {
        StandIn endable(second, "winvnc.exe");
        EXPECT_EQ(TerminateProcessesByName("winvnc.exe", ours), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_TRUE(endable.Ended(5000)) << "the others are ended all the same";
    }
    EXPECT_FALSE(guarded.Ended(500));
    EXPECT_TRUE(IsProcessRunning("winvnc.exe"));
    EXPECT_TRUE(IsServerRunning("winvnc.exe", ours));

    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(TerminateProcessesByName("winvnc.exe", others), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(TerminateProcessesByName("winvnc.exe", {}), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_LT(GetTickCount64() - start, 150u) << "a process that is not ours held the caller";
    EXPECT_FALSE(IsServerRunning("winvnc.exe", others));
    EXPECT_FALSE(guarded.Ended());
}

TEST(ProcessControl, EndingWithinATimeLooksAgainUntilNoServerIsLeftOrGivesUp) {
    EXPECT_EQ(EndProcessesWithin("winvnc.exe", {}, 0), static_cast<DWORD>(ERROR_SUCCESS)); // none: at once
    {
        TempDir first, second;
        StandIn a(first, "winvnc.exe");
        StandIn b(second, "WINVNC.EXE");
        ASSERT_TRUE(IsProcessRunning("winvnc.exe"));
        EXPECT_EQ(EndProcessesWithin("winvnc.exe", {}, 10000), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_FALSE(IsProcessRunning("winvnc.exe")) << "gone for the snapshot too, not only asked to end";
        EXPECT_TRUE(a.Ended() && b.Ended());
    }
    TempDir dir;
    StandIn guarded(dir, "winvnc.exe", " -unendable");
    const DWORD guardedPid = guarded.Pid();
    // A refusal is final: the caller is the window's thread, and its bound (ten minutes here) is not
    // waited out.
    EXPECT_EQ(EndProcessesWithin(
                  "winvnc.exe", [guardedPid](DWORD pid) { return pid == guardedPid; }, 600'000),
              static_cast<DWORD>(ERROR_ACCESS_DENIED));
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(EndProcessesWithin("winvnc.exe", {}, 3000), static_cast<DWORD>(ERROR_SUCCESS))
        << "not ours: nothing to wait for";
    EXPECT_LT(GetTickCount64() - start, 1000u);
    EXPECT_FALSE(guarded.Ended());
}

TEST(ProcessControl, AProcessStillRunsUntilItHasEndedOrIsGone) {
    TempDir first, second, third;
    StandIn running(first, "winvnc.exe");
    StandIn guarded(second, "winvnc.exe", " -unendable");
    StandIn ended(third, "winvnc.exe");
    ASSERT_TRUE(TerminateProcess(ended.Handle(), 0));
    ASSERT_TRUE(ended.Ended(5000)); // its id stays taken while the test holds its handle
    const struct {
        const char* name;
        DWORD pid;
        bool runs;
    } cases[] = {
        {"running", running.Pid(), true},
        {"not to be looked at", guarded.Pid(), true},
        {"ended", ended.Pid(), false},
        {"no such process", 0xFFFFFFF0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessStillRuns(c.pid, 100), c.runs) << c.name;
}
