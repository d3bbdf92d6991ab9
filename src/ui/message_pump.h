// Nested message loop for work that is synchronous for its caller while the window goes on
// handling its events (a download).
#pragma once
#include <windows.h>

#include "win/wait_result.h"

// Dispatches window messages until `event` is signalled, `timeoutMs` has passed, or WM_QUIT arrives
// (which is posted again so that the outer loop ends too). Messages already waiting are dispatched
// first, so that a caller that is never kept waiting, polling with a zero time-out, still lets the
// window handle its events. Each message goes through Window::PreTranslate first, as in every loop of the
// program. Without an `event` (null) it is a pause of `timeoutMs` during which the window handles its
// events. Throws Win32Error when the system refuses the wait (an `event` that is no handle, say): a wait
// that was never made is no time-out.
WaitResult PumpMessagesUntil(HANDLE event, DWORD timeoutMs);
