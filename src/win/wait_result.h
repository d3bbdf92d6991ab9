// How a wait on an event, or for a time, ended. The window's message pump (ui/message_pump.h) and the
// update's waits (update/wait.h) answer alike, so that the program hands the pump itself to the update.
#pragma once

enum class WaitResult {
    Signalled, // the event is set
    TimedOut,  // the time passed first; a pause (no event) ends so
    Quit,      // the program is ending (WM_QUIT, posted again for the outer loop): no further wait
};
