#include "update/wait.h"

#include "win/win32_error.h"

WaitResult PlainWait(HANDLE event, DWORD timeoutMs) {
    if (!event) {
        Sleep(timeoutMs);
        return WaitResult::TimedOut;
    }
    switch (WaitForSingleObject(event, timeoutMs)) {
    case WAIT_OBJECT_0:
        return WaitResult::Signalled;
    case WAIT_TIMEOUT:
        return WaitResult::TimedOut;
    default:
        ThrowLastError("Attente impossible.");
    }
}
