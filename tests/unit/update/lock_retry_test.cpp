// Steps tried again while another program holds a file: how many tries are made, when they stop, and
// the reason each ending carries, which nothing done during the pauses (the window's events) can change.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "update/lock_retry.h"
#include "win/win32_error.h"

namespace {
// What the step and the pauses of one run do, and what they saw.
struct Script {
    std::vector<DWORD> failures; // the step's error at each try; past the last, it goes through
    int quitAt = 0;              // the pause that reports Quit (0: none)
    bool refusePauses = false;   // every pause is refused by the system
    int tries = 0;
    int pauses = 0;
};

StepResult Retry(Script& run) {
    const auto step = [&run] {
        const size_t i = static_cast<size_t>(run.tries++);
        if (i >= run.failures.size())
            return true;
        SetLastError(run.failures[i]);
        return false;
    };
    // As a window's events may, each pause leaves another last error behind.
    const auto wait = [&run](HANDLE, DWORD) {
        ++run.pauses;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        if (run.refusePauses)
            throw Win32Error("Attente refusée.", ERROR_INVALID_HANDLE);
        return run.pauses == run.quitAt ? WaitResult::Quit : WaitResult::TimedOut;
    };
    return RetryWhileLocked(step, wait);
}

TEST(RetryWhileLocked, TriesWhileTheLockMayPassAndCarriesTheStepsOwnReason) {
    constexpr DWORD kShared = ERROR_SHARING_VIOLATION;
    constexpr DWORD kDenied = ERROR_ACCESS_DENIED;
    const struct {
        const char* name;
        Script run;
        StepEnd end;
        DWORD error;
        int tries;
        int pauses;
    } cases[] = {
        {"a lock that passes", {{kShared, kDenied}}, StepEnd::Done, ERROR_SUCCESS, 3, 2},
        {"an error that does not pass",
         {{kShared, ERROR_FILE_NOT_FOUND}},
         StepEnd::Failed,
         ERROR_FILE_NOT_FOUND,
         2,
         1},
        {"a lock that passes at the last try",
         {std::vector<DWORD>(9, kDenied)},
         StepEnd::Done,
         ERROR_SUCCESS,
         10,
         9},
        {"a lock that outlasts them all", {std::vector<DWORD>(10, kShared)}, StepEnd::Failed, kShared, 10, 9},
        {"the program quitting", {{kShared, kDenied, kShared}, 2}, StepEnd::Quitting, kDenied, 2, 2},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        const StepResult result = Retry(c.run);
        EXPECT_EQ(result.end, c.end);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(c.run.tries, c.tries);
        EXPECT_EQ(c.run.pauses, c.pauses);
    }
}

TEST(RetryWhileLocked, APauseTheSystemRefusesIsAPauseAllTheSame) {
    Script run{{ERROR_SHARING_VIOLATION}};
    run.refusePauses = true;
    const ULONGLONG start = GetTickCount64();
    const StepResult result = Retry(run);
    EXPECT_GE(GetTickCount64() - start, 400u);
    EXPECT_EQ(result.end, StepEnd::Done);
    EXPECT_EQ(run.tries, 2);
}
} // namespace
