// How the update waits, on an event or for a time, while its caller's own work goes on: the program
// hands in its window's message pump (src/app), so that the window handles its events during a transfer
// or a pause between two tries; where no window runs, PlainWait.
#pragma once
#include <windows.h>

#include <functional>

#include "win/wait_result.h"

// Waits until `event` is set or `timeoutMs` (INFINITE: no limit) has passed; without an event (null), a
// pause of `timeoutMs`. Throws Win32Error with the system's code when the system refuses the wait (an
// `event` that is no handle, say): a wait that was never made is no time-out.
using Wait = std::function<WaitResult(HANDLE event, DWORD timeoutMs)>;

// The wait of a thread without a window: WaitForSingleObject, or Sleep without an event. Never Quit.
// Throws as above.
WaitResult PlainWait(HANDLE event, DWORD timeoutMs);
