// The update's wait (update/wait.h) as the program's window gives it, for the update's tests, which run
// without the window: this thread's messages are dispatched meanwhile (the tests' timers tick, their
// modal boxes run), and WM_QUIT ends the wait as Quit, posted again for the outer loop.
#pragma once
#include <windows.h>

#include "update/wait.h"

// Throws Win32Error when the system refuses the wait.
WaitResult MessageWait(HANDLE event, DWORD timeoutMs);
