#include "ui/modal_loop.h"

#include "ui/message_pump.h"

bool RunModal(HWND dialog, HWND owner, const bool& ended, HWND focus) {
    const bool disableOwner = owner && IsWindowEnabled(owner);
    if (disableOwner)
        EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOWNORMAL);
    SetForegroundWindow(dialog);
    if (focus)
        SetFocus(focus);

    bool quit = false;
    MSG msg;
    while (!ended && IsWindow(dialog)) {
        if (GetMessageW(&msg, nullptr, 0, 0) == -1)
            break;
        // The quit stays posted for the outer loop meanwhile: nothing below runs a loop of its own.
        if (!DispatchLoopMessage(msg, dialog)) {
            quit = true;
            break;
        }
    }

    // The owner is enabled before the dialog hides, so that it, not another program, becomes active.
    if (disableOwner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    if (IsWindow(dialog))
        ShowWindow(dialog, SW_HIDE);
    if (disableOwner && IsWindow(owner))
        SetForegroundWindow(owner);
    return !quit;
}
