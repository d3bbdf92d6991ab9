// Steps on files that another program may hold for a moment. A virus scanner opens a freshly written
// file to read it, and a rename, a delete or an open of ours then fails with a sharing violation or
// access denied: such a step is tried again for a few seconds rather than given up at once.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

enum class StepResult {
    Done,     // the step went through
    Failed,   // it failed otherwise, or the lock outlasted the tries
    Quitting, // the program is quitting: no more tries (the step has not gone through)
};

// Whether the window handles its events between two tries.
enum class BetweenTries { Pump, Wait };

// Runs `step` (true when it went through, else false with the thread's last error set) until it goes
// through, fails with an error that does not pass, or has failed 10 times, 500 ms apart. With
// BetweenTries::Pump the window handles its events in between, and once WM_QUIT comes (posted again for
// the outer loop: the program is ending) no further try is made, so that the caller stops at the
// point it stands at; with BetweenTries::Wait it only sleeps and goes on to the last try. After Failed or
// Quitting the thread's last error is the step's last. Throws only what `step` throws.
StepResult RetryWhileLocked(const std::function<bool()>& step, BetweenTries between = BetweenTries::Pump);

// Deletes the file at `path` as RetryWhileLocked runs a step; a file that is not there counts as deleted.
StepResult DeleteWhileLocked(const std::wstring& path);
