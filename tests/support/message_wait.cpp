#include "message_wait.h"

#include "win/win32_error.h"

WaitResult MessageWait(HANDLE event, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return WaitResult::Quit;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        switch (MsgWaitForMultipleObjectsEx(event ? 1 : 0, event ? &event : nullptr, left, QS_ALLINPUT,
                                            MWMO_INPUTAVAILABLE)) {
        case WAIT_OBJECT_0:
            if (event)
                return WaitResult::Signalled;
            break; // a message came
        case WAIT_TIMEOUT:
            return WaitResult::TimedOut;
        case WAIT_FAILED:
            ThrowLastError("Attente des messages impossible.");
        default:
            break; // a message came
        }
    }
}
