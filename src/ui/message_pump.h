// The program's message loops and the one step they share, and a nested loop for work that is
// synchronous for its caller while the window goes on handling its events (a download).
#pragma once
#include <windows.h>

#include "win/wait_result.h"

// One step of every message loop of the program (the event loop, the modal run, the nested waits), for
// `msg` just taken from this thread's queue, so that a message does the same in each of them. WM_QUIT is
// posted again, so that every loop this one runs inside ends too, and gives false. Any other message is
// offered to Window::PreTranslate first, then to `dialog`'s keyboard handling when there is a dialog,
// and is otherwise translated and dispatched; gives true.
bool DispatchLoopMessage(const MSG& msg, HWND dialog = nullptr);

// Dispatches window messages until `event` is signalled, `timeoutMs` has passed, or WM_QUIT arrives
// (which is posted again so that the outer loop ends too). Messages already waiting are dispatched
// first, so that a caller that is never kept waiting, polling with a zero time-out, still lets the
// window handle its events. Each message goes through DispatchLoopMessage. Without an `event` (null) it
// is a pause of `timeoutMs` during which the window handles its events. Throws Win32Error when the
// system refuses the wait (an `event` that is no handle, say): a wait that was never made is no time-out.
WaitResult PumpMessagesUntil(HANDLE event, DWORD timeoutMs);
