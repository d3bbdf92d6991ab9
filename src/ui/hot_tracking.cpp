/*
 * Asks Windows afresh on each call for the foreground window's process, or the pointer and primary
 * button.
 */
#include "ui/hot_tracking.h"

bool ProgramIsActive() {
    DWORD pid = 0;
    const HWND foreground = GetForegroundWindow();
    if (!foreground)
        return false;
    GetWindowThreadProcessId(foreground, &pid);
    return pid == GetCurrentProcessId();
}

PointerState LookAtPointer() {
    PointerState pointer{};
    GetCursorPos(&pointer.screen);
    // GetAsyncKeyState reads physical buttons, so with the buttons swapped the primary one is
    // VK_RBUTTON.
    const int button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    pointer.leftButtonDown = (GetAsyncKeyState(button) & 0x8000) != 0;
    return pointer;
}
