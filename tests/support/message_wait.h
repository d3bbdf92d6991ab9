// The update's wait (update/wait.h) as the program's window hands it in, for the update's tests, which run
// without the window: the window's own pump (ui/message_pump.h), so that a message reaches the tests'
// timers and modal boxes as it would in the program, and WM_QUIT ends the wait as Quit, posted again for
// the outer loop.
#pragma once
#include "ui/message_pump.h"

inline constexpr auto& MessageWait = PumpMessagesUntil;
