// Finding and ending processes by executable name, on the Tool Help process snapshot.
// A process matches when the final component of its executable name, or the whole name, equals
// `name` with ASCII letters folded to upper case.
#pragma once
#include <windows.h>

#include <string>

// True when at least one running process matches. False when no snapshot can be taken.
bool IsProcessRunning(const std::string& name);

// Asks every matching process to end with exit code 0; processes that cannot be opened or ended are
// passed over silently. Gives the result of the last termination request (false when none was made).
bool TerminateProcessesByName(const std::string& name);

// Ends every matching process and looks again, until none is listed or `timeoutMs` has passed: ending a
// process is asynchronous, so a snapshot taken right after the request may still list it. True when none
// is left. A process that cannot be ended (another account's) keeps it trying for the whole time.
bool EndProcessesWithin(const std::string& name, DWORD timeoutMs);
