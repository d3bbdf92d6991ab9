#include "ui/message_pump.h"

#include "ui/window.h"
#include "win/win32_error.h"

bool DispatchLoopMessage(const MSG& msg, HWND dialog) {
    if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    if (Window::PreTranslate(msg))
        return true;
    if (dialog) {
        MSG forDialog = msg; // IsDialogMessageW takes a message it may change
        if (IsDialogMessageW(dialog, &forDialog))
            return true;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

namespace {
// Dispatches what is waiting; false when WM_QUIT was among it (posted again for the outer loop).
bool DispatchWaiting() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!DispatchLoopMessage(msg))
            return false;
    }
    return true;
}
} // namespace

WaitResult PumpMessagesUntil(HANDLE event, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (!DispatchWaiting())
            return WaitResult::Quit;
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        // MWMO_INPUTAVAILABLE: wake for messages already in the queue too, not only for new ones.
        const DWORD count = event ? 1 : 0;
        const DWORD r = MsgWaitForMultipleObjectsEx(count, event ? &event : nullptr, left, QS_ALLINPUT,
                                                    MWMO_INPUTAVAILABLE);
        if (event && r == WAIT_OBJECT_0)
            return WaitResult::Signalled;
        if (r == WAIT_TIMEOUT)
            return WaitResult::TimedOut;
        if (r == WAIT_FAILED)
            ThrowLastError("Attente des messages de la fenêtre impossible.");
    }
}
