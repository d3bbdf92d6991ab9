// The modal run shared by the program's dialogs: a loop of our own rather than DialogBox, because a
// WM_QUIT that arrives while a dialog is up must end it and reach the outer loop again, which Wine's
// dialog loop does not guarantee.
#pragma once
#include <windows.h>

// Shows `dialog` (giving `focus` the keyboard focus when not null) and runs it modally until `ended`
// holds or the dialog is destroyed; `owner`, when there is one, is disabled meanwhile. Afterwards the
// owner is enabled again, the dialog hidden, and the owner brought back to the foreground: hiding a
// dialog does not always hand the activation back (Wine without a window manager leaves it elsewhere),
// and keys such as F6 would then reach no window until a click.
// Each message goes through DispatchLoopMessage (ui/message_pump.h), with the dialog's keyboard handling.
// Gives false when a WM_QUIT ended the run; the quit is posted again for the outer loop.
bool RunModal(HWND dialog, HWND owner, const bool& ended, HWND focus = nullptr);
