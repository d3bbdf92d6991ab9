// Steps on files that another program may hold for a moment. A virus scanner opens a freshly written
// file to read it, and a rename, a delete or an open of ours then fails with a sharing violation or
// access denied: such a step is tried again for a few seconds rather than given up at once.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "update/wait.h"

enum class StepEnd {
    Done,     // the step went through
    Failed,   // it failed otherwise, or the lock outlasted the tries
    Quitting, // the program is quitting: no more tries (the step has not gone through)
};

// How a step ended, with its reason: the last error the step left when it failed, read at once, so that
// nothing done afterwards (the window's events during a pause, a clean-up) can change it.
struct StepResult {
    StepEnd end = StepEnd::Done;
    DWORD error = ERROR_SUCCESS; // after Failed or Quitting: the step's last error
};

// Runs `step` (true when it went through, else false with the thread's last error set) until it goes
// through, fails with an error that does not pass, or has failed 10 times, 500 ms apart. The pauses in
// between are `wait`'s (without an event): with the window's pump, the window handles its events
// meanwhile, and once it reports Quit no further try is made, so that the caller stops at the point it
// stands at; with PlainWait it only sleeps and goes on to the last try. A pause the system refuses is a
// Sleep all the same. Throws only what `step` throws.
StepResult RetryWhileLocked(const std::function<bool()>& step, const Wait& wait);

// Deletes the file at `path` as RetryWhileLocked runs a step; a file that is not there counts as deleted.
StepResult DeleteWhileLocked(const std::wstring& path, const Wait& wait);
