// Nested message loop for work that is synchronous for its caller while the window goes on
// handling its events (a download).
#pragma once
#include <windows.h>

enum class PumpResult { Signalled, TimedOut, Quit };

// Dispatches window messages until `event` is signalled, `timeoutMs` has passed, or WM_QUIT arrives
// (which is posted again so that the outer loop ends too).
PumpResult PumpMessagesUntil(HANDLE event, DWORD timeoutMs);
