#include "ui/modal_loop.h"

#include "ui/window.h"

bool RunModal(HWND dialog, HWND owner, const bool& ended, HWND focus) {
    const bool disableOwner = owner && IsWindowEnabled(owner);
    if (disableOwner)
        EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOWNORMAL);
    SetForegroundWindow(dialog);
    if (focus)
        SetFocus(focus);

    bool quit = false;
    WPARAM quitCode = 0;
    MSG msg;
    while (!ended && IsWindow(dialog)) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            quit = true;
            quitCode = msg.wParam;
            break;
        }
        if (got == -1)
            break;
        if (!Window::PreTranslate(msg) && !IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    // The owner is enabled before the dialog hides, so that it, not another program, becomes active.
    if (disableOwner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    if (IsWindow(dialog))
        ShowWindow(dialog, SW_HIDE);
    if (disableOwner && IsWindow(owner))
        SetForegroundWindow(owner);
    if (quit)
        PostQuitMessage(static_cast<int>(quitCode));
    return !quit;
}
